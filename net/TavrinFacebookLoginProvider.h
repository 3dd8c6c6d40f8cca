#pragma once
// Login with a Facebook account. The game supplies the SDK's set-up and sign-in.

#include <chrono>
#include <string>
#include <vector>

#include "net/TavrinLoginProvider.h"

// What a Facebook sign-in answers, as the login sends it.
struct TavrinFacebookSignInResult {
    std::string UserId;
    std::string TokenString;
    std::vector<std::string> Permissions;
    std::chrono::system_clock::time_point ExpirationTime;
};

// "Facebook": {"provider":"facebook","userId","tokenString","permissions","expirationTime"} from the
// sign-in, the time as UTC ISO 8601 ("2031-05-04T03:02:01Z"). The SDK is set up once per run, for
// all Facebook providers.
class TavrinFacebookLoginProvider : public TavrinLoginProvider {
public:
    std::string Name() const override { return "Facebook"; }
    bool ExecuteInEditor() const override { return false; }

    // Sets the SDK up; runs once per run before the first sign-in.
    virtual base::Task<> InitializeSDK() = 0;
    // Runs the interactive sign-in; fails with the SDK's reason.
    virtual base::Task<TavrinFacebookSignInResult> SignIn() = 0;

    // Whether some Facebook provider has set the SDK up in this run.
    static bool IsSDKInitialized() { return _sdkInitialized; }
    // Forgets the set-up, as at the start of a run (tests that start several runs in one process).
    static void ForgetSDKInitialization() { _sdkInitialized = false; }

protected:
    // Sets the SDK up when no Facebook provider has yet, then signs in; a failure propagates.
    base::Task<Json> GetIdentity() override;

private:
    static inline bool _sdkInitialized = false;
};
