#pragma once
// Chat between players: the one private chat of a pair, who may read and write it (its players,
// never a blocked pair), the messages kept in order and the "Chat"/"NewMessage" event that tells
// the recipient to fetch them.

#include <cstdint>
#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/game/EventSink.h"
#include "server/store/Storage.h"

namespace server {

class ChatMethods {
public:
    using Json = nlohmann::ordered_json;

    // A message's payload as JSON text, at most this many bytes.
    static constexpr std::size_t MaximumPayloadBytes = 2000;
    // A payload's "text" member, at most this many characters (Unicode code points).
    static constexpr std::size_t MaximumTextCharacters = 1000;
    // Messages answered by one "receiveChatMessages"; the client asks again for the rest.
    static constexpr std::size_t MaximumMessagesPerCall = 200;
    // A player sends at most MaximumMessagesPerWindow messages in any RateWindowMs.
    static constexpr int MaximumMessagesPerWindow = 20;
    static constexpr std::int64_t RateWindowMs = 10'000;
    // A "dateUtc" text, at most this many bytes.
    static constexpr std::size_t MaximumDateLength = 40;

    // Works on `storage` (outliving this); `events` (may be null) gets the new-message events;
    // `nowMs` is the server's clock in ms since 1970.
    ChatMethods(Storage& storage, EventSink* events, std::function<std::int64_t()> nowMs);

    // Whether `method` is one of the chat methods.
    static bool Knows(std::string_view method);
    // Carries out chat method `method` for `accountId`. Throws MethodError for bad arguments
    // ("InvalidArguments") and a sender over the rate limit ("RateLimited"); other refusals are
    // answered {"result": "failed", "reason"}.
    Json Call(std::string_view method, const Json& arguments, std::int64_t accountId);

private:
    Json StartNewPrivateChat(const Json& arguments, std::int64_t accountId);
    Json GetChatInfo(const Json& arguments, std::int64_t accountId);
    Json SendChatMessage(const Json& arguments, std::int64_t accountId);
    Json ReceiveChatMessages(const Json& arguments, std::int64_t accountId);
    // Whether `a` and `b` keep apart: either of them blocked the other.
    bool BlockedPair(std::int64_t a, std::int64_t b);

    Storage& _storage;
    EventSink* _events;
    std::function<std::int64_t()> _nowMs;
};

}  // namespace server
