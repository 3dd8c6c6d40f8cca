#pragma once
// Secrets the server hands out or checks: random values, their stored hashes, slow password hashes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace server {

// Fills `size` bytes at `out` with random bytes.
using RandomSource = std::function<void(unsigned char* out, std::size_t size)>;

// The operating system's secure random source (through libsodium).
RandomSource SecureRandomSource();
// `bytes` random bytes from `random`, as lower-case hex text (twice as long).
std::string RandomHex(const RandomSource& random, std::size_t bytes);
// The SHA-256 digest of `text`, as lower-case hex: how secrets handed out are kept.
std::string Sha256Hex(std::string_view text);
// A slow, salted hash of `password` (libsodium's crypto_pwhash_str); `fast` picks the cheapest
// settings, for tests. Throws std::runtime_error when memory for the hash is short.
std::string HashPassword(std::string_view password, bool fast);
// Whether `password` matches `stored`, a text HashPassword wrote.
bool VerifyPassword(std::string_view password, const std::string& stored);

}  // namespace server
