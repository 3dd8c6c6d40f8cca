/*
 * Reads an RSA public key from XML text and encrypts single blocks with it through OpenSSL.
 * FromXml cuts out the two elements, decodes their base64 into big numbers, checks their ranges
 * and builds an OpenSSL key from them. Encrypt then uses that key, which copies of an RsaPublicKey
 * share. Failures are raised as CryptographicException, after the OpenSSL objects made along the
 * way have been released.
 */
#include "platform/RsaOaep.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace platform {

namespace {

// Keys outside these bounds are refused: smaller ones are no protection, larger ones no key anyone ships.
constexpr int MinimumModulusBits = 512;
constexpr int MaximumModulusBits = 16384;
// A 16384-bit modulus is 2048 bytes, or 2732 base64 characters, so this leaves ample room. It also
// keeps the decoded length well within the int that ReadNumber passes on.
constexpr std::size_t MaximumKeyText = 64 * 1024;

const char* const BadKey = "The RSA public key is not a valid XML RSAKeyValue text";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text between <tag> and </tag>, which must occur exactly once.
std::optional<std::string_view> Element(std::string_view xml, std::string_view tag) {
    // The tag is matched literally, so one with attributes or inner spaces is not found.
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::size_t start = xml.find(open);
    if (start == std::string_view::npos || xml.find(open, start + 1) != std::string_view::npos) return std::nullopt;
    const std::size_t end = xml.find(close, start + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return xml.substr(start + open.size(), end - start - open.size());
}

// Gives -1 for characters outside the alphabet, '=' included, so padding anywhere but at the end
// makes DecodeBase64 fail.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Strict base64 (white space between characters allowed); none for anything else.
std::optional<std::vector<unsigned char>> DecodeBase64(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (!IsSpace(c)) digits.push_back(c);
    // Every four digits carry three bytes, so a whole text has a multiple of four. The check also
    // means there are at least four characters for the padding loop to look at.
    if (digits.empty() || digits.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && digits[digits.size() - 1 - padding] == '=') ++padding;
    std::vector<unsigned char> bytes;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < digits.size() - padding; ++i) {
        const int value = Base64Value(digits[i]);
        if (value < 0) return std::nullopt;
        // Each digit adds six bits. "AQAB" gives 0, 16, 0, 1, which makes 0x010001: the bytes 1,
        // 0, 1, or the exponent 65537.
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes.push_back(static_cast<unsigned char>(group >> 16));
            bytes.push_back(static_cast<unsigned char>(group >> 8));
            bytes.push_back(static_cast<unsigned char>(group));
            group = 0;
        }
    }
    // Three digits are left over, 18 bits: two bytes and two spare low bits, which the shifts
    // drop.
    if (padding == 1) {
        bytes.push_back(static_cast<unsigned char>(group >> 10));
        bytes.push_back(static_cast<unsigned char>(group >> 2));
    } else if (padding == 2) {
        // Two digits are left over, 12 bits: one byte and four spare bits. "Aw==" gives 0 and 48,
        // and 48 >> 4 is the byte 3.
        bytes.push_back(static_cast<unsigned char>(group >> 4));
    }
    return bytes;
}

struct BignumFree {
    void operator()(BIGNUM* n) const { BN_free(n); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

Bignum ReadNumber(std::string_view xml, std::string_view tag) {
    const auto text = Element(xml, tag);
    if (!text) throw CryptographicException(BadKey);
    const auto bytes = DecodeBase64(*text);
    if (!bytes) throw CryptographicException(BadKey);
    // The bytes are read with the most significant first; leading zero bytes do not change the
    // number.
    Bignum number(BN_bin2bn(bytes->data(), static_cast<int>(bytes->size()), nullptr));
    if (!number) throw CryptographicException("Out of memory for the RSA public key");
    return number;
}

}  // namespace

// Owns the OpenSSL key, which is freed when the last RsaPublicKey sharing it goes.
struct RsaPublicKey::Key {
    EVP_PKEY* Pkey = nullptr;
    ~Key() { EVP_PKEY_free(Pkey); }
};

RsaPublicKey RsaPublicKey::FromXml(std::string_view xml) {
    if (xml.size() > MaximumKeyText) throw CryptographicException(BadKey);
    // The numbers are then looked up inside this body only, so elements outside RSAKeyValue are
    // not considered.
    const auto body = Element(xml, "RSAKeyValue");
    if (!body) throw CryptographicException(BadKey);
    const Bignum modulus = ReadNumber(*body, "Modulus");
    const Bignum exponent = ReadNumber(*body, "Exponent");
    // Counts from the highest set bit, so zero bytes in front cannot make a short modulus pass the
    // minimum.
    const int bits = BN_num_bits(modulus.get());
    // An RSA modulus is a product of odd primes, hence odd. An even exponent, 0 included, has no
    // matching private one, and an exponent of 1 would leave the padded message unchanged.
    if (bits < MinimumModulusBits || bits > MaximumModulusBits || !BN_is_odd(modulus.get()) ||
        !BN_is_odd(exponent.get()) || BN_is_one(exponent.get()) || BN_cmp(exponent.get(), modulus.get()) >= 0)
        throw CryptographicException(BadKey);

    auto key = std::make_shared<Key>();
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    OSSL_PARAM* params = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    // Each step needs the ones before it, and the chain stops at the first that fails. The result
    // is only noted here, so that the three frees below run on success and failure alike; they
    // accept null.
    const bool made = build && context && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_N, modulus.get()) == 1 &&
                      OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_RSA_E, exponent.get()) == 1 &&
                      (params = OSSL_PARAM_BLD_to_param(build)) != nullptr && EVP_PKEY_fromdata_init(context) == 1 &&
                      EVP_PKEY_fromdata(context, &key->Pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(context);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(build);
    if (!made) throw CryptographicException(BadKey);
    // The size comes from the modulus and is at least 64 bytes, so MaximumMessageBytes cannot wrap
    // below zero: it is 22 for 512 bits and 214 for 2048.
    return RsaPublicKey(std::move(key), static_cast<std::size_t>(BN_num_bytes(modulus.get())));
}

std::string RsaPublicKey::Encrypt(std::string_view message) const {
    // A key that has been moved from holds no _key but still has its size, so this must come
    // before the pointer is used.
    if (!_key) throw CryptographicException("No RSA public key to encrypt with");
    // OpenSSL refuses such a message too, but with a message of its own.
    if (message.size() > MaximumMessageBytes())
        throw CryptographicException("The message is too long for the RSA key: " + std::to_string(message.size()) +
                                     " bytes, at most " + std::to_string(MaximumMessageBytes()));
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, _key->Pkey, nullptr);
    std::string cipher(_sizeBytes, '\0');
    // Goes in as the room available in cipher and comes back as the number of bytes written.
    std::size_t length = cipher.size();
    // Both digests must stay SHA-1 as long as OaepSha1Overhead is 42, which is two 20-byte digests
    // plus 2. The receiving side has to use the same pair to decrypt.
    const bool done = context && EVP_PKEY_encrypt_init(context) == 1 &&
                      EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
                      EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha1()) == 1 &&
                      EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha1()) == 1 &&
                      EVP_PKEY_encrypt(context, reinterpret_cast<unsigned char*>(cipher.data()), &length,
                                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
    EVP_PKEY_CTX_free(context);
    if (!done) throw CryptographicException("The RSA encryption failed");
    cipher.resize(length);
    return cipher;
}

}  // namespace platform
