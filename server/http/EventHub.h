#pragma once
// Delivers server events to the open event streams: one stream per session, any number per account.
// Everything but OpenStreamCount runs on the server's I/O thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/Task.h"
#include "server/game/EventSink.h"
#include "server/game/LineStream.h"

namespace server::http {

// One open event stream as the hub sees it.
using EventStream = LineStream;

class EventHub : public EventSink {
public:
    // Makes `stream` the stream of `sessionId`; the session's older stream, if any, is ended.
    void Open(std::int64_t accountId, const std::string& sessionId, EventStream& stream);
    // Forgets `stream` of `sessionId` (nothing when a newer stream has replaced it).
    void Closed(const std::string& sessionId, EventStream& stream);
    // Ends every open stream (the server is stopping).
    void EndAll();

    void Publish(std::int64_t accountId, const nlohmann::ordered_json& event,
                 std::string_view exceptSessionId = {}) override;
    bool IsOnline(std::int64_t accountId) const override;
    // As Publish, skipping the stream of the session whose id hashes (Sha256Hex) to `exceptSessionHash`:
    // events from another process name the caller's session only by its hash.
    void PublishExceptHash(std::int64_t accountId, const nlohmann::ordered_json& event,
                           std::string_view exceptSessionHash);
    // The accounts with an open stream now.
    std::vector<std::int64_t> OnlineAccounts() const;
    // Told when an account's first stream opens (true) and its last one closes (false).
    void SetPresenceObserver(std::function<void(std::int64_t accountId, bool online)> observer) {
        _presence = std::move(observer);
    }

    // How many streams are open now; safe on any thread.
    std::size_t OpenStreamCount() const { return _openCount.load(); }
    // Expires with the hub: streams that outlive it must not call Closed.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    struct Open_ {
        std::int64_t AccountId;
        EventStream* Stream;
    };
    void Forget(const std::string& sessionId);
    // Sends `event` to the account's streams whose session `skip` does not pick.
    template <class Skip>
    void Deliver(std::int64_t accountId, const nlohmann::ordered_json& event, Skip&& skip);

    std::unordered_map<std::string, Open_> _bySession;
    std::unordered_map<std::int64_t, std::vector<std::pair<std::string, EventStream*>>> _byAccount;
    std::atomic<std::size_t> _openCount{0};
    std::function<void(std::int64_t, bool)> _presence;
    base::Lifetime _life;
};

}  // namespace server::http
