#pragma once
// An application whose game service facade posts through a scripted transport, with a login
// manager a test switches between logged in and out; scenes are never loaded.

#include <memory>
#include <optional>

#include "frame/TavrinApplication.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "support/ScriptedTransport.h"

namespace scriptedfacade {

struct QuietSceneManager : TavrinSceneManager {
    using TavrinSceneManager::TavrinSceneManager;
    base::Task<> LoadScenes() override { co_return; }
};

struct SwitchableLogin : TavrinLoginManager {
    using TavrinLoginManager::TavrinLoginManager;
    void SetLoggedIn(bool loggedIn) { _loggedIn = loggedIn; }
};

struct FacadeApplication : TavrinApplication {
    using TavrinApplication::TavrinApplication;
    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override { return std::make_unique<QuietSceneManager>(*this); }
    std::unique_ptr<TavrinManager> CreateService() override {
        auto owned = std::make_unique<ScriptedTransport>();
        transport = owned.get();
        return std::make_unique<LettrixService>(*this, std::nullopt, std::move(owned));
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override { return std::make_unique<SwitchableLogin>(*this); }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }
    ScriptedTransport* transport = nullptr;
};

}  // namespace scriptedfacade
