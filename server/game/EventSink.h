#pragma once
// Where the game hands server events for delivery on the players' open event streams.

#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

class EventSink {
public:
    virtual ~EventSink() = default;

    // Sends `event` ({"channel", "name", "dateUtc", "payload"}) to every open stream of account
    // `accountId` except the one of session `exceptSessionId` (empty: to all). Streams that are not
    // open miss it: events are not kept.
    virtual void Publish(std::int64_t accountId, const nlohmann::ordered_json& event,
                         std::string_view exceptSessionId = {}) = 0;
    // Whether account `accountId` has an open event stream now.
    virtual bool IsOnline(std::int64_t accountId) const = 0;
};

}  // namespace server
