#pragma once
// Login and account linking. The start-up flow drives the operations below; until the server
// client exists every login and link is refused with a reason, so the game runs on the local
// profile. Subclasses (and the network layer) supply the real exchanges.

#include <optional>
#include <string>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "frame/TavrinManager.h"

// Logs the player in and links accounts.
class TavrinLoginManager : public TavrinManager {
public:
    explicit TavrinLoginManager(TavrinApplication& application) : TavrinManager(application) {}

    // Whether a login succeeded and the session has not been dropped since.
    virtual bool IsLoggedIn() const { return _loggedIn; }
    // The account id while logged in, else none.
    virtual std::optional<int> UserId() const { return _loggedIn ? std::optional<int>(_userId) : std::nullopt; }
    // The access token of the last login while logged in, else none.
    virtual std::optional<std::string> AccessToken() const {
        return _loggedIn ? std::optional<std::string>(_accessToken) : std::nullopt;
    }
    // Reason text of the last refused login or link.
    const std::string& ErrorMessage() const { return _errorMessage; }

    // Whether the configuration has a provider named `name` (ignoring case).
    virtual bool HasProvider(const std::string& name) const;
    // Proves the identity of provider `providerName` to the server; true when logged in.
    virtual base::Task<bool> Login(std::string providerName, bool createAccount, bool sceneSafe,
                                   base::CancellationToken cancellationToken);
    // Links the identity of provider `providerName` to the logged-in account; true when linked.
    virtual base::Task<bool> LinkAccount(std::string providerName, bool sceneSafe,
                                         base::CancellationToken cancellationToken);
    // Starts keeping the session alive with `providerName`; later calls do nothing.
    virtual void KeepLoggedIn(std::string providerName);
    // Only clears the logged-in flag.
    virtual void Logout() { _loggedIn = false; }

    // Whether the access-token provider holds a stored, non-blank token.
    virtual bool HasStoredAccessToken() const { return false; }
    // Stores `accessToken` with the access-token provider.
    virtual void StoreAccessToken(const std::string& accessToken);
    // The device's unique identifier as the device-id provider sends it.
    virtual std::string DeviceUniqueId() const { return {}; }

protected:
    std::string _errorMessage;
    bool _loggedIn = false;
    std::string _accessToken;
    int _userId = 0;
    bool _keepingLoggedIn = false;
};
