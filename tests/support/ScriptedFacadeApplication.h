#pragma once
// An application whose game service facade posts through a scripted transport, with a login
// manager a test switches between logged in and out; scenes are never loaded.

#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "frame/TavrinApplication.h"
#include "game/LettrixService.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinLoginManager.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"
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

// A fixture with that application configured and logged in.
class FacadeTest : public ::testing::Test, protected HeadlessLoop {
protected:
    FacadeTest() {
        application.Configure({});
        application.LoginManager<SwitchableLogin>().SetLoggedIn(true);
    }
    ~FacadeTest() override { TavrinLocalizer::Reset(); }

    LettrixService& Service() { return application.Service<LettrixService>(); }
    ScriptedTransport& Transport() { return *application.transport; }
    void SetLoggedIn(bool loggedIn) { application.LoginManager<SwitchableLogin>().SetLoggedIn(loggedIn); }

    // Runs frames until `task` ends and answers its result (or rethrows its failure).
    template <class T>
    T Await(base::Task<T> task) {
        for (int frame = 0; frame < 200 && !task.IsCompleted(); ++frame) RunFrames(1);
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }

    platform::MemoryPreferences preferences;
    FacadeApplication application{preferences};
};

}  // namespace scriptedfacade
