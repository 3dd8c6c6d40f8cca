#pragma once
// The settings of one server process, read from its command line by the program and handed to the
// game logic and the HTTP layer.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace server {

// Where the signed identity tokens of one outside provider are checked against.
struct SignedTokenSettings {
    std::filesystem::path KeyFile;  // the provider's PEM public keys ("BEGIN PUBLIC KEY" blocks)
    std::string Audience;           // the token's "aud": the game's client id at the provider
    std::string Issuer;             // the token's "iss"
};

struct ServerConfig {
    std::filesystem::path DataFolder;                   // the database and the key pair live here
    std::string Database;                               // "", "sqlite:PATH" or a postgresql:// URL (OpenStorage)
    std::string ListenAddress = "127.0.0.1";            // an IP address
    unsigned short ListenPort = 0;                      // 0: a free port, printed on the first line
    std::optional<std::filesystem::path> TlsCertificate;  // both set: HTTPS
    std::optional<std::filesystem::path> TlsKey;
    std::chrono::seconds SessionIdleExpiry{std::chrono::hours(24)};  // a session unused this long is gone
    int LoginFailuresBeforeLockout = 5;                 // per address and per account
    std::chrono::seconds LockoutTime{std::chrono::minutes(10)};
    bool FastPasswordHashing = false;                   // tests only: the cheapest slow-hash settings
    std::string Region = "Global";                      // the region new accounts belong to
    std::int64_t RankingMinimumWeeklyPoints = 800;      // the global and local rank lists' threshold
    std::optional<SignedTokenSettings> GoogleTokens;    // none: Google identities are refused
    std::optional<SignedTokenSettings> FacebookTokens;  // none: Facebook identities are refused
};

}  // namespace server
