#pragma once
// A chat store over real database files in a folder of the test's own, with the game's service
// client and login manager of a scripted application; the player stays logged out unless a test
// logs in, so the background loop leaves the server alone.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include "chat/TavrinChatManager.h"
#include "support/ScriptedFacadeApplication.h"
#include "support/TempFolder.h"

class ChatStoreTest : public TempFolderTest, protected HeadlessLoop {
protected:
    ChatStoreTest() : TempFolderTest("chat") {
        application.Configure({});
        application.LoginManager<scriptedfacade::SwitchableLogin>().SetLoggedIn(false);
        manager = MakeManager();
    }
    ~ChatStoreTest() override {
        manager.reset();
        TavrinLocalizer::Reset();
    }

    std::unique_ptr<TavrinChatManager> MakeManager() {
        return std::make_unique<TavrinChatManager>(application, application.Service<LettrixService>().Server(),
                                                   application.LoginManager<TavrinLoginManager>(), folder);
    }

    // Runs frames until `task` ends and answers its result (or rethrows its failure).
    template <class T>
    T Await(base::Task<T> task) {
        for (int frame = 0; frame < 200 && !task.IsCompleted(); ++frame) RunFrames(1);
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }

    // The database file of user `userId`.
    std::filesystem::path DatabaseFile(int userId) const { return folder / ("Chat" + std::to_string(userId) + ".db"); }

    // A second, plain connection to a user's database, for looking at it from outside the store.
    static SQLite::Database Open(const std::filesystem::path& file) {
        return SQLite::Database(file.string(), SQLite::OPEN_READWRITE);
    }

    platform::MemoryPreferences preferences;
    scriptedfacade::FacadeApplication application{preferences};
    std::unique_ptr<TavrinChatManager> manager;
};
