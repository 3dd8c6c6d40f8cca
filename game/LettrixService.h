#pragma once
// The game's service facade: the local profile (store, transaction log and game operations), the
// server client and the profile synchronisation, held side by side; screens talk to this only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "frame/TavrinManager.h"
#include "game/GameEnums.h"
#include "game/ProfileService.h"
#include "game/ProfileSync.h"
#include "net/TavrinEvent.h"
#include "net/TavrinRemoteObject.h"
#include "net/TavrinService.h"
#include "net/TavrinTransport.h"

// Game operations for the screens, forwarded to the part that does them. The server operations are
// virtual so that test doubles can answer them.
class LettrixService : public TavrinManager {
public:
    using Json = nlohmann::ordered_json;

    // A service whose profile lives in memory only: nothing is read from or written to disk.
    explicit LettrixService(TavrinApplication& application);
    // A service whose profile is "Profile.json" in `dataFolder`.
    LettrixService(TavrinApplication& application, std::filesystem::path dataFolder);
    // The same, with the server reached through `transport` (none: every call fails as unavailable).
    LettrixService(TavrinApplication& application, std::optional<std::filesystem::path> dataFolder,
                   std::unique_ptr<TavrinTransport> transport);
    ~LettrixService() override;

    // --- the parts ---
    // The profile's reads and local operations, with its store and log.
    ProfileService& LocalProfile() { return _profile; }
    const ProfileService& LocalProfile() const { return _profile; }
    // The server client.
    TavrinService& Server() { return *_server; }
    // The profile synchronisation.
    ProfileSync& Sync() { return _sync; }

    // Opens the server's event channel whenever the player is logged in and someone listens, until
    // the application exits; later calls do nothing. Needs a current scheduler.
    void StartEventChannel();
    // Tells the service (and its server client) whether the device reports a reachable network; a
    // call made while it answers false fails without sending anything.
    void SetNetworkReachability(std::function<bool()> isReachable);

    // Runs the profile synchronisation a pass per frame until the application exits; later calls
    // do nothing. Needs the application's login manager and a current scheduler.
    void StartProfileSync();

    // --- the server ---
    // Calls server method `method` with `arguments` (see TavrinService::Call).
    virtual base::Task<Json> Call(std::string method, Json arguments, TavrinCallOptions options,
                                  base::CancellationToken cancellationToken);
    // Calls `method` for a screen, not scene-safe, cancelled with the application. Fails at once with
    // the localised "Check your internet connection" while logged out or without a network.
    base::Task<Json> Call(std::string method, Json arguments);
    // The same, scene-safe: fails with TavrinSceneIsChangedException when the scene changed meanwhile.
    base::Task<Json> SceneSafeCall(std::string method, Json arguments);
    // Measures the difference between the server's clock and the device's.
    virtual base::Task<> SyncServerTime(base::CancellationToken cancellationToken);
    // Hands `event` to every listener registered with the server client.
    base::Task<> DeliverEvent(TavrinEvent event) { return _server->DeliverEvent(std::move(event)); }
    // Tells the server the player declines the match in room `roomId`; failures are only logged.
    virtual base::Task<> DeclineMultiplayerGame(int roomId);

    // --- match rooms (each room call is scene-safe; "result" other than "success" fails with the
    // server's "reason" as a base::Exception) ---
    // Creates a private room for the player and friend `userId`; answers its room id.
    virtual base::Task<int> CreatePrivateGame(std::int32_t userId);
    // Creates a private room open to every friend ("F") who is online now; answers its room id.
    virtual base::Task<int> CreateFriendGame();
    // Joins the private room `roomId` with the invitation's `joinToken`; answers `roomId`.
    virtual base::Task<int> JoinPrivateGame(int roomId, std::string joinToken);
    // Joins the oldest open public room (trying at most 10), or creates one; answers its room id.
    // Fails with the localised "All games are full" after ten refused joins.
    virtual base::Task<int> CreateOrJoinPublicGame();
    // The open invitation the server holds for the player ({"roomId", "joinToken", "displayName"});
    // null when there is none or on any failure.
    virtual base::Task<Json> SearchAvailablePrivateGame();
    // Leaves room `roomId`; whether the server answered "success" (false on any failure).
    virtual base::Task<bool> LeaveGame(int roomId);
    // Which of `userIds` are online: {"<id>": bool, ...}; every id false while logged out or on any failure.
    virtual base::Task<Json> OnlineUsers(std::vector<std::int32_t> userIds);
    // The path, relative to the service address, of service method or object `name`.
    std::string MethodUri(std::string name) const { return name; }
    // Connects the shared object at `objectPath` (see TavrinService::RemoteObject), disposed for
    // good when the application exits.
    virtual base::Task<std::shared_ptr<TavrinRemoteObject>> RemoteObject(std::string objectPath,
                                                                         base::CancellationToken cancellationToken);
    // The device clock corrected to the server's.
    std::chrono::system_clock::time_point ServerTime() const { return _server->ServerTime(); }

