#pragma once
// The narrow view of the game service facade that the play rules call.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/Task.h"
#include "game/GameEnums.h"
#include "game/ProfileChanges.h"

// Status of an analytics progression event.
enum class ProgressionStatus { Start, Complete, Fail };

// The service operations a game calls, in the order a game calls them.
class GameServices {
public:
    virtual ~GameServices() = default;

    // The player's level in `style`, from the local profile.
    virtual std::int32_t UserLevel(GameStyle style) = 0;
    // The player's display name, from the local profile.
    virtual std::string UserDisplayName() = 0;
    // Records that game `gameId` of class `gameType` started.
    virtual base::Task<> StartGame(std::string gameId, std::string gameType) = 0;
    // Adds `gold` for game `gameId`, keeping the total at most `maximumGold`.
    virtual base::Task<> EarnGold(std::string gameId, int gold, int maximumGold) = 0;
    // Raises the player's level in `style` by one step.
    virtual base::Task<> IncreaseLevel(GameStyle style) = 0;
    // Lowers the player's level in `style` by one step.
    virtual base::Task<> DecreaseLevel(GameStyle style) = 0;
    // Records a won match against `rival`.
    virtual base::Task<> IncreaseWinCount(GameRival rival) = 0;
    // Records that game `gameId` ended, won or lost.
    virtual base::Task<> FinishGame(std::string gameId, bool won) = 0;
    // The player's account id, from the service; 0 when unknown.
    virtual std::int32_t UserId() { return 0; }
    // The device clock corrected to the game server's.
    virtual std::chrono::system_clock::time_point ServerTime() { return std::chrono::system_clock::now(); }
    // Sends an analytics progression event.
    virtual void ProgressionEvent(ProgressionStatus status, std::string progression) = 0;
    // Opens a batch that makes the profile changes until its Commit one change (see
    // ProfileChangeBatch); none when the service saves each change on its own.
    virtual std::unique_ptr<ProfileChangeBatch> OpenBatch() { return nullptr; }
};
