// Placeholder until the room operations land: every one fails as the server would when unreachable.
#include "game/LettrixService.h"

#include "frame/TavrinApplication.h"

namespace {
[[noreturn]] void NotYet(const char* what) { throw base::Exception(std::string("Not available yet: ") + what); }
}

base::Task<int> LettrixService::CreatePrivateGame(std::int32_t) { NotYet("createPrivateGame"); co_return 0; }
base::Task<int> LettrixService::CreateFriendGame() { NotYet("createPrivateGame"); co_return 0; }
base::Task<int> LettrixService::JoinPrivateGame(int, std::string) { NotYet("joinGame"); co_return 0; }
base::Task<int> LettrixService::CreateOrJoinPublicGame() { NotYet("searchPublicGame"); co_return 0; }
base::Task<LettrixService::Json> LettrixService::SearchAvailablePrivateGame() { co_return Json(); }
base::Task<bool> LettrixService::LeaveGame(int) { co_return false; }
base::Task<LettrixService::Json> LettrixService::OnlineUsers(std::vector<std::int32_t> userIds) {
    Json answer = Json::object();
    for (auto id : userIds) answer[std::to_string(id)] = false;
    co_return answer;
}
base::Task<std::shared_ptr<TavrinRemoteObject>> LettrixService::RemoteObject(std::string objectPath,
                                                                           base::CancellationToken cancellationToken) {
    co_return co_await Server().RemoteObject(std::move(objectPath), cancellationToken, Application().ExitToken());
}
