#pragma once
// The game operations on the local profile: the profile reads, and every operation that changes the
// profile without waiting for the server, each recorded in the transaction log. It owns the profile
// store and the log and needs no application object, so tests and tools can use it on a bare data folder.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "frame/TavrinUtils.h"
#include "game/GameEnums.h"
#include "game/ProfileChanges.h"
#include "game/ProfileStore.h"
#include "game/TransactionLog.h"

// The profile's reads and local operations. Everything runs on the main thread.
//
// Every operation that changes the profile runs inside a batch (see ProfileChangeBatch): when its save
// fails, it throws ProfileSaveException and the document and the log are as before the operation.
class ProfileService {
public:
    using Json = nlohmann::ordered_json;
    // The current UTC time; replaceable so that tests get fixed times.
    using Clock = TransactionLog::Clock;

    // Name of the profile file inside the data folder.
    static constexpr std::string_view ProfileFileName = ProfileStore::FileName;
    // Longest display name, in characters.
    static constexpr std::size_t MaximumDisplayNameLength = 12;

    // Opens the profile of `dataFolder` as ProfileStore does; without a folder it lives in memory only.
    explicit ProfileService(std::optional<std::filesystem::path> dataFolder);
    ProfileService(const ProfileService&) = delete;
    ProfileService& operator=(const ProfileService&) = delete;

    // The document and its file.
    ProfileStore& Store() { return _store; }
    const ProfileStore& Store() const { return _store; }
    // The pending transactions.
    TransactionLog& Transactions() { return _log; }
    const TransactionLog& Transactions() const { return _log; }

    // Replaces the clock that dates transactions and life or invitation requests.
    void SetClock(Clock clock);
    // Replaces the random source of transaction signatures.
    void SetRandomSource(TavrinUtils::RandomSource random);

    // The current document (read-only; change it through UpdateProfile).
    const Json& Profile() const { return _store.Document(); }
    // The parsed "DefaultProfile" resource.
    const Json& DefaultProfile() const { return _store.DefaultProfile(); }
    // The profile file; none when the profile lives in memory only.
    const std::optional<std::filesystem::path>& ProfileFilename() const { return _store.Filename(); }

    // Profile reads: a missing member, or one of another type, reads as 0, empty or false.
    // "$.user.id".
    std::int32_t UserId() const;
    // "$.user.tavrinId", the public id.
    std::int32_t UserTavrinId() const;
    // "$.user.displayName", cut to MaximumDisplayNameLength characters (and "…"); the placeholder "-"
    // reads as the localised "New User".
    std::string UserDisplayName() const;
    // "$.user.facebookUserId"; empty when no Facebook account is linked.
    std::string FacebookUserId() const;
    // Whether a Facebook account is linked (a non-empty "$.user.facebookUserId").
    bool FacebookAccountLinkStatus() const;
    // "$.user.life".
    std::int32_t UserLife() const;
    // "$.user.gold".
    std::int32_t UserGold() const;
    // "$.user.totalPoints".
    std::int32_t UserPoints() const;
    // "$.user.avatar", the current avatar name.
    std::string UserAvatar() const;
    // The level in `style`, kept within the levels the game knows (0 to PlayerLevel::MaximumLevel).
    std::int32_t UserLevel(GameStyle style) const;
    // The number of wins against `rival`.
    std::int32_t UserWinCount(GameRival rival) const;
    // "$.user.lastLifeRequestDate"; the epoch when missing or unreadable.
    std::chrono::system_clock::time_point LastLifeRequestDate() const;
    // "$.user.lastFacebookInvitationDate"; the epoch when missing or unreadable.
    std::chrono::system_clock::time_point LastFacebookInvitationDate() const;
    // "$.user.showTestAds".
    bool ShowTestAds() const;
    // "$.consts.rewardedAdFrequency", minutes between two rewarded ads.
    std::int32_t RewardedAdFrequency() const;
    // "$.consts.rewardedAdPrize", gold per rewarded ad.
    std::int32_t RewardedAdPrize() const;
    // A copy of "$.friends".
    Json Friends() const;
    // A copy of the friend entry with this id; none when there is none.
    std::optional<Json> GetFriend(std::int32_t friendId) const;
    // A copy of the avatar catalogue, each entry with "isOwned" set from "$.avatars".
    Json Avatars() const;

    // Replaces the value `path` selects by `value`; false (nothing changed) when they are deeply
    // equal. Throws base::ArgumentException "'<path>' not found in the model" when the path selects
    // nothing, base::FormatException for a malformed path. Does not save.
    bool UpdateProfile(std::string_view path, Json value);
    // Appends a record {"signature", "type", "dateUtc", "arguments"} to "transactions"; `arguments`
    // must be an object (null counts as {}). Does not save.
    void AppendTransaction(std::string type, Json arguments = Json::object());
    // Writes the document to the profile file atomically; throws ProfileSaveException when that fails,
    // leaving the previous file in place. Nothing happens when the profile lives in memory only.
    base::Task<> Save();

