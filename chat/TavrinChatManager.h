#pragma once
// The chat store. Its database and synchronisation arrive with the chat work; until then it keeps
// only whose chats are current.

#include <optional>
#include <vector>

#include "base/Task.h"
#include "frame/TavrinManager.h"

// Keeps the player's chats and messages.
class TavrinChatManager : public TavrinManager {
public:
    explicit TavrinChatManager(TavrinApplication& application) : TavrinManager(application) {}

    // Makes `userId`'s chats the current ones (none: no user); ends when they are open.
    virtual base::Task<> SwitchUser(std::optional<int> userId) {
        _userId = userId;
        return base::CompletedTask();
    }
    // The user whose chats are current, or none.
    std::optional<int> CurrentUserId() const { return _userId; }
    // The friends whose chats hold unread messages (none until the store keeps messages).
    virtual base::Task<std::vector<int>> GetNewMessageFriendIds() { co_return std::vector<int>{}; }

private:
    std::optional<int> _userId;
};
