#pragma once
// A device for tests against the real lettrix-server: an application whose service client posts over
// the real HTTP client and whose login manager holds the framework's providers, wired to each other
// the way the game wires them (a 401 forgets the login; the event channel follows the login).

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinLoginManager.h"
#include "net/TavrinService.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/PreferencesStore.h"
#include "support/RealServerClient.h"

namespace realserver {

using Json = nlohmann::ordered_json;

struct QuietSceneManager : TavrinSceneManager {
    using TavrinSceneManager::TavrinSceneManager;
    base::Task<> LoadScenes() override { co_return; }
};

// The hooks the game gives its server client: they read the login manager when a call needs it.
inline TavrinServiceHooks LoginHooks(TavrinLoginManager*& login) {
    TavrinServiceHooks hooks;
    hooks.Unauthorized = [&login] {
        if (login) login->Logout();
    };
    hooks.IsLoggedIn = [&login] { return login && login->IsLoggedIn(); };
    hooks.UserId = [&login] { return login ? login->UserId() : std::nullopt; };
    return hooks;
}

// The application's server client.
struct ServerClient : TavrinManager {
    ServerClient(TavrinApplication& application, std::unique_ptr<TavrinTransport> transport, TavrinLoginManager*& login)
        : TavrinManager(application), server(std::move(transport), LoginHooks(login)) {}
    TavrinService server;
};

struct DeviceApplication : TavrinApplication {
    DeviceApplication(platform::PreferencesStore& preferences, std::unique_ptr<TavrinTransport> transport,
                      std::string deviceId)
        : TavrinApplication(preferences), _transport(std::move(transport)), _deviceId(std::move(deviceId)) {}
    ~DeviceApplication() override { login = nullptr; }

    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override { return std::make_unique<QuietSceneManager>(*this); }
    std::unique_ptr<TavrinManager> CreateService() override {
        auto client = std::make_unique<ServerClient>(*this, std::move(_transport), login);
        server = &client->server;
        return client;
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override {
        TavrinDeviceFacts facts;
        facts.Model = "Test phone";
        facts.Name = "Bench";
        facts.UniqueIdentifier = _deviceId;
        auto manager = std::make_unique<TavrinLoginManager>(*this, *server, facts);
        login = manager.get();
        return manager;
    }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }

    TavrinService* server = nullptr;
    TavrinLoginManager* login = nullptr;

private:
    std::unique_ptr<TavrinTransport> _transport;
    std::string _deviceId;
};

// A test fixture holding one device at a time; the device's account is its own unless the test
// gives another device the same id.
class DeviceTest : public ::testing::Test, protected HeadlessLoop {
protected:
    ~DeviceTest() override {
        // The device goes first; a few frames let its loops see it go.
        application.reset();
        RunFrames(3);
        TavrinLocalizer::Reset();
    }

    // Starts the device against `server`, identified as `deviceId` (a name of its own when empty).
    void StartDevice(const ServerProcess& server, std::string deviceId = {}) {
        deviceId = deviceId.empty() ? UniqueName("device") : deviceId;
        this->deviceId = deviceId;
        serviceUri = server.BaseUrl();
        application = std::make_unique<DeviceApplication>(preferences, http.Transport(serviceUri), deviceId);
        TavrinApplicationConfiguration configuration;
        configuration.LoginProviders = TavrinLoginManager::DefaultProviders(credentials, deviceId);
        application->Configure(std::move(configuration));
    }

    TavrinLoginManager& Login() { return *application->login; }
    TavrinService& Server() { return *application->server; }
    TavrinAccessTokenLoginProvider& Tokens() { return *Login().GetProvider<TavrinAccessTokenLoginProvider>("AccessToken"); }

    // Runs frames until `task` has ended (it fails the test when it does not) and answers its result.
    template <class T>
    T Await(base::Task<T>& task) {
        EXPECT_TRUE(RunFramesUntil(*this, http, [&task] { return task.IsCompleted(); })) << "the task did not end";
        if (!task.IsCompleted()) throw std::runtime_error("the task did not end");
        return task.Result();
    }
    bool LogIn(const std::string& provider, bool createAccount = false) {
        auto login = Login().Login(provider, createAccount, false, application->ExitToken());
        return Await(login);
    }
    // Calls `method` through the device's client, session kept.
    Json Call(const std::string& method, Json arguments = Json::object()) {
        auto call = Server().Call(method, std::move(arguments), TavrinCallOptions{}, application->ExitToken());
        return Await(call);
    }
    // The HTTP status a failed call answered; 0 when it did not fail with one.
    int StatusOf(const std::string& method) {
        try {
            Call(method);
        } catch (const TavrinHttpException& e) {
            return e.Status();
        }
        return 0;
    }
    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(*this, http, done); }

    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    RealServerHttp http{*this};
    std::string deviceId;
    std::string serviceUri;
    std::unique_ptr<DeviceApplication> application;
};

}  // namespace realserver
