#pragma once
// Everything the game logic keeps between requests, behind one interface: the game never sees a
// query language or a database type, so another store (PostgreSQL) can stand behind the same calls.
// Times are whole milliseconds since 1970-01-01 UTC. Secrets arrive here already hashed.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

// The store cannot be opened or used (not a database of this server, a newer schema, a failed write).
class StorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One player's account as the server holds it: the server's copy of the profile's player values and
// the bookkeeping that checks the player's transactions.
struct StoredAccount {
    std::int64_t Id = 0;                     // assigned by the store
    std::int64_t TavrinId = 0;               // the public id, unique
    std::string DisplayName = "-";
    std::string Region;
    std::string FacebookUserId;
    std::string Avatar;
    std::int64_t Life = 0;
    std::int64_t Gold = 0;
    std::int64_t TotalPoints = 0;
    nlohmann::ordered_json Levels = nlohmann::ordered_json::object();     // style name (lower case) -> level
    nlohmann::ordered_json WinCounts = nlohmann::ordered_json::object();  // rival name (lower case) -> count
    nlohmann::ordered_json Avatars = nlohmann::ordered_json::array();     // owned avatar names
    bool LifeRequested = false;
    std::int64_t LastLifeRequestMs = 0;
    std::int64_t LastFacebookInvitationMs = 0;
    bool ShowTestAds = false;
    std::int64_t CreatedMs = 0;
    // Lives paid for (gold spent in the shop, an invitation's reward) and not yet taken.
    std::int64_t LifeCredits = 0;
    std::int64_t LastAdRewardMs = 0;
    std::string Language;
    std::string DeviceToken;                 // never returned to anyone
    std::int64_t DonatedLives = 0;           // lives this player has given to friends, all told
};

// An account with the points its won games earned in the rank lists' window.
struct RankedAccount {
    StoredAccount Account;
    std::int64_t WeeklyPoints = 0;
};

// One side of a relation between two players, as `AccountId` sees `OtherId`. Every relation is
// stored as two rows, one per side, kept consistent by the game's rules.
struct StoredRelation {
    std::int64_t AccountId = 0;
    std::int64_t OtherId = 0;
    std::string Status;              // "R", "T", "F", "B1" (AccountId blocked OtherId), "B2" (blocked by OtherId)
    bool LifeRequested = false;      // OtherId asked AccountId for a life
    std::int64_t DonatedLifeToUser = 0;  // lives OtherId has given AccountId
};

// One way of proving who one is, tied to an account: (provider, key) is unique across accounts.
struct StoredIdentity {
    std::string Provider;      // "deviceId", "installationId", "accessToken", "simple", "google", ...
    std::string Key;           // a hash for secret identifiers, the user name or the provider's subject id
    std::int64_t AccountId = 0;
    std::string Secret;        // the slow password hash of a "simple" identity; empty otherwise
    std::int64_t CreatedMs = 0;
};

// A game the player started, as its "StartGame" record told.
struct StoredGame {
    std::int64_t AccountId = 0;
    std::string GameId;
    std::string GameType;
    std::int64_t StartedMs = 0;
    bool GoldPaid = false;
    std::optional<std::int64_t> FinishedMs;
    bool Won = false;
};

// The failed-login count of one address or account.
struct LoginFailures {
    int Count = 0;
    std::int64_t LastFailureMs = 0;
    std::int64_t LockedUntilMs = 0;
};

// A conversation and the players in it.
struct StoredChat {
    std::int64_t Id = 0;                       // assigned by the store, increasing
    std::string Type;                          // "private": exactly two players
    std::vector<std::int64_t> ParticipantIds;  // in the order they joined
    std::int64_t CreatedMs = 0;
};

// One chat message as the server keeps it.
struct StoredChatMessage {
    std::int64_t Id = 0;        // assigned by the store, increasing across every chat
    std::int64_t ChatId = 0;
    std::int64_t SenderId = 0;
    std::int64_t DateMs = 0;    // when the sender wrote it, by the sender's clock
    std::int64_t SentMs = 0;    // when the server took it, by the server's clock
    std::string Payload;        // a JSON object's text
};

// An all-or-nothing scope: what the store does while it is open is kept only by Commit(); destroying
// it uncommitted undoes everything. Scopes do not nest.
class AtomicScope {
public:
    virtual ~AtomicScope() = default;
    // Keeps every change made in the scope.
    virtual void Commit() = 0;
};

class Storage {
public:
    virtual ~Storage() = default;

    // Opens an all-or-nothing scope on this store.
    virtual std::unique_ptr<AtomicScope> Begin() = 0;

    // Accounts.
    // Stores a new account (its Id is ignored) and answers its id; none when its TavrinId is taken.
    virtual std::optional<std::int64_t> CreateAccount(const StoredAccount& account) = 0;
    // The account with this id; none when there is none.
    virtual std::optional<StoredAccount> LoadAccount(std::int64_t accountId) = 0;
    // Writes every value of `account` over the stored one with its id.
    virtual void SaveAccount(const StoredAccount& account) = 0;

    // Identities.
    // The identity (provider, key); none when no account has it.
    virtual std::optional<StoredIdentity> FindIdentity(std::string_view provider, std::string_view key) = 0;
    // Adds `identity`; false (and nothing changes) when (provider, key) already exists.
    virtual bool AddIdentity(const StoredIdentity& identity) = 0;
    // How many identities of `provider` the account has.
    virtual int CountIdentities(std::int64_t accountId, std::string_view provider) = 0;
    // Removes the account's identities of `provider` but the `keep` newest ones.
    virtual void PruneIdentities(std::int64_t accountId, std::string_view provider, int keep) = 0;

