#pragma once
// The server's RSA key pair for encrypted request bodies: made at first start in the data folder
// (private key PEM, mode 0600) with the public key beside it as the XML RSAKeyValue text clients read.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace server::http {

// The key pair could not be read or made; the message says which file and why.
class KeyPairError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class RsaKeyPair {
public:
    // File names inside the data folder.
    static constexpr std::string_view PrivateKeyFileName = "RSAPrivateKey.pem";
    static constexpr std::string_view PublicKeyFileName = "RSAPublicKey.xml";
    static constexpr int KeyBits = 2048;

    // Reads the pair from `folder`, making it first when there is none. A private key that cannot be
    // read is an error (never replaced: that would lose it); a missing public key file is written again.
    static RsaKeyPair OpenOrCreate(const std::filesystem::path& folder);

    RsaKeyPair(RsaKeyPair&&) noexcept;
    RsaKeyPair& operator=(RsaKeyPair&&) noexcept;
    ~RsaKeyPair();

    // `<RSAKeyValue><Modulus>base64</Modulus><Exponent>base64</Exponent></RSAKeyValue>`.
    const std::string& PublicKeyXml() const { return _publicKeyXml; }
    // The plaintext of an RSA-OAEP (SHA-1, MGF1-SHA-1) block; none when it does not decrypt.
    std::optional<std::string> Decrypt(std::string_view ciphertext) const;

private:
    struct Key;
    explicit RsaKeyPair(std::unique_ptr<Key> key);

    std::unique_ptr<Key> _key;
    std::string _publicKeyXml;
};

// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);

}  // namespace server::http