    // --- rank lists and player search (scene-safe calls) ---
    // The top players by the week's points; kept in the profile as "globalRanking". On any failure
    // (a scene change included) the list kept from the last success.
    virtual base::Task<Json> GlobalRanking() { return Ranking("globalRanking"); }
    // The same for the player's region ("localRanking").
    virtual base::Task<Json> LocalRanking() { return Ranking("localRanking"); }
    // Players drawn at random ("globalRandomRanking").
    virtual base::Task<Json> GlobalRandomRanking() { return Ranking("globalRandomRanking"); }
    // Players of the region drawn at random ("localRandomRanking").
    virtual base::Task<Json> LocalRandomRanking() { return Ranking("localRandomRanking"); }
    // Players whose display name matches `displayName`; an empty array on any failure.
    virtual base::Task<Json> SearchByName(std::string displayName);
    // The player with public id `tavrinId`; null when there is none or on any failure.
    virtual base::Task<Json> SearchByTavrinId(std::int32_t tavrinId);

    // Asks for a full profile fetch; completes once the server's profile has replaced the local one
    // (never while logged out). Cancelled with the application.
    base::Task<> UpdateProfile();
    // The same, but ends after `limit` at the latest; ends with whether the profile was replaced.
    base::Task<bool> UpdateProfileWithin(std::chrono::milliseconds limit);
    // Sends every pending transaction of the logged-in account, a few passes at most within `limit`;
    // ends with whether none is left. Before the device switches accounts, so that no record of
    // one account is ever sent in the session of another.
    base::Task<bool> DeliverPendingTransactions(std::chrono::milliseconds limit);

    // --- the local profile (see ProfileService) ---
    void SetClock(ProfileService::Clock clock) { _profile.SetClock(std::move(clock)); }
    void SetRandomSource(TavrinUtils::RandomSource random) { _profile.SetRandomSource(std::move(random)); }
    const Json& Profile() const { return _profile.Profile(); }
    const Json& DefaultProfile() const { return _profile.DefaultProfile(); }
    const std::optional<std::filesystem::path>& ProfileFilename() const { return _profile.ProfileFilename(); }
    std::int32_t UserId() const { return _profile.UserId(); }
    std::int32_t UserTavrinId() const { return _profile.UserTavrinId(); }
    std::string UserDisplayName() const { return _profile.UserDisplayName(); }
    std::string FacebookUserId() const { return _profile.FacebookUserId(); }
    bool FacebookAccountLinkStatus() const { return _profile.FacebookAccountLinkStatus(); }
    std::int32_t UserLife() const { return _profile.UserLife(); }
    std::int32_t UserGold() const { return _profile.UserGold(); }
    std::int32_t UserPoints() const { return _profile.UserPoints(); }
    std::string UserAvatar() const { return _profile.UserAvatar(); }
    std::int32_t UserLevel(GameStyle style) const { return _profile.UserLevel(style); }
    std::int32_t UserWinCount(GameRival rival) const { return _profile.UserWinCount(rival); }
    std::chrono::system_clock::time_point LastLifeRequestDate() const { return _profile.LastLifeRequestDate(); }
    std::chrono::system_clock::time_point LastFacebookInvitationDate() const {
        return _profile.LastFacebookInvitationDate();
    }
    bool ShowTestAds() const { return _profile.ShowTestAds(); }
    std::int32_t RewardedAdFrequency() const { return _profile.RewardedAdFrequency(); }
    std::int32_t RewardedAdPrize() const { return _profile.RewardedAdPrize(); }
    Json Friends() const { return _profile.Friends(); }
    std::optional<Json> GetFriend(std::int32_t friendId) const { return _profile.GetFriend(friendId); }
    Json Avatars() const { return _profile.Avatars(); }
    bool UpdateProfile(std::string_view path, Json value) { return _profile.UpdateProfile(path, std::move(value)); }
    void AppendTransaction(std::string type, Json arguments = Json::object()) {
        _profile.AppendTransaction(std::move(type), std::move(arguments));
    }
    base::Task<> Save() { return _profile.Save(); }

