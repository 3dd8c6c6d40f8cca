#pragma once
// Events and presence across the server processes that share one PostgreSQL database: an event
// reaches a player's open streams whichever process holds them, and a player with a stream open on
// any process is online. Processes tell each other over the database's notices; a process that has
// not been heard from for a while (killed) no longer counts anyone as online.
// Everything but the notices' own thread runs on the server's I/O thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "server/game/EventSink.h"
#include "server/http/EventHub.h"
#include "server/store/PostgresNotices.h"

namespace server::http {

class ClusterEvents final : public EventSink {
public:
    using Json = nlohmann::ordered_json;
    // Runs work on the I/O thread (HttpServer::Post).
    using Poster = std::function<void(std::function<void()>)>;

    static constexpr const char* Channel = "lettrix_cluster";
    // How often a process says it is there; three missed beats and its players are offline.
    static constexpr std::chrono::seconds BeatInterval{5};
    static constexpr int MissedBeats = 3;
    // Accounts named in one presence notice (each notice must stay under the notices' size limit).
    static constexpr std::size_t AccountsPerNotice = 400;

    // Delivers local streams through `hub` (whose presence observer it takes) and talks to the
    // other processes through the database at `databaseUrl`.
    ClusterEvents(EventHub& hub, const std::string& databaseUrl, Poster post,
                  std::chrono::milliseconds beatInterval = BeatInterval, std::string channel = Channel);
    ~ClusterEvents() override;

    void Publish(std::int64_t accountId, const Json& event, std::string_view exceptSessionId = {}) override;
    bool IsOnline(std::int64_t accountId) const override;

    // This process's name among the others: random, new at every start.
    const std::string& ProcessId() const { return _process; }
    // Whether the notices are connected now; safe on any thread.
    bool IsConnected() const { return _notices && _notices->IsConnected(); }
    // The database process serving the notices now (0 while disconnected); safe on any thread.
    int NoticesBackendPid() const { return _notices ? _notices->BackendPid() : 0; }

private:
    struct Remote {
        std::unordered_set<std::int64_t> Online;
        std::chrono::steady_clock::time_point LastHeard;
    };
    // A notice as read on the I/O thread; anything malformed is ignored.
    void Received(const std::string& text);
    // Tells the others every account with a stream here.
    void AnnounceOnline();
    void SendPresence(const char* kind, const std::vector<std::int64_t>& accounts);
    bool IsFresh(const Remote& remote) const;

    EventHub& _hub;
    Poster _post;
    std::chrono::milliseconds _beatInterval;
    std::string _process;
    std::unordered_map<std::string, Remote> _remote;
    base::Lifetime _life;
    std::unique_ptr<PostgresNotices> _notices;  // last: its thread stops before the rest goes
};

}  // namespace server::http
