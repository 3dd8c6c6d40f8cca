#pragma once
// The game's methods: login and linking, sessions, the transaction ledger, the profile with its
// friends, player search, the rank lists, chat and the match rooms with their shared objects.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/game/ChatMethods.h"
#include "server/game/EventSink.h"
#include "server/game/IdentityVerifier.h"
#include "server/game/MatchRooms.h"
#include "server/game/MethodTable.h"
#include "server/game/Secrets.h"
#include "server/game/ServerConfig.h"
#include "server/store/Storage.h"

namespace server {

// What the methods use from outside, replaceable in tests.
struct GameDependencies {
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    Clock Now;                 // empty: the system clock
    RandomSource Random;       // empty: the secure random source
    std::map<std::string, std::shared_ptr<IdentityVerifier>, std::less<>> Verifiers;  // by provider name
};

class LettrixMethods final : public MethodTable {
public:
    // At most this many records of one "transaction" call are handled; the sender sends the rest later.
    static constexpr std::size_t MaximumTransactionsPerCall = 256;
    // Access tokens kept per account; older ones stop working.
    static constexpr int MaximumAccessTokensPerAccount = 16;

    // Works on `storage`; `events` (may be null) receives the events for the players' streams.
    LettrixMethods(std::unique_ptr<Storage> storage, const ServerConfig& config, EventSink* events,
                   GameDependencies dependencies = {});

    std::optional<std::int64_t> ResolveSession(std::string_view sessionId) override;
    bool Knows(std::string_view method) const override;
    bool NeedsSession(std::string_view method) const override;
    MethodOutcome Call(std::string_view method, const Json& arguments, const Caller& caller) override;

    bool IsSharedObjectPath(std::string_view path) const override;
    void Listen(std::string_view path, const Caller& caller, LineStream& stream) override;
    void StopListening(LineStream& stream) override;
    Json Update(std::string_view path, const Json& arguments, const Caller& caller) override;
    void Tick() override;

    // Whether player `a` is blocked by player `b`.
    bool IsBlockedBy(std::int64_t a, std::int64_t b);

    // The match rooms, for a look from tests.
    const MatchRooms& Rooms() const { return _rooms; }

private:
    struct ProvenIdentity;

    MethodOutcome SyncTime(const Json& arguments);
    MethodOutcome Login(const Json& arguments, const Caller& caller);
    Json LinkAccount(const Json& arguments, std::int64_t accountId, const Caller& caller);
    Json LinkedAccountAccessToken(const Json& arguments, const Caller& caller);
    Json Transaction(const Json& arguments, std::int64_t accountId, const Caller& caller);
    Json Profile(std::int64_t accountId);
    Json SearchByDisplayName(const Json& arguments, std::int64_t accountId);
    Json SearchByTavrinId(const Json& arguments);
    Json Ranking(std::string_view method, std::int64_t accountId);
    Json RoomCall(std::string_view method, const Json& arguments, std::int64_t accountId);
    Json OnlineUsers(const Json& arguments);

    // Checks `identity` and answers what it proves, or a "failed" reply in `refusal`.
    std::optional<ProvenIdentity> Prove(const Json& identity, const Caller& caller, Json& refusal);
    // As Prove, after the caller's address is checked for a lockout. On a refusal `scope` is
    // committed, so the failure counts it noted stand.
    std::optional<ProvenIdentity> ProveUnlessLockedOut(const Json& identity, const Caller& caller, std::int64_t nowMs,
                                                       AtomicScope& scope, Json& refusal);
    std::optional<std::int64_t> CreateAccount(std::int64_t nowMs);
    std::string IssueAccessToken(std::int64_t accountId, std::int64_t nowMs);
    // The "failed" reply while the address or account is locked out; none when it is not.
    std::optional<Json> LockedOut(std::string_view key, std::int64_t nowMs);
    void NoteLoginFailure(std::string_view key, std::int64_t nowMs);
    void PublishInvalidate(std::int64_t accountId, std::string_view exceptSessionId);
    std::int64_t NowMs() const;

    std::unique_ptr<Storage> _storage;
    ServerConfig _config;
    EventSink* _events;
    GameDependencies _dependencies;
    MatchRooms _rooms;
    ChatMethods _chat;
};

// The game's methods on "lettrix.db" in config.DataFolder (the folder is created when missing).
// Throws StorageError when the database cannot be opened.
std::unique_ptr<MethodTable> OpenLettrixMethods(const ServerConfig& config, EventSink* events);

}  // namespace server
