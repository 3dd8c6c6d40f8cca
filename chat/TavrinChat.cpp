#include "chat/TavrinChat.h"

#include "base/Exceptions.h"
#include "chat/TavrinChatManager.h"

TavrinChat::TavrinChat(TavrinChatManager& manager, std::int32_t id, std::int32_t userId)
    : _manager(&manager), _managerLife(manager.Liveness()), _id(id), _userId(userId) {}

std::vector<TavrinChatMessage> TavrinChat::Messages() const { return {}; }
void TavrinChat::AddMessage(TavrinChatMessage) {}
std::optional<TavrinChatMessage> TavrinChat::GetMessage(std::int32_t) const { return std::nullopt; }
base::Task<> TavrinChat::LoadMessages() { co_return; }
base::Task<TavrinChatMessage> TavrinChat::SendTextMessage(std::string) { co_return TavrinChatMessage{}; }
base::Task<TavrinChatMessage> TavrinChat::SendMessage(Json) { co_return TavrinChatMessage{}; }
base::Task<> TavrinChat::MarkAllAsRead() { co_return; }
void TavrinChat::Dispose() {}
