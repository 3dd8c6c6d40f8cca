#pragma once
// The player's server session: proves an identity from one of the configuration's login providers
// ("login"), remembers the account the server answered with, logs in again when the server drops
// the session, and links further identities to the account.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "frame/TavrinManager.h"
#include "platform/DeviceInfo.h"

class TavrinLoginProvider;
class TavrinService;
namespace platform {
class CredentialStore;
}

// What the device description sent with every login says about the device.
struct TavrinDeviceFacts {
    std::string Model;
    std::string Name;
    std::string UniqueIdentifier;  // the same value the device-id provider sends
    int SystemMemoryMegabytes = 0;
    int GraphicsMemoryMegabytes = 0;
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    platform::SafeArea SafeArea;
    std::vector<platform::SafeArea> Cutouts;

    // The facts `device` reports now.
    static TavrinDeviceFacts Of(const platform::DeviceInfo& device);
};

// Logs the player in and links accounts; one per application. Everything runs on the main thread.
class TavrinLoginManager : public TavrinManager {
public:
    using Json = nlohmann::ordered_json;

    // A manager without a server client: every login and link fails as unavailable.
    explicit TavrinLoginManager(TavrinApplication& application);
    // A manager calling `server` (which must outlive it), describing the device by `device`.
    TavrinLoginManager(TavrinApplication& application, TavrinService& server, TavrinDeviceFacts device);
    ~TavrinLoginManager() override;

    // The framework's providers, one of each: simple, e-mail, installation id, access token and
    // device id, the stored ones kept in `credentials` (which must outlive them).
    static std::vector<std::shared_ptr<TavrinLoginProvider>> DefaultProviders(platform::CredentialStore& credentials,
                                                                              std::string deviceUniqueId);
    // The device description: model, name, uniqueIdentifier, memory, os, screen, in this order.
    static Json BuildDeviceInfo(const TavrinDeviceFacts& device);

    // Whether a login succeeded and the session has not been dropped since.
    virtual bool IsLoggedIn() const { return _loggedIn; }
    // The account id while logged in, else none.
    virtual std::optional<int> UserId() const { return _loggedIn ? std::optional<int>(_userId) : std::nullopt; }
    // The display name of the last login while logged in, else none.
    std::optional<std::string> DisplayName() const { return WhileLoggedIn(_displayName); }
    // The region of the last login while logged in, else none.
    std::optional<std::string> Region() const { return WhileLoggedIn(_region); }
    // The access token of the last login while logged in, else none.
    virtual std::optional<std::string> AccessToken() const { return WhileLoggedIn(_accessToken); }
    // Reason text of the last refused login or link; cleared when one starts.
    const std::string& ErrorMessage() const { return _errorMessage; }
    // The description sent with every login.
    const Json& DeviceInfo() const { return _deviceInfo; }

    // The first configured provider whose name equals `name` ignoring case, or null.
    TavrinLoginProvider* GetProvider(std::string_view name) const;
    // The same, when it is a `P`; else null.
    template <class P>
    P* GetProvider(std::string_view name) const {
        return dynamic_cast<P*>(GetProvider(name));
    }
    // Whether GetProvider finds `name`.
    virtual bool HasProvider(const std::string& name) const { return GetProvider(name) != nullptr; }

    // Proves the identity of provider `providerName` in a new session: true once logged in (at once,
    // without a request, when already so), false when the server refuses (the reason kept).
    // Fails with "Invalid login provider" for an unknown name, with the provider's failure, and
    // with the server client's failures.
    virtual base::Task<bool> Login(std::string providerName, bool createAccount, bool sceneSafe,
                                   base::CancellationToken cancellationToken);
    // Only forgets the login; nothing is sent.
    virtual void Logout() { _loggedIn = false; }
    // Starts logging in again with `providerName` whenever the session drops, every 5 s until it
    // succeeds, until the application exits; later calls do nothing.
    virtual void KeepLoggedIn(std::string providerName);
    // Whether the keep-logged-in loop has been started.
    bool IsKeepingLoggedIn() const { return _keepLoggedInTask.IsValid(); }

    // Links the identity of `providerName` to the logged-in account: true when linked, false when the
    // server refuses (the reason kept and logged). Fails with an error without message while
    // logged out and with "Invalid login provider" for an unknown name.
    virtual base::Task<bool> LinkAccount(std::string providerName, bool sceneSafe,
                                         base::CancellationToken cancellationToken);
    // The access token of the account the identity of `providerName` already belongs to, or none.
    // The same preconditions as LinkAccount.
    virtual base::Task<std::optional<std::string>> LinkedAccountAccessToken(std::string providerName, bool sceneSafe,
                                                                            base::CancellationToken cancellationToken);

    // Expires with the manager: its logins still waiting end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

protected:
    std::string _errorMessage;
    bool _loggedIn = false;
    std::string _accessToken;
    std::string _region;
    int _userId = 0;
    std::string _displayName;
    Json _deviceInfo;
    base::Task<> _keepLoggedInTask;

private:
    std::optional<std::string> WhileLoggedIn(const std::string& value) const {
        return _loggedIn ? std::optional<std::string>(value) : std::nullopt;
    }
    // The provider for a link: fails while logged out or for an unknown name (logged).
    TavrinLoginProvider& LinkProvider(const std::string& providerName);
    // Sends `method` with the identity of provider `providerName`, keeping the session (the two link
    // calls); fails as LinkProvider does before anything is sent.
    base::Task<nlohmann::ordered_json> CallWithIdentity(std::string method, std::string providerName, bool sceneSafe,
                                                        base::CancellationToken cancellationToken);
    // The server client; fails as unavailable for `method` when there is none.
    TavrinService& Server(const std::string& method) const;
    base::Task<> KeepLoggedInLoop(std::string providerName);
    base::Task<> PauseBeforeRetry();

    TavrinService* _server = nullptr;
    base::Lifetime _life;
};
