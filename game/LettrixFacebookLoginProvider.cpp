/*
 * Adapts the platform's Facebook SDK to the login interface of the frame. InitializeSDK is meant
 * to finish before SignIn, which does not check the SDK's state itself. Failures leave as
 * exceptions, so a returned result always carries the fields of an access token.
 */
#include "game/LettrixFacebookLoginProvider.h"

#include <string>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "services/FacebookSdk.h"

base::Task<> LettrixFacebookLoginProvider::InitializeSDK() {
    if (_sdk.IsInitialized()) co_return;
    co_await _sdk.Initialize();
    // Initialize can return without throwing and still leave the SDK unready, so the state is
    // asked again.
    if (!_sdk.IsInitialized()) throw base::Exception("Facebook initialize failed");
}

base::Task<TavrinFacebookSignInResult> LettrixFacebookLoginProvider::SignIn() {
    // Built first: see base/README.md, "Braced lists inside a co_await".
    std::vector<std::string> permissions{"public_profile", "email"};
    engine::FacebookLoginResult login = co_await _sdk.LogInWithReadPermissions(std::move(permissions));
    // The error text is tested first, so a failed login that also lacks a token is not reported as
    // a cancellation.
    if (!login.Error.empty()) throw base::Exception(login.Error);
    if (!login.AccessToken) throw base::Exception("Facebook login was cancelled");
    TavrinFacebookSignInResult result;
    result.UserId = std::move(login.AccessToken->UserId);
    result.TokenString = std::move(login.AccessToken->TokenString);
    result.Permissions = std::move(login.AccessToken->Permissions);
    result.ExpirationTime = login.AccessToken->ExpirationTime;
    co_return result;
}
