#pragma once
// An application for screen tests with no server: every call fails as if the network were down,
// every login is refused, and failures nobody handled are recorded instead of shown.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "net/TavrinLoginManager.h"
#include "screens/LettrixApplication.h"

// Every server call fails as if the network were down; the option updates are dropped.
struct OfflineService : LettrixService {
    using LettrixService::LettrixService;
    base::Task<nlohmann::ordered_json> Call(std::string method, nlohmann::ordered_json, TavrinCallOptions,
                                            base::CancellationToken) override {
        throw TavrinServiceUnavailableException(method);
    }
    base::Task<> UpdateDeviceToken(std::string) override { co_return; }
    base::Task<> UpdateLanguage(std::string) override { co_return; }

    // Frames a purchase takes before it is made, as a round trip to the server would.
    int DelayFrames = 0;
    base::Task<bool> SpendGold(std::int32_t gold) override {
        for (int i = 0; i < DelayFrames; ++i) co_await base::NextFrame();
        co_return co_await LettrixService::SpendGold(gold);
    }
};

// Knows no provider and refuses every login.
struct RefusingLogin : TavrinLoginManager {
    using TavrinLoginManager::TavrinLoginManager;
    bool HasProvider(const std::string&) const override { return false; }
    base::Task<bool> Login(std::string, bool, bool, base::CancellationToken) override { co_return false; }
};

// Records the failures nobody handled instead of showing them (unless ShowsFailures is set).
struct OfflineApplication : LettrixApplication {
    using LettrixApplication::LettrixApplication;
    // The folder of the service's "Profile.json"; none keeps the profile in memory. Set before Configure.
    std::optional<std::filesystem::path> ProfileFolder;
    // Makes the service in place of the offline one when set (before Configure): a test's own double.
    std::function<std::unique_ptr<TavrinManager>(OfflineApplication&)> MakeService;
    std::unique_ptr<TavrinManager> CreateService() override {
        if (MakeService) return MakeService(*this);
        return std::make_unique<OfflineService>(*this, ProfileFolder, nullptr);
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override { return std::make_unique<RefusingLogin>(*this); }
    // Makes the chat store in place of the game's when set (before Configure).
    std::function<std::unique_ptr<TavrinManager>(OfflineApplication&)> MakeChatManager;
    std::unique_ptr<TavrinManager> CreateChatManager() override {
        if (MakeChatManager) return MakeChatManager(*this);
        return LettrixApplication::CreateChatManager();
    }
    void UnhandledException(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        }
        if (ShowsFailures) LettrixApplication::UnhandledException(failure);
    }
    std::vector<std::string> unhandled;
    // Failures also take the program's own path: the error log and the fatal-error scene.
    bool ShowsFailures = false;
};