    // Sessions, keyed by the hash of the session id.
    // Opens a session for the account; `deviceInfo` is stored as given (already bounded and cleaned).
    virtual void AddSession(std::string_view sessionHash, std::int64_t accountId, std::int64_t nowMs,
                            std::string_view deviceInfo) = 0;
    // The session's account when it was used after `notBeforeMs`, marking it used at `nowMs`; an
    // older session is removed. None for an unknown session.
    virtual std::optional<std::int64_t> TouchSession(std::string_view sessionHash, std::int64_t nowMs,
                                                     std::int64_t notBeforeMs) = 0;
    // Removes every session last used at or before `notAfterMs`.
    virtual void RemoveIdleSessions(std::int64_t notAfterMs) = 0;

    // The ledger of handled transactions, keyed by (account, signature).
    // The answer given to the record with this signature; none when it was never handled.
    virtual std::optional<bool> LedgerAnswer(std::int64_t accountId, std::string_view signature) = 0;
    // Keeps the answer given to a record.
    virtual void RecordLedger(std::int64_t accountId, std::string_view signature, std::string_view type, bool applied,
                              std::int64_t nowMs) = 0;

    // Games.
    // The account's game with this id; none when it never started.
    virtual std::optional<StoredGame> FindGame(std::int64_t accountId, std::string_view gameId) = 0;
    // Stores `game`, replacing the one with the same (account, id).
    virtual void SaveGame(const StoredGame& game) = 0;

    // Accounts found by their public values.
    // The account with public id `tavrinId`; none when there is none.
    virtual std::optional<StoredAccount> FindAccountByTavrinId(std::int64_t tavrinId) = 0;
    // At most `limit` accounts whose display name starts with `prefix`, ASCII case ignored, `prefix`
    // taken literally (no wildcards); ordered by name, then id; `excludeId` left out.
    virtual std::vector<StoredAccount> FindAccountsByNamePrefix(std::string_view prefix, std::int64_t excludeId,
                                                                std::size_t limit) = 0;

    // Relations, one row per side.
    // The side (accountId, otherId); none when the two are in no relation.
    virtual std::optional<StoredRelation> LoadRelation(std::int64_t accountId, std::int64_t otherId) = 0;
    // Stores `relation`, replacing the side with the same (AccountId, OtherId).
    virtual void SaveRelation(const StoredRelation& relation) = 0;
    // Removes the side (accountId, otherId); nothing when there is none.
    virtual void RemoveRelation(std::int64_t accountId, std::int64_t otherId) = 0;
    // The account's sides, oldest first, at most `limit`.
    virtual std::vector<StoredRelation> ListRelations(std::int64_t accountId, std::size_t limit) = 0;
    // How many sides the account holds.
    virtual int CountRelations(std::int64_t accountId) = 0;

    // Points of won games, one row per game paid, for the rank lists.
    // Keeps `points` earned by the account at `earnedMs`.
    virtual void AddPoints(std::int64_t accountId, std::int64_t earnedMs, std::int64_t points) = 0;
    // Forgets every row earned at or before `notAfterMs`.
    virtual void RemovePointsEarnedUpTo(std::int64_t notAfterMs) = 0;
    // At most `limit` accounts (of `region`, when given) by the points they earned after `sinceMs`,
    // most first, then by total points (most first), then by id; only those with at least
    // `minimumPoints` (0 or less: every account, those without points last).
    virtual std::vector<RankedAccount> TopByPointsSince(std::int64_t sinceMs, std::int64_t minimumPoints,
                                                        const std::optional<std::string>& region,
                                                        std::size_t limit) = 0;
    // The smallest and largest account id (of `region`, when given); none when there is no account.
    virtual std::optional<std::pair<std::int64_t, std::int64_t>> AccountIdRange(
        const std::optional<std::string>& region) = 0;
    // At most `limit` accounts (of `region`, when given) with ids from `firstId` up to but not
    // including `endId`, in id order, `excludeId` left out, each with the points earned after `sinceMs`.
    virtual std::vector<RankedAccount> AccountsInIdRange(std::int64_t firstId, std::int64_t endId,
                                                         const std::optional<std::string>& region,
                                                         std::int64_t excludeId, std::int64_t sinceMs,
                                                         std::size_t limit) = 0;

    // Chats and their messages.
    // The private chat of the two players (either order); none when they have none.
    virtual std::optional<std::int64_t> FindPrivateChat(std::int64_t a, std::int64_t b) = 0;
    // Makes the private chat of two different players and answers its id; none when they already have one.
    virtual std::optional<std::int64_t> CreatePrivateChat(std::int64_t a, std::int64_t b, std::int64_t nowMs) = 0;
    // The chat with this id and its players; none when there is none.
    virtual std::optional<StoredChat> LoadChat(std::int64_t chatId) = 0;
    // Stores `message` (its Id is ignored) and answers its id, larger than every earlier one.
    virtual std::int64_t AddChatMessage(const StoredChatMessage& message) = 0;
    // At most `limit` messages with ids above `afterId` in the chats `accountId` is in, not sent by
    // `accountId`, in id order.
    virtual std::vector<StoredChatMessage> ChatMessagesFor(std::int64_t accountId, std::int64_t afterId,
                                                           std::size_t limit) = 0;
    // How many messages `senderId` sent after `sinceMs` (the server's clock).
    virtual int CountChatMessagesSentSince(std::int64_t senderId, std::int64_t sinceMs) = 0;

    // Failed logins, keyed by a text naming an address or an account.
    virtual LoginFailures LoadLoginFailures(std::string_view key) = 0;
    virtual void SaveLoginFailures(std::string_view key, const LoginFailures& failures) = 0;
};

}  // namespace server
