#pragma once
// The game's Google login: the frame's Google provider over the platform's Google sign-in.

#include <string>

#include "net/TavrinGoogleLoginProvider.h"

namespace engine {
class GoogleSignIn;
}

// Signs in through `signIn`, asking for an ID token and the e-mail address for the game's OAuth
// web client.
class LettrixGoogleLoginProvider : public TavrinGoogleLoginProvider {
public:
    // Signs in through `signIn` (which must outlive the provider) for the web client `webClientId`.
    LettrixGoogleLoginProvider(engine::GoogleSignIn& signIn, std::string webClientId)
        : _signIn(signIn), _webClientId(std::move(webClientId)) {}

    // Asks for an ID token and the e-mail, a forced token refresh, no games sign-in.
    base::Task<> InitializeSDK() override;
    // The interactive sign-in; its failure propagates.
    base::Task<TavrinGoogleSignInResult> SignIn() override;

private:
    engine::GoogleSignIn& _signIn;
    std::string _webClientId;
};
