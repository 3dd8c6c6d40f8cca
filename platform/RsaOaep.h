#pragma once
// RSA encryption with OAEP padding (SHA-1, mask generation MGF1 with SHA-1) under a public key given
// as an XML RSAKeyValue text: <RSAKeyValue><Modulus>base64</Modulus><Exponent>base64</Exponent></RSAKeyValue>.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/Exceptions.h"

namespace platform {

// A key that cannot be used, or a message it cannot encrypt.
class CryptographicException : public base::Exception {
public:
    using base::Exception::Exception;
};

class RsaPublicKey {
public:
    // OAEP with SHA-1 takes this many bytes of every block for itself.
    static constexpr std::size_t OaepSha1Overhead = 42;

    // The key of `xml`; throws CryptographicException when the text is not a usable RSA public key.
    static RsaPublicKey FromXml(std::string_view xml);

    // The modulus length in bytes: the length of every ciphertext.
    std::size_t SizeBytes() const { return _sizeBytes; }
    // The longest message Encrypt takes: SizeBytes() - 42.
    std::size_t MaximumMessageBytes() const { return _sizeBytes - OaepSha1Overhead; }
    // `message` encrypted in one block; throws CryptographicException when it is longer than
    // MaximumMessageBytes() or the encryption fails.
    std::string Encrypt(std::string_view message) const;

private:
    struct Key;
    RsaPublicKey(std::shared_ptr<Key> key, std::size_t sizeBytes) : _key(std::move(key)), _sizeBytes(sizeBytes) {}

    std::shared_ptr<Key> _key;
    std::size_t _sizeBytes = 0;
};

}  // namespace platform
