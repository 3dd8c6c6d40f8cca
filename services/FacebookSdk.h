#pragma once
// The Facebook SDK as the game uses it: initialisation, login with read permissions and the
// app-request dialog that invites friends. The desktop build answers every login and dialog with
// "not available on this platform"; tests script the answers (scripted/).

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"

namespace engine {

// The access token a successful login carries.
struct FacebookAccessToken {
    std::string UserId;
    std::string TokenString;
    std::vector<std::string> Permissions;
    std::chrono::system_clock::time_point ExpirationTime;
    bool operator==(const FacebookAccessToken&) const = default;
};

// How a login ended: an error text, or a cancellation (no token), or a token.
struct FacebookLoginResult {
    std::string Error;    // non-empty when the SDK reported an error
    bool Cancelled = false;  // the player cancelled; no token
    std::optional<FacebookAccessToken> AccessToken;  // present after a successful login
};

// The app-request dialog's settings; empty members are left to the SDK.
struct FacebookAppRequest {
    std::string Message;
    std::vector<std::string> To;
    std::vector<std::string> Filters;
    std::vector<std::string> ExcludeIds;
    std::optional<int> MaxRecipients;
    std::string Data;
    std::string Title;
    bool operator==(const FacebookAppRequest&) const = default;
};

// The Facebook SDK. Results resume on the main thread.
class FacebookSdk {
public:
    virtual ~FacebookSdk() = default;
    // Whether the SDK has been initialised.
    virtual bool IsInitialized() const = 0;
    // Initialises the SDK; completes when its initialisation callback has fired (check
    // IsInitialized afterwards: initialising can fail without an error).
    virtual base::Task<void> Initialize() = 0;
    // Logs in asking for the read `permissions`.
    virtual base::Task<FacebookLoginResult> LogInWithReadPermissions(std::vector<std::string> permissions) = 0;
    // Opens the app-request dialog; answers the dialog's result dictionary as a JSON object: "to"
    // (the invited ids, comma-separated; empty when none was chosen) and "request" after sending,
    // "cancelled" after a cancel, "error" after a failure.
    virtual base::Task<nlohmann::ordered_json> AppRequest(FacebookAppRequest request) = 0;
};

// The desktop build. Initialize succeeds (there is nothing to start), LogInWithReadPermissions
// answers the error "not available on this platform" and AppRequest answers
// {"error": "not available on this platform"}, without "to".
class DesktopFacebookSdk final : public FacebookSdk {
public:
    bool IsInitialized() const override { return _initialized; }
    base::Task<void> Initialize() override;
    base::Task<FacebookLoginResult> LogInWithReadPermissions(std::vector<std::string> permissions) override;
    base::Task<nlohmann::ordered_json> AppRequest(FacebookAppRequest request) override;

private:
    bool _initialized = false;
};

}  // namespace engine