    // A batch on this profile (see ProfileChangeBatch); batches nest: only the outermost saves.
    class Batch final : public ProfileChangeBatch {
    public:
        // Opens a batch: remembers the document as it stands now.
        explicit Batch(ProfileService& service);
        // Puts the remembered document back unless Commit succeeded.
        ~Batch() override;
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

        base::Task<> Commit() override;

    private:
        void Restore();

        ProfileService& _service;
        Json _before;
        bool _outermost;
        bool _done = false;
    };
    // Opens a batch on this profile; it must not outlive the service.
    std::unique_ptr<ProfileChangeBatch> OpenBatch() { return std::make_unique<Batch>(*this); }

    // Player progress; each applies its change, records one transaction and saves.
    // Takes `life` lives; false, changing nothing, when `life` is negative or more than the player has.
    base::Task<bool> SpendLife(std::int32_t life);
    // Adds `life` lives, never beyond `maximumLife`; a negative amount does nothing.
    base::Task<> EarnLife(std::int32_t life, std::int32_t maximumLife = std::numeric_limits<std::int32_t>::max());
    // Takes `gold`; false, changing nothing, when `gold` is negative or more than the player has.
    base::Task<bool> SpendGold(std::int32_t gold);
    // Adds gold won in game `gameId` so that the total is at most `maximumGold` (a total above it is
    // lowered to it, but never below 0); a negative amount does nothing.
    base::Task<> EarnGold(std::string gameId, int gold, int maximumGold);
    // Raises the stored level of `style` by one.
    base::Task<> IncreaseLevel(GameStyle style);
    // Lowers the stored level of `style` by one (it may go below 0; UserLevel reads that as 0).
    base::Task<> DecreaseLevel(GameStyle style);
    // Counts one more win against `rival`.
    base::Task<> IncreaseWinCount(GameRival rival);

    // Profile operations of the screens; each records a transaction of its own name and saves.
    // Buys and wears `avatar`: true at once when already owned; false when the gold does not reach
    // its cost (free while the player owns exactly one avatar). Throws base::ArgumentException for
    // an avatar the catalogue does not list.
    base::Task<bool> BuyAvatar(std::string avatar);
    // Asks the server to make `avatar` current; the profile shows it after the next fetch.
    base::Task<> UpdateAvatar(std::string avatar);
    // Sets the display name; false for a name that is empty, longer than 12 characters or holds
    // anything but A-Z, a-z, 0-9 and "_".
    base::Task<bool> UpdateDisplayName(std::string displayName);
    // Records the language the server should use; nothing happens when it is already stored.
    base::Task<> UpdateLanguage(std::string language);
    // Records the push token the server should use; nothing happens when it is already stored.
    base::Task<> UpdateDeviceToken(std::string token);
    // Records that game `gameId` of class `gameType` started.
    base::Task<> StartGame(std::string gameId, std::string gameType);
    // Records that game `gameId` ended, won or lost.
    base::Task<> FinishGame(std::string gameId, bool won);

    // Friends. Each answers whether the relation changed.
    // Accepts a request the player received, or else adds `player` (an object with an integer "id")
    // as a request sent; false when the player is already in the list.
    base::Task<bool> SendFriendRequest(Json player);
    // Turns a received request ("T") into a friend ("F").
    base::Task<bool> AcceptFriendRequest(std::int32_t friendId);
    // Blocks the sender of a received request ("T" to "B1").
    base::Task<bool> BlockFriend(std::int32_t friendId);
    // Unblocks a blocked player ("B1" back to "T").
    base::Task<bool> UnblockFriend(std::int32_t friendId);
    // Removes the entry with this id, whatever its status.
    base::Task<bool> RemoveFriend(std::int32_t friendId);
    // Gives one of the player's lives to friend `friendId` ("F"), clearing its "lifeRequested".
    base::Task<bool> DonateLife(std::int32_t friendId);
    // Asks the friends for lives: {"result": "success"}, or at most once in LifeRequestMinHours
    // {"result": "failed", "remainingHours", "remainingMinutes"} with nothing recorded.
    base::Task<Json> RequestLife();
    // Rewards a Facebook invitation with FacebookInvitationReward lives: {"result": "success"}, or at
    // most once in FacebookInvitationRewardMinDays {"result": "failed", "remainingDays"}.
    base::Task<Json> FacebookInvitation();

private:
    std::optional<std::size_t> FindFriend(std::int32_t friendId) const;
    std::int32_t ReadInt(std::string_view path) const;
    std::string ReadString(std::string_view path) const;
    base::Task<bool> ChangeFriendStatus(std::int32_t friendId, std::string from, std::string to, std::string type);
    // Appends the transaction and commits `change`.
    base::Task<> RecordAndSave(Batch& change, std::string type, Json arguments);

    ProfileStore _store;
    TransactionLog _log;
    // Batches open now; an operation inside one leaves the saving to it.
    int _openBatches = 0;
};
