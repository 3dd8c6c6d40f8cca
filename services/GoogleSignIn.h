#pragma once
// Google sign-in as the login provider uses it: configure once, then an interactive sign-in that
// answers the signed-in user or fails. The desktop build has no Google sign-in.

#include <string>

#include "base/Task.h"

namespace engine {

// How the sign-in is set up.
struct GoogleSignInConfiguration {
    std::string WebClientId;  // the game's OAuth web client identifier
    bool RequestIdToken = true;
    bool RequestEmail = true;
    bool ForceTokenRefresh = true;
    bool UseGameSignIn = false;
};

// The signed-in user, as far as the login needs it.
struct GoogleSignInUser {
    std::string AuthCode;
    std::string Email;
    std::string IdToken;
    std::string DisplayName;
    std::string GivenName;
    std::string ImageUrl;
    std::string UserId;
    std::string FamilyName;
    bool operator==(const GoogleSignInUser&) const = default;
};

// The Google sign-in SDK.
class GoogleSignIn {
public:
    virtual ~GoogleSignIn() = default;
    // Sets the SDK up for later sign-ins.
    virtual void Configure(const GoogleSignInConfiguration& configuration) = 0;
    // Runs the interactive sign-in; fails with a base::Exception carrying the reason (a cancelled
    // sign-in fails too).
    virtual base::Task<GoogleSignInUser> SignIn() = 0;
};

// The desktop build: Configure is kept, SignIn fails with PlatformNotAvailableException
// ("not available on this platform").
class DesktopGoogleSignIn final : public GoogleSignIn {
public:
    void Configure(const GoogleSignInConfiguration& configuration) override { _configuration = configuration; }
    base::Task<GoogleSignInUser> SignIn() override;

private:
    GoogleSignInConfiguration _configuration;
};

}  // namespace engine