    // --- the game operations (see ProfileService) ---
    virtual base::Task<bool> SpendLife(std::int32_t life) { return _profile.SpendLife(life); }
    virtual base::Task<> EarnLife(std::int32_t life, std::int32_t maximumLife = std::numeric_limits<std::int32_t>::max()) {
        return _profile.EarnLife(life, maximumLife);
    }
    virtual base::Task<bool> SpendGold(std::int32_t gold) { return _profile.SpendGold(gold); }
    virtual base::Task<> EarnGold(std::string gameId, int gold, int maximumGold) {
        return _profile.EarnGold(std::move(gameId), gold, maximumGold);
    }
    virtual base::Task<> IncreaseLevel(GameStyle style) { return _profile.IncreaseLevel(style); }
    virtual base::Task<> DecreaseLevel(GameStyle style) { return _profile.DecreaseLevel(style); }
    virtual base::Task<> IncreaseWinCount(GameRival rival) { return _profile.IncreaseWinCount(rival); }
    virtual base::Task<bool> BuyAvatar(std::string avatar) { return _profile.BuyAvatar(std::move(avatar)); }
    virtual base::Task<> UpdateAvatar(std::string avatar) { return _profile.UpdateAvatar(std::move(avatar)); }
    virtual base::Task<bool> UpdateDisplayName(std::string displayName) {
        return _profile.UpdateDisplayName(std::move(displayName));
    }
    virtual base::Task<> UpdateLanguage(std::string language) { return _profile.UpdateLanguage(std::move(language)); }
    virtual base::Task<> UpdateDeviceToken(std::string token) { return _profile.UpdateDeviceToken(std::move(token)); }
    virtual base::Task<> StartGame(std::string gameId, std::string gameType) {
        return _profile.StartGame(std::move(gameId), std::move(gameType));
    }
    virtual base::Task<> FinishGame(std::string gameId, bool won) { return _profile.FinishGame(std::move(gameId), won); }
    virtual base::Task<bool> SendFriendRequest(Json player) { return _profile.SendFriendRequest(std::move(player)); }
    virtual base::Task<bool> AcceptFriendRequest(std::int32_t friendId) { return _profile.AcceptFriendRequest(friendId); }
    virtual base::Task<bool> BlockFriend(std::int32_t friendId) { return _profile.BlockFriend(friendId); }
    virtual base::Task<bool> UnblockFriend(std::int32_t friendId) { return _profile.UnblockFriend(friendId); }
    virtual base::Task<bool> RemoveFriend(std::int32_t friendId) { return _profile.RemoveFriend(friendId); }
    virtual base::Task<bool> DonateLife(std::int32_t friendId) { return _profile.DonateLife(friendId); }
    virtual base::Task<Json> RequestLife() { return _profile.RequestLife(); }
    virtual base::Task<Json> FacebookInvitation() { return _profile.FacebookInvitation(); }

    // Expires with the facade: its calls still waiting end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    // Calls rank-list method `list`, keeps its array under the profile member of that name, and
    // answers it; the kept one on any failure.
    base::Task<Json> Ranking(std::string list);
    base::Task<Json> DirectCall(std::string method, Json arguments, bool sceneSafe);

    ProfileService _profile;
    std::unique_ptr<TavrinService> _server;
    ProfileSync _sync;
    TavrinEventListener _profileListener;
    std::function<bool()> _isNetworkReachable;
    bool _syncStarted = false;
    bool _eventChannelStarted = false;
    base::Lifetime _life;
};
