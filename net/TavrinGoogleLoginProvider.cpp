/*
 * Awaits the game's SDK set-up and sign-in and copies the answer, field by field, into a login
 * identity.
 */
#include "net/TavrinGoogleLoginProvider.h"

base::Task<TavrinLoginProvider::Json> TavrinGoogleLoginProvider::GetIdentity() {
    if (!_sdkInitialized) {
        co_await InitializeSDK();
        // Reached only when InitializeSDK did not throw, so a failed set-up is repeated at the
        // next request.
        _sdkInitialized = true;
    }
    TavrinGoogleSignInResult result = co_await SignIn();
    Json identity = Json::object();
    identity["provider"] = "google";
    identity["authCode"] = result.AuthCode;
    identity["email"] = result.Email;
    identity["idToken"] = result.IdToken;
    identity["displayName"] = result.DisplayName;
    identity["givenName"] = result.GivenName;
    identity["imageUrl"] = result.ImageUrl;
    identity["userId"] = result.UserId;
    identity["familyName"] = result.FamilyName;
    co_return identity;
}
