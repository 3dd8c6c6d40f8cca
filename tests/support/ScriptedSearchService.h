#pragma once
// The offline service with player searches that answer what a test sets, counting the calls, and a
// chat store whose unread chats a test sets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chat/TavrinChatManager.h"
#include "support/OfflineApplication.h"

struct ScriptedSearchService : OfflineService {
    using OfflineService::OfflineService;
    using Json = nlohmann::ordered_json;

    // What the name search answers (an array), and the public-id search (null: nobody).
    Json NameAnswer = Json::array();
    Json IdAnswer;
    // The names and ids asked for, in order.
    std::vector<std::string> NamesAsked;
    std::vector<std::int32_t> IdsAsked;

    base::Task<Json> SearchByName(std::string displayName) override {
        NamesAsked.push_back(std::move(displayName));
        co_return NameAnswer;
    }
    base::Task<Json> SearchByTavrinId(std::int32_t tavrinId) override {
        IdsAsked.push_back(tavrinId);
        co_return IdAnswer;
    }
};

struct ScriptedChatManager : TavrinChatManager {
    using TavrinChatManager::TavrinChatManager;
    // The participants of chats with unread messages.
    std::vector<int> Unread;
    base::Task<std::vector<int>> GetNewMessageFriendIds() override { co_return Unread; }
};

// Makes `app` use the scripted service and chat store.
inline void UseScriptedSearch(OfflineApplication& app) {
    app.MakeService = [](OfflineApplication& a) {
        return std::make_unique<ScriptedSearchService>(a, a.ProfileFolder, nullptr);
    };
    app.MakeChatManager = [](OfflineApplication& a) { return std::make_unique<ScriptedChatManager>(a); };
}
