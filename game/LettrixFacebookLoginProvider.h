#pragma once
// The game's Facebook login: the frame's Facebook provider over the platform's Facebook SDK.

#include "net/TavrinFacebookLoginProvider.h"

namespace engine {
class FacebookSdk;
}

// Logs in through `sdk` with the read permissions "public_profile" and "email".
class LettrixFacebookLoginProvider : public TavrinFacebookLoginProvider {
public:
    // Logs in through `sdk`, which must outlive the provider.
    explicit LettrixFacebookLoginProvider(engine::FacebookSdk& sdk) : _sdk(sdk) {}

    // Initialises the SDK unless it already is; fails with "Facebook initialize failed" when it
    // still is not afterwards.
    base::Task<> InitializeSDK() override;
    // Logs in; fails with the SDK's error text, or with "Facebook login was cancelled" when no
    // access token came back.
    base::Task<TavrinFacebookSignInResult> SignIn() override;

private:
    engine::FacebookSdk& _sdk;
};
