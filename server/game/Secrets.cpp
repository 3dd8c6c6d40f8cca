/*
 * Wraps libsodium for random values, SHA-256 digests and password hashes. The functions that call
 * libsodium go through EnsureSodium first, whereas RandomHex depends only on the source it is
 * given, so a caller can pass a predictable one. Binary results leave as text through Hex.
 */
#include "server/game/Secrets.h"

#include <stdexcept>
#include <vector>

#include <sodium.h>

namespace server {

namespace {

void EnsureSodium() {
    // The static runs sodium_init once, even with several threads arriving together. The outcome
    // is remembered, so after a failure each later call throws too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

std::string Hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0xAF becomes "af".
        text.push_back(Digits[bytes[i] >> 4]);
        text.push_back(Digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace

RandomSource SecureRandomSource() {
    EnsureSodium();
    return [](unsigned char* out, std::size_t size) { randombytes_buf(out, size); };
}

std::string RandomHex(const RandomSource& random, std::size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    random(buffer.data(), buffer.size());
    return Hex(buffer.data(), buffer.size());
}

std::string Sha256Hex(std::string_view text) {
    EnsureSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Hex(digest, sizeof digest);
}

std::string HashPassword(std::string_view password, bool fast) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    const auto ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const auto mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0)
        throw std::runtime_error("The password hash could not be computed (out of memory)");
    return out;
}

bool VerifyPassword(std::string_view password, const std::string& stored) {
    EnsureSodium();
    // STRBYTES counts the closing zero, so a text this long cannot have come from HashPassword.
    if (stored.empty() || stored.size() >= crypto_pwhash_STRBYTES) return false;
    // The stored text carries its own salt and cost settings, so hashes made with either value of
    // `fast` verify here.
    return crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

}  // namespace server
