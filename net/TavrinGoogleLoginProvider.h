#pragma once
// Login with a Google account. The game supplies the SDK's set-up and sign-in.

#include <string>

#include "net/TavrinLoginProvider.h"

// What a Google sign-in answers, as the login sends it.
struct TavrinGoogleSignInResult {
    std::string AuthCode;
    std::string Email;
    std::string IdToken;
    std::string DisplayName;
    std::string GivenName;
    std::string ImageUrl;  // an address, sent as its text
    std::string UserId;
    std::string FamilyName;
};

// "Google": {"provider":"google","authCode","email","idToken","displayName","givenName","imageUrl",
// "userId","familyName"} from the sign-in. The SDK is set up once per run, for all Google providers.
class TavrinGoogleLoginProvider : public TavrinLoginProvider {
public:
    std::string Name() const override { return "Google"; }
    bool ExecuteInEditor() const override { return false; }

    // Sets the sign-in SDK up; runs once per run before the first sign-in.
    virtual base::Task<> InitializeSDK() = 0;
    // Runs the interactive sign-in; fails with the SDK's reason.
    virtual base::Task<TavrinGoogleSignInResult> SignIn() = 0;

    // Whether some Google provider has set the SDK up in this run.
    static bool IsSDKInitialized() { return _sdkInitialized; }
    // Forgets the set-up, as at the start of a run (tests that start several runs in one process).
    static void ForgetSDKInitialization() { _sdkInitialized = false; }

protected:
    // Sets the SDK up when no Google provider has yet, then signs in; a failure propagates.
    base::Task<Json> GetIdentity() override;

private:
    static inline bool _sdkInitialized = false;
};
