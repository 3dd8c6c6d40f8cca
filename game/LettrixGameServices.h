#pragma once
// The game's narrow service view, answered by the game service facade and an analytics sink.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "game/GameServices.h"
#include "game/LettrixService.h"
#include "game/ProfileService.h"

// Forwards the play rules' service calls to the profile of the game service; progression events go to `analytics`.
class LettrixGameServices : public GameServices {
public:
    // Receives progression events; may be empty.
    using AnalyticsSink = std::function<void(ProgressionStatus, const std::string&)>;

    // Calls into `service`, which must outlive this object.
    explicit LettrixGameServices(ProfileService& service, AnalyticsSink analytics = {})
        : _service(service), _analytics(std::move(analytics)) {}
    // Calls into the local profile of the facade `service`, which must outlive this object; the
    // server's clock comes from the facade too.
    explicit LettrixGameServices(LettrixService& service, AnalyticsSink analytics = {})
        : LettrixGameServices(service.LocalProfile(), std::move(analytics)) {
        _facade = &service;
    }

    std::int32_t UserLevel(GameStyle style) override { return _service.UserLevel(style); }
    std::string UserDisplayName() override { return _service.UserDisplayName(); }
    base::Task<> StartGame(std::string gameId, std::string gameType) override {
        return _service.StartGame(std::move(gameId), std::move(gameType));
    }
    base::Task<> EarnGold(std::string gameId, int gold, int maximumGold) override {
        return _service.EarnGold(std::move(gameId), gold, maximumGold);
    }
    base::Task<> IncreaseLevel(GameStyle style) override { return _service.IncreaseLevel(style); }
    base::Task<> DecreaseLevel(GameStyle style) override { return _service.DecreaseLevel(style); }
    base::Task<> IncreaseWinCount(GameRival rival) override { return _service.IncreaseWinCount(rival); }
    base::Task<> FinishGame(std::string gameId, bool won) override {
        return _service.FinishGame(std::move(gameId), won);
    }
    std::int32_t UserId() override { return _service.UserId(); }
    // The facade's server clock; the device clock without a facade.
    std::chrono::system_clock::time_point ServerTime() override {
        return _facade ? _facade->ServerTime() : GameServices::ServerTime();
    }
    void ProgressionEvent(ProgressionStatus status, std::string progression) override {
        if (_analytics) _analytics(status, progression);
    }
    std::unique_ptr<ProfileChangeBatch> OpenBatch() override { return _service.OpenBatch(); }

private:
    ProfileService& _service;
    LettrixService* _facade = nullptr;
    AnalyticsSink _analytics;
};
