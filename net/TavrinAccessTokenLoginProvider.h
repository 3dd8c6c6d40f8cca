#pragma once
// Login with the access token of an earlier login, kept in the credential store.

#include <string>

#include "net/TavrinLoginProvider.h"

namespace platform {
class CredentialStore;
}

// "AccessToken": {"provider":"accessToken","token"}. The token lives under the credential key
// "AccessToken" and is read at every identity request, so a login after StoreToken sends the new one.
class TavrinAccessTokenLoginProvider : public TavrinLoginProvider {
public:
    static constexpr const char* CredentialKey = "AccessToken";

    // Keeps the token in `credentials`, which must outlive the provider.
    explicit TavrinAccessTokenLoginProvider(platform::CredentialStore& credentials) : _credentials(credentials) {}

    std::string Name() const override { return "AccessToken"; }

    // Whether a non-blank token is stored.
    bool HasToken() const;
    // Stores `accessToken`, replacing any.
    void StoreToken(const std::string& accessToken);
    // Deletes the stored token.
    void RemoveToken();

protected:
    // Fails with an error without message when no token is stored.
    base::Task<Json> GetIdentity() override;
    bool CachesIdentity() const override { return false; }

private:
    platform::CredentialStore& _credentials;
};
