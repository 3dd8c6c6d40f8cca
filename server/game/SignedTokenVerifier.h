#pragma once
// An outside provider's identity proven by the signed token its sign-in hands the client: an RS256
// JSON Web Token checked against the provider's public keys, issuer, audience and expiry.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/game/IdentityVerifier.h"
#include "server/game/ServerConfig.h"

namespace server {

// A key file that cannot be used; the message names the file and what is wrong.
class KeyFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SignedTokenVerifier final : public IdentityVerifier {
public:
    // Which identity record the token comes in: Google's "idToken" or Facebook's "tokenString".
    enum class Provider { Google, Facebook };
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static constexpr std::size_t MaximumTokenBytes = 8 * 1024;
    static constexpr std::int64_t LeewaySeconds = 60;  // clock differences allowed around "exp" and "nbf"
    static constexpr std::size_t MaximumKeyFileBytes = 1024 * 1024;
    static constexpr int MinimumKeyBits = 2048;

    // Checks tokens against the RSA public keys in `publicKeysPem` (one or more "BEGIN PUBLIC KEY"
    // blocks). Throws KeyFileError (naming `source`) when there is none or one is not such a key.
    SignedTokenVerifier(Provider provider, std::string_view publicKeysPem, std::string audience, std::string issuer,
                        Clock now = {}, const std::string& source = "the key text");
    ~SignedTokenVerifier() override;
    SignedTokenVerifier(const SignedTokenVerifier&) = delete;
    SignedTokenVerifier& operator=(const SignedTokenVerifier&) = delete;

    // The verifier of `settings`, its keys read from settings.KeyFile; throws KeyFileError.
    static std::shared_ptr<SignedTokenVerifier> FromKeyFile(Provider provider, const SignedTokenSettings& settings,
                                                            Clock now = {});

    std::optional<VerifiedIdentity> Verify(const Json& identity) override;

    // How many keys were read.
    std::size_t KeyCount() const { return _keys.size(); }

private:
    struct Key;
    // The "sub" of `token` when its signature, issuer, audience and times hold.
    std::optional<std::string> Subject(std::string_view token) const;

    Provider _provider;
    std::vector<std::unique_ptr<Key>> _keys;
    std::string _audience;
    std::string _issuer;
    Clock _now;
};

}  // namespace server
