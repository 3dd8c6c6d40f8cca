#pragma once
// One chat of the store: its fields and the messages read so far.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "chat/TavrinChatMessage.h"
#include "chat/TavrinChatStatus.h"

class TavrinChatManager;

// A chat as the manager hands it out: one object per local id, shared by every screen. Its
// operations fail with base::InvalidOperationException once the manager has gone.
class TavrinChat {
public:
    using Json = nlohmann::ordered_json;

    // A chat of `manager` with local id `id`, owned by local user `userId`.
    TavrinChat(TavrinChatManager& manager, std::int32_t id, std::int32_t userId);
    TavrinChat(const TavrinChat&) = delete;
    TavrinChat& operator=(const TavrinChat&) = delete;

    // Local id.
    std::int32_t Id() const { return _id; }
    // The local user the chat belongs to.
    std::int32_t UserId() const { return _userId; }
    // The server's id; none until the server made the chat.
    std::optional<std::int64_t> ServerId() const { return _serverId; }
    // The other user of a private chat.
    std::optional<std::int32_t> ParticipantId() const { return _participantId; }
    // Where the chat stands with the server.
    TavrinChatStatus Status() const { return _status; }
    // "private", "unknown" or a type the server reported.
    const std::string& Type() const { return _type; }

    // The last MaximumChatMessageCount messages by local id, oldest first.
    std::vector<TavrinChatMessage> Messages() const;
    // Puts `message` in (replacing one with its id); throws base::ArgumentException without an id.
    void AddMessage(TavrinChatMessage message);
    // The message with local id `id`, or none.
    std::optional<TavrinChatMessage> GetMessage(std::int32_t id) const;
    // Reads every stored message of the chat into it.
    base::Task<> LoadMessages();
    // Stores the text message {"text": text} for upload and answers it (status New).
    base::Task<TavrinChatMessage> SendTextMessage(std::string text);
    // Stores a message with `payload` for upload and answers it (status New); throws
    // base::ArgumentException when its JSON text is longer than the store keeps.
    base::Task<TavrinChatMessage> SendMessage(Json payload);
    // Marks every stored unread message of the chat read; objects in memory keep their values.
    base::Task<> MarkAllAsRead();
    // Removes the chat from the manager's loaded chats.
    void Dispose();

private:
    friend class TavrinChatManager;

    TavrinChatManager& Manager() const;

    TavrinChatManager* _manager;
    std::weak_ptr<char> _managerLife;
    std::int32_t _id;
    std::int32_t _userId;
    int _maximumCount;
    std::optional<std::int64_t> _serverId;
    std::optional<std::int32_t> _participantId;
    TavrinChatStatus _status = TavrinChatStatus::New;
    std::string _type;
    std::map<std::int32_t, TavrinChatMessage> _messages;
    mutable std::optional<std::vector<TavrinChatMessage>> _view;
};
