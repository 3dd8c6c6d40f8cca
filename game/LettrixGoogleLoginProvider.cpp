/*
 * Configures the platform's Google sign-in and copies the signed-in user into the frame's result
 * type. SignIn passes no options of its own, so it relies on InitializeSDK having run first.
 */
#include "game/LettrixGoogleLoginProvider.h"

#include "services/GoogleSignIn.h"

base::Task<> LettrixGoogleLoginProvider::InitializeSDK() {
    engine::GoogleSignInConfiguration configuration;
    configuration.WebClientId = _webClientId;
    configuration.RequestIdToken = true;
    configuration.RequestEmail = true;
    configuration.ForceTokenRefresh = true;
    configuration.UseGameSignIn = false;
    _signIn.Configure(configuration);
    // Nothing is awaited above; this statement is what makes the body a coroutine that can return
    // a Task.
    co_return;
}

base::Task<TavrinGoogleSignInResult> LettrixGoogleLoginProvider::SignIn() {
    // A failure throws here, before any result is built.
    engine::GoogleSignInUser user = co_await _signIn.SignIn();
    TavrinGoogleSignInResult result;
    result.AuthCode = std::move(user.AuthCode);
    result.DisplayName = std::move(user.DisplayName);
    result.Email = std::move(user.Email);
    result.FamilyName = std::move(user.FamilyName);
    result.GivenName = std::move(user.GivenName);
    result.IdToken = std::move(user.IdToken);
    result.ImageUrl = std::move(user.ImageUrl);
    result.UserId = std::move(user.UserId);
    co_return result;
}
