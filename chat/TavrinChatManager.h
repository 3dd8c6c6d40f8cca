#pragma once
// The chat store: the user's chats and messages in a database of their own, mirrored with the game
// server by a background loop. Screens read and write the store only; the loop uploads new chats and
// messages, fetches new messages when the server announces them and resolves chats known only by
// their server id. Everything runs on the main thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "chat/TavrinChat.h"
#include "chat/TavrinChatMessage.h"
#include "chat/TavrinChatStatus.h"
#include "frame/TavrinManager.h"
#include "net/TavrinEvent.h"

class SqlUtils;
class TavrinLoginManager;
class TavrinService;

// Keeps the player's chats and messages.
class TavrinChatManager : public TavrinManager, public TavrinEventListener {
public:
    using Json = nlohmann::ordered_json;

    // A store over the game's service client, login manager and data folder (none: databases in
    // memory). Throws base::InvalidOperationException when the application has no game service.
    explicit TavrinChatManager(TavrinApplication& application);
    // A store calling `server`, following `login`, keeping "Chat<id>.db" files in `dataFolder`
    // (none: in memory). Starts the background loop when a scheduler is current.
    TavrinChatManager(TavrinApplication& application, TavrinService& server, TavrinLoginManager& login,
                      std::optional<std::filesystem::path> dataFolder);
    ~TavrinChatManager() override;

    // Makes `userId`'s chats the current ones, building or upgrading their database first (none: no
    // user). Throws base::ArgumentException "Invalid userId" for a negative id.
    virtual base::Task<> SwitchUser(std::optional<int> userId);
    // The user whose chats are current, or none.
    std::optional<int> CurrentUserId() const { return _userId >= 0 ? std::optional<int>(_userId) : std::nullopt; }
    // The one object for local chat `chatId`; fails with base::InvalidOperationException
    // "Chat {id} not found" when there is no such chat.
    base::Task<std::shared_ptr<TavrinChat>> GetChat(std::int32_t chatId);
    // The one private chat with `participantId`, made (for upload) or repaired as needed.
    base::Task<std::shared_ptr<TavrinChat>> StartOrGetPrivateChat(std::int32_t participantId);
    // The participants of chats that hold unread messages; none without a current user.
    virtual base::Task<std::vector<int>> GetNewMessageFriendIds();
    // Asks the loop to fetch new messages.
    void CheckNewMessages() { _checkNewMessages = true; }
    // Asks the loop to upload new chats and messages and resolve unknown chats.
    void SyncDatabase() { _syncDatabase = true; }
    // Whether a fetch of new messages is due.
    bool IsCheckNewMessagesRequested() const { return _checkNewMessages; }
    // Whether an upload pass is due.
    bool IsSyncDatabaseRequested() const { return _syncDatabase; }
    // Developer aid: replaces the chats with `participantId` by one generated chat of `length` messages.
    base::Task<> BuildDemoChat(std::int32_t participantId, int length);
    // A "Chat"/"NewMessage" event for the current user asks for a fetch; others are ignored.
    base::Task<> EventReceived(const TavrinEvent& event) override;

    // The database file of `userId`, or none when the store keeps its databases in memory.
    std::optional<std::filesystem::path> DatabasePath(int userId) const;
    // The number of messages a chat's view holds.
    int MaximumMessageCount() const;
    // Expires with the manager: its loop and operations end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

    // One cycle of the background loop (what the loop runs each frame).
    base::Task<> RunSyncCycle();

private:
    friend class TavrinChat;

    // The current user's database; throws base::InvalidOperationException without a user.
    SqlUtils& Database();
    // The database of `userId` (switched in before).
    SqlUtils& DatabaseOf(int userId);
    base::Task<> SyncWithServer();
    base::Task<> SyncChatsWithServer(int userId);
    base::Task<> SyncMessagesWithServer(int userId);
    base::Task<> FetchNewMessages(int userId);
    // Stores one message of a "receiveChatMessages" reply; answers its server id, none when malformed.
    std::optional<std::int64_t> StoreReceivedMessage(int userId, const Json& item);
    base::Task<Json> CallServer(std::string method, Json arguments);
    void BuildDatabase(SqlUtils& database);
    void OpenDatabase(int userId);
    bool ReloadChatFromDatabase(TavrinChat& chat);
    bool ReloadMessageFromDatabase(TavrinChat& chat, std::int32_t messageId);
    void ReloadLoadedChats(int userId, const std::vector<std::int32_t>& chatIds);
    void Unload(const TavrinChat& chat);
    // The loaded object of `chatId` while `userId` is current, else null.
    std::shared_ptr<TavrinChat> LoadedChat(int userId, std::int32_t chatId) const;
    std::shared_ptr<TavrinChat> MakeChat(std::int32_t chatId);
    bool IsExiting() const;
    // A stored message row (every column) as a message.
    static TavrinChatMessage MessageFromRow(const Json& row);

    TavrinService& _server;
    TavrinLoginManager& _login;
    std::optional<std::filesystem::path> _dataFolder;
    std::map<std::int32_t, std::shared_ptr<TavrinChat>> _chats;
    std::map<int, std::unique_ptr<SqlUtils>> _databases;
    int _userId = -1;
    bool _syncDatabase = true;
    bool _checkNewMessages = true;
    // Work a failed cycle left undone is asked for again once this time has come: a message written
    // while the server was away must still go when it is back.
    std::chrono::steady_clock::time_point _retryAt{};
    bool _retrySync = false;
    bool _retryFetch = false;
    bool _cycleRunning = false;
    base::Lifetime _life;
};
