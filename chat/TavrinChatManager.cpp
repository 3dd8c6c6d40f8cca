#include "chat/TavrinChatManager.h"

#include "base/Exceptions.h"
#include "chat/SqlUtils.h"
#include "frame/TavrinApplication.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "net/TavrinService.h"

namespace {

LettrixService& GameService(TavrinApplication& application) {
    auto* service = dynamic_cast<LettrixService*>(&application.Service<TavrinManager>());
    if (!service) throw base::InvalidOperationException("The chat store needs the game's service");
    return *service;
}

std::optional<std::filesystem::path> DataFolderOf(const LettrixService& service) {
    if (const auto& profile = service.ProfileFilename()) return profile->parent_path();
    return std::nullopt;
}

}  // namespace

TavrinChatManager::TavrinChatManager(TavrinApplication& application)
    : TavrinChatManager(application, GameService(application).Server(), application.LoginManager<TavrinLoginManager>(),
                        DataFolderOf(GameService(application))) {}

TavrinChatManager::TavrinChatManager(TavrinApplication& application, TavrinService& server, TavrinLoginManager& login,
                                     std::optional<std::filesystem::path> dataFolder)
    : TavrinManager(application), TavrinEventListener(server), _server(server), _login(login), _dataFolder(std::move(dataFolder)) {}

TavrinChatManager::~TavrinChatManager() = default;

base::Task<> TavrinChatManager::SwitchUser(std::optional<int> userId) {
    _userId = userId.value_or(-1);
    _chats.clear();
    co_return;
}

base::Task<std::shared_ptr<TavrinChat>> TavrinChatManager::GetChat(std::int32_t) {
    throw base::NotSupportedException("not yet");
}
base::Task<std::shared_ptr<TavrinChat>> TavrinChatManager::StartOrGetPrivateChat(std::int32_t) {
    throw base::NotSupportedException("not yet");
}
base::Task<std::vector<int>> TavrinChatManager::GetNewMessageFriendIds() { co_return std::vector<int>{}; }
base::Task<> TavrinChatManager::BuildDemoChat(std::int32_t, int) { co_return; }
base::Task<> TavrinChatManager::EventReceived(const TavrinEvent&) { co_return; }
std::optional<std::filesystem::path> TavrinChatManager::DatabasePath(int) const { return std::nullopt; }
int TavrinChatManager::MaximumMessageCount() const { return Application().Configuration().MaximumChatMessageCount; }
base::Task<> TavrinChatManager::RunSyncCycle() { co_return; }
