/*
 * Answers the chat calls of one account: opening a private chat, describing a chat, sending a
 * message and fetching messages. Call picks the method, and the Required helpers check its
 * arguments before storage is touched. Malformed arguments, unknown methods and too many messages
 * throw MethodError, whereas a well-formed request that the chat rules turn down gets a "failed"
 * result with a reason. The two writing methods check and write inside one atomic scope, and a new
 * message is announced to its recipients after the commit.
 */
#include "server/game/ChatMethods.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "protocol/UtcDates.h"
#include "server/game/FriendRules.h"
#include "server/game/GameRules.h"
#include "server/game/MethodTable.h"

namespace server {

namespace {

using Json = nlohmann::ordered_json;

// Knows searches this list while Call compares the names itself, so a new method has to be added
// in both places.
constexpr std::array<std::string_view, 4> Methods{"startNewPrivateChat", "getChatInfo", "sendChatMessage",
                                                  "receiveChatMessages"};

// One answer for a chat that is not there and a chat the caller is not in: ids cannot be probed.
constexpr const char* NoSuchChat = "There is no such chat";
// Used whichever side has blocked the other, so the answer does not tell the caller who did.
constexpr const char* CannotChat = "You cannot chat with this player";

// Being noreturn, it lets the helpers below end in a call to it without returning a value.
[[noreturn]] void BadArgument(const std::string& message) { throw MethodError(message, "InvalidArguments"); }

Json Failed(std::string reason) { return Json::object({{"result", "failed"}, {"reason", std::move(reason)}}); }

// The integer member `name` of `arguments`, fitting 64 signed bits.
std::int64_t RequiredInteger(const Json& arguments, const char* name) {
    auto found = arguments.find(name);
    // A fraction type such as 5.0 is refused too. The unsigned test stops values above INT64_MAX,
    // which the conversion would wrap: 9223372036854775808 would come out negative.
    if (found != arguments.end() && found->is_number_integer() &&
        !(found->is_number_unsigned() && found->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)))
        return found->get<std::int64_t>();
    BadArgument(fmt::format("\"{}\" must be an integer", name));
}

// Unicode code points in valid UTF-8 `text`.
std::size_t CodePoints(const std::string& text) {
    // Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 marks a continuation.
    // "é" is C3 A9: C3 counts, A9 does not, giving 1.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "dateUtc": an ISO 8601 text (UTC unless it names an offset) or milliseconds since 1970.
std::int64_t RequiredDate(const Json& arguments) {
    auto found = arguments.find("dateUtc");
    std::optional<std::int64_t> ms;
    // A text that is too long fails this test and is no integer either, so ms stays empty and the
    // error below is thrown without parsing it.
    if (found != arguments.end() && found->is_string() &&
        found->get_ref<const std::string&>().size() <= ChatMethods::MaximumDateLength) {
        if (auto time = protocol::UtcDates::Parse(found->get_ref<const std::string&>()))
            ms = std::chrono::duration_cast<std::chrono::milliseconds>(time->time_since_epoch()).count();
    } else if (found != arguments.end() && found->is_number_integer()) {
        ms = RequiredInteger(arguments, "dateUtc");
    }
    // Zero, the start of 1970, is accepted; earlier dates are refused.
    if (!ms || *ms < 0)
        BadArgument("\"dateUtc\" must be a UTC date-time such as \"2026-03-14T12:00:00Z\" (or ms since 1970)");
    return *ms;
}

// "payload": a JSON object of at most MaximumPayloadBytes as text; its "text", when there, a text
// of at most MaximumTextCharacters. Answers the JSON text to keep.
std::string RequiredPayload(const Json& arguments) {
    auto found = arguments.find("payload");
    if (found == arguments.end() || !found->is_object()) BadArgument("\"payload\" must be a JSON object");
    if (auto text = found->find("text"); text != found->end()) {
        if (!text->is_string()) BadArgument("The payload's \"text\" must be a text");
        if (CodePoints(text->get_ref<const std::string&>()) > ChatMethods::MaximumTextCharacters)
            BadArgument(fmt::format("The payload's \"text\" holds at most {} characters", ChatMethods::MaximumTextCharacters));
    }
    // The replace handler puts a substitute character in place of invalid UTF-8, where the default
    // handler would throw. The output is compact, without indentation.
    std::string payload = found->dump(-1, ' ', false, Json::error_handler_t::replace);
    // Measured on the text that will be stored, so escapes count: a quotation mark inside a string
    // takes two bytes.
    if (payload.size() > ChatMethods::MaximumPayloadBytes)
        BadArgument(fmt::format("\"payload\" must be at most {} bytes as JSON text", ChatMethods::MaximumPayloadBytes));
    return payload;
}

bool IsParticipant(const StoredChat& chat, std::int64_t accountId) {
    return std::find(chat.ParticipantIds.begin(), chat.ParticipantIds.end(), accountId) != chat.ParticipantIds.end();
}

}  // namespace

// The storage is held by reference and must outlive this object. The event sink may be null, and
// taking the clock as a function lets a caller supply its own time.
ChatMethods::ChatMethods(Storage& storage, EventSink* events, std::function<std::int64_t()> nowMs)
    : _storage(storage), _events(events), _nowMs(std::move(nowMs)) {}

bool ChatMethods::Knows(std::string_view method) {
    return std::find(Methods.begin(), Methods.end(), method) != Methods.end();
}

// The object check comes first because the helpers look members up by name. It also means that an
// unknown method with malformed arguments is reported as InvalidArguments.
Json ChatMethods::Call(std::string_view method, const Json& arguments, std::int64_t accountId) {
    if (!arguments.is_object()) BadArgument("The arguments must be a JSON object");
    if (method == "startNewPrivateChat") return StartNewPrivateChat(arguments, accountId);
    if (method == "getChatInfo") return GetChatInfo(arguments, accountId);
    if (method == "sendChatMessage") return SendChatMessage(arguments, accountId);
    if (method == "receiveChatMessages") return ReceiveChatMessages(arguments, accountId);
    throw MethodError(fmt::format("There is no method \"{}\"", method), "UnknownMethod");
}

// Looks in both directions: a block by either player is enough.
bool ChatMethods::BlockedPair(std::int64_t a, std::int64_t b) {
    return FriendRules::IsBlockedBy(_storage, a, b) || FriendRules::IsBlockedBy(_storage, b, a);
}

Json ChatMethods::StartNewPrivateChat(const Json& arguments, std::int64_t accountId) {
    const std::int64_t userId = RequiredInteger(arguments, "userId");
    if (userId == accountId) return Failed("You cannot chat with yourself");
    // The search for an existing chat and the creation of a new one share this scope. The early
    // returns leave it without a commit, having written nothing.
    std::unique_ptr<AtomicScope> scope = _storage.Begin();
    if (!_storage.LoadAccount(userId)) return Failed("There is no such player");
    if (BlockedPair(accountId, userId)) return Failed(CannotChat);
    std::optional<std::int64_t> chatId = _storage.FindPrivateChat(accountId, userId);
    // Asking again for the same player gives back the existing chat's id, so a client may repeat
    // the call; that path has nothing to commit.
    if (!chatId) {
        chatId = _storage.CreatePrivateChat(accountId, userId, _nowMs());
        if (!chatId) throw std::runtime_error("A private chat appeared while it was made");
        scope->Commit();
    }
    return Json::object({{"result", "success"}, {"id", *chatId}});
}

Json ChatMethods::GetChatInfo(const Json& arguments, std::int64_t accountId) {
    const std::int64_t chatId = RequiredInteger(arguments, "chatId");
    std::optional<StoredChat> chat = _storage.LoadChat(chatId);
    if (!chat || !IsParticipant(*chat, accountId)) return Failed(NoSuchChat);
    return Json::object({{"result", "success"}, {"type", chat->Type}, {"participantIds", chat->ParticipantIds}});
}

Json ChatMethods::SendChatMessage(const Json& arguments, std::int64_t accountId) {
    const std::int64_t chatId = RequiredInteger(arguments, "chatId");
    std::int64_t dateMs = RequiredDate(arguments);
    std::string payload = RequiredPayload(arguments);
    // One reading of the clock serves the date limit, the rate window, the stored sending time and
    // the event. With now at 4000, a dateMs of 5000 becomes 4000, while 3000 is kept.
    const std::int64_t now = _nowMs();
    // The sender's clock may run ahead; a message is never dated after the server took it.
    dateMs = std::min(dateMs, now);

    std::unique_ptr<AtomicScope> scope = _storage.Begin();
    std::optional<StoredChat> chat = _storage.LoadChat(chatId);
    if (!chat || !IsParticipant(*chat, accountId)) return Failed(NoSuchChat);
    std::vector<std::int64_t> recipients;
    // A block between the sender and one other participant refuses the whole message, before
    // anything is stored.
    for (const std::int64_t other : chat->ParticipantIds) {
        if (other == accountId) continue;
        if (BlockedPair(accountId, other)) return Failed(CannotChat);
        recipients.push_back(other);
    }
    // Counts the sender's messages over all chats, since no chat id is passed. This message is not
    // yet included, hence >=: with a limit of 10, the tenth passes at a count of 9 and the
    // eleventh is refused at 10.
    if (_storage.CountChatMessagesSentSince(accountId, now - RateWindowMs) >= MaximumMessagesPerWindow)
        throw MethodError(fmt::format("Too many messages: at most {} in {} seconds, send it again a little later",
                                      MaximumMessagesPerWindow, RateWindowMs / 1000),
                          "RateLimited");
    // The leading 0 stands in the id's place; the real id is what the call returns. The sender's
    // date comes before the server's, and as both are 64-bit integers, swapping them would still
    // compile.
    const std::int64_t id = _storage.AddChatMessage({0, chatId, accountId, dateMs, now, std::move(payload)});
    // Committed before the event goes out, so a recipient who fetches at once finds the message.
    scope->Commit();

    // Without a sink the message is stored all the same and can be fetched through
    // receiveChatMessages.
    if (_events) {
        // Only the ids: the recipient fetches the message itself.
        const Json event = Json::object({{"channel", "Chat"},
                                         {"name", "NewMessage"},
                                         {"dateUtc", GameRules::FormatDate(now, true)},
                                         {"payload", Json::object({{"chatId", chatId}, {"id", id}})}});
        for (const std::int64_t other : recipients) _events->Publish(other, event);
    }
    return Json::object({{"result", "success"}, {"id", id}});
}

Json ChatMethods::ReceiveChatMessages(const Json& arguments, std::int64_t accountId) {
    const std::int64_t lastMessageId = RequiredInteger(arguments, "lastMessageId");
    Json messages = Json::array();
    // The cap bounds one answer, so a client that is far behind has to call again with a later
    // lastMessageId.
    for (const StoredChatMessage& m : _storage.ChatMessagesFor(accountId, lastMessageId, MaximumMessagesPerCall)) {
        // Parsed with exceptions off: a stored payload that is not valid JSON becomes an empty
        // object instead of failing the whole batch.
        Json payload = Json::parse(m.Payload, nullptr, false);
        if (payload.is_discarded()) payload = Json::object();
        messages.push_back(Json::object({{"id", m.Id},
                                         {"chatId", m.ChatId},
                                         {"fromUserId", m.SenderId},
                                         {"dateUtc", GameRules::FormatDate(m.DateMs, true)},
                                         {"sentDateUtc", GameRules::FormatDate(m.SentMs, true)},
                                         {"payload", std::move(payload)}}));
    }
    return messages;
}

}  // namespace server
