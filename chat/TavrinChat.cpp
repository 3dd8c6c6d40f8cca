/*
 * Holds one chat's messages in a map ordered by local id and stores new ones in the owning user's
 * database, reached through the manager. Loading and adding both fill the map and drop the cached
 * list from which the newest messages are shown. The manager is not owned, so a liveness token is
 * checked before it is used.
 */
#include "chat/TavrinChat.h"

#include <fmt/format.h>

#include "base/Exceptions.h"
#include "chat/SqlUtils.h"
#include "chat/TavrinChatManager.h"

namespace {

// The most characters of JSON text a stored payload may hold.
constexpr std::size_t MaximumPayloadLength = 2000;

// Characters (code points) of UTF-8 text.
std::size_t CharacterCount(const std::string& text) {
    // Counts the bytes that start a character; UTF-8 continuation bytes have the top bits 10. "é"
    // takes two bytes but counts once.
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// The weak token tells whether the manager still exists, which the plain pointer cannot. The
// message limit is copied once and stays fixed for this object.
TavrinChat::TavrinChat(TavrinChatManager& manager, std::int32_t id, std::int32_t userId)
    : _manager(&manager), _managerLife(manager.Liveness()), _id(id), _userId(userId),
      _maximumCount(manager.MaximumMessageCount()) {}

TavrinChatManager& TavrinChat::Manager() const {
    if (_managerLife.expired()) throw base::InvalidOperationException("The chat store has gone");
    return *_manager;
}

std::vector<TavrinChatMessage> TavrinChat::Messages() const {
    if (!_view) {
        std::vector<TavrinChatMessage> view;
        const std::size_t count = static_cast<std::size_t>(std::max(0, _maximumCount));
        // With 120 messages and a limit of 50, the first 70, those with the lowest ids, are
        // skipped. A negative limit counts as 0 and gives an empty list.
        const std::size_t skipped = _messages.size() > count ? _messages.size() - count : 0;
        view.reserve(_messages.size() - skipped);
        std::size_t index = 0;
        for (const auto& [id, message] : _messages)
            if (index++ >= skipped) view.push_back(message);
        _view = std::move(view);
    }
    return *_view;
}

void TavrinChat::AddMessage(TavrinChatMessage message) {
    if (!message.Id) throw base::ArgumentException("A chat message without a local id cannot be added");
    // Copied out first because the message is moved from in the next statement.
    const std::int32_t id = *message.Id;
    _messages.insert_or_assign(id, std::move(message));
    _view.reset();
}

std::optional<TavrinChatMessage> TavrinChat::GetMessage(std::int32_t id) const {
    const auto found = _messages.find(id);
    if (found == _messages.end()) return std::nullopt;
    return found->second;
}

base::Task<> TavrinChat::LoadMessages() {
    TavrinChatManager& manager = Manager();
    const nlohmann::ordered_json rows = manager.DatabaseOf(_userId).ExecuteJson(
        "SELECT id, serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status, readDateUtc "
        "FROM message WHERE chatId = ? ORDER BY id",
        {_id});
    // A stored row replaces the message in memory with the same id; other messages in memory stay.
    for (const auto& row : rows) {
        TavrinChatMessage message = TavrinChatManager::MessageFromRow(row);
        if (message.Id) _messages.insert_or_assign(*message.Id, std::move(message));
    }
    _view.reset();
    co_return;
}

base::Task<TavrinChatMessage> TavrinChat::SendTextMessage(std::string text) {
    Json payload = Json::object();
    payload["text"] = std::move(text);
    TavrinChatMessage message = co_await SendMessage(std::move(payload));
    co_return message;
}

base::Task<TavrinChatMessage> TavrinChat::SendMessage(Json payload) {
    TavrinChatManager& manager = Manager();
    std::string text;
    try {
        // Dumped before anything is stored, as this is where invalid UTF-8 shows up.
        text = payload.dump();
    } catch (const nlohmann::json::exception&) {
        throw base::ArgumentException("A chat message must be valid UTF-8 text");
    }
    // The limit covers the whole JSON text: {"text":"hi"} counts 13, so a plain text message has
    // 1989 characters left, fewer if some need escaping.
    if (CharacterCount(text) > MaximumPayloadLength)
        throw base::ArgumentException(fmt::format("A chat message may hold at most {0} characters", MaximumPayloadLength));

    TavrinChatMessage message;
    message.FromUserId = _userId;
    message.ChatId = _id;
    // Stored times have no fractions, so cutting to seconds keeps this object equal to its row
    // when read back.
    message.DateUtc = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // One's own messages count as read.
    message.ReadDateUtc = message.DateUtc;
    message.Payload = std::move(payload);
    message.Status = TavrinChatStatus::New;
    // The insert comes before AddMessage because it supplies the local id; if it throws, the chat
    // in memory is unchanged.
    message.Id = manager.DatabaseOf(_userId).ExecuteInsert(
        "INSERT INTO message (serverId, fromUserId, chatId, dateUtc, sentDateUtc, payload, status, readDateUtc) "
        "VALUES (NULL, ?, ?, ?, NULL, ?, ?, ?)",
        {message.FromUserId, message.ChatId, message.DateUtc, std::move(text),
         std::string(1, TavrinChatStatusExtensions::ToDbValue(message.Status)), *message.ReadDateUtc});
    manager.SyncDatabase();
    AddMessage(message);
    co_return message;
}

base::Task<> TavrinChat::MarkAllAsRead() {
    TavrinChatManager& manager = Manager();
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    // Only rows without a read time are touched, so earlier read times survive.
    manager.DatabaseOf(_userId).ExecuteNonQuery("UPDATE message SET readDateUtc = ? WHERE chatId = ? AND readDateUtc IS NULL",
                                                {now, _id});
    co_return;
}

void TavrinChat::Dispose() {
    // Does nothing once the manager has gone, where the other operations throw, so a late call
    // during shutdown does no harm.
    if (!_managerLife.expired()) _manager->Unload(*this);
}
