/*
 * Turns an access token held in the credential store into a login identity, keeping no copy in the
 * provider itself. HasToken and GetIdentity both treat a blank token as missing, while StoreToken
 * writes whatever it is given.
 */
#include "net/TavrinAccessTokenLoginProvider.h"

#include <algorithm>
#include <cctype>

#include "base/Exceptions.h"
#include "platform/CredentialStore.h"

namespace {

bool IsBlank(const std::string& text) {
    // An empty string counts as blank, since all_of holds over no characters. The unsigned char
    // parameter matters: isspace is undefined for negative values.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

bool TavrinAccessTokenLoginProvider::HasToken() const {
    const std::optional<std::string> token = _credentials.Get(CredentialKey);
    return token && !IsBlank(*token);
}

void TavrinAccessTokenLoginProvider::StoreToken(const std::string& accessToken) {
    _credentials.Set(CredentialKey, accessToken);
}

void TavrinAccessTokenLoginProvider::RemoveToken() { _credentials.Delete(CredentialKey); }

base::Task<TavrinLoginProvider::Json> TavrinAccessTokenLoginProvider::GetIdentity() {
    std::optional<std::string> token = _credentials.Get(CredentialKey);
    if (!token || IsBlank(*token)) throw base::Exception("");
    Json identity = Json::object();
    identity["provider"] = "accessToken";
    identity["token"] = std::move(*token);
    co_return identity;
}
