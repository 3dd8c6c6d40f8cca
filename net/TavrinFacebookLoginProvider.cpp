/*
 * Awaits the game's SDK set-up and sign-in and turns the answer into a login identity.
 */
#include "net/TavrinFacebookLoginProvider.h"

#include "protocol/UtcDates.h"

base::Task<TavrinLoginProvider::Json> TavrinFacebookLoginProvider::GetIdentity() {
    if (!_sdkInitialized) {
        co_await InitializeSDK();
        // Set only once the set-up has finished, so one that threw is tried again at the next
        // request.
        _sdkInitialized = true;
    }
    TavrinFacebookSignInResult result = co_await SignIn();
    Json identity = Json::object();
    identity["provider"] = "facebook";
    identity["userId"] = result.UserId;
    identity["tokenString"] = result.TokenString;
    identity["permissions"] = result.Permissions;
    identity["expirationTime"] = protocol::UtcDates::Format(result.ExpirationTime);
    co_return identity;
}
