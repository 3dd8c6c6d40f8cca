#include "server/http/ServerProgram.h"

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <iostream>

#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "server/game/SignedTokenVerifier.h"
#include "server/http/ClusterEvents.h"
#include "server/store/OpenStorage.h"
#include "server/http/HttpServer.h"
#include "server/http/RsaKeyPair.h"

namespace server::http {

namespace {

// Descriptors kept for the data folder, logs and the listener when the connection cap is set.
constexpr std::size_t ReservedDescriptors = 64;

// "ADDR:PORT", "[v6]:PORT"; false when it is neither.
bool SplitListen(const std::string& text, std::string& address, unsigned short& port) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
    const std::string digits = text.substr(colon + 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long value = std::stoul(digits);
    if (value > 65535 || address.empty()) return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// 1 to 32 of A-Z a-z 0-9 _ -.
bool IsRegionName(const std::string& text) {
    return !text.empty() && text.size() <= 32 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// The options of one provider's signed tokens: keys, audience, issuer.
struct TokenOptions {
    std::string Keys;
    std::string Audience;
    std::string Issuer;

    void AddTo(CLI::App& app, const std::string& provider, const std::string& audienceOption, const char* audienceHelp) {
        auto* keys = app.add_option("--" + provider + "-keys", Keys,
                                    "PEM public keys the " + provider + " identity tokens are signed with");
        auto* audience = app.add_option("--" + audienceOption, Audience, audienceHelp);
        auto* issuer = app.add_option("--" + provider + "-issuer", Issuer, "The tokens' issuer")->capture_default_str();
        keys->needs(audience);
        audience->needs(keys);
        issuer->needs(keys);
    }
    std::optional<SignedTokenSettings> Settings() const {
        if (Keys.empty()) return std::nullopt;
        return SignedTokenSettings{Keys, Audience, Issuer};
    }
};

}  // namespace

std::size_t RaiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1'000'000 : static_cast<std::size_t>(limit.rlim_cur);
}

int RunServerProgram(int argc, char** argv, MethodFactory factory) {
    CLI::App app{"lettrix-server: the Lettrix game server"};
    std::string listen = "127.0.0.1:0";
    std::string dataFolder;
    std::string tlsCertificate;
    std::string tlsKey;
    int sessionIdleMinutes = 24 * 60;
    ServerConfig config;
    int lockoutMinutes = static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(config.LockoutTime).count());
    // The last --listen wins, so a starter's default can be overridden by arguments added after it.
    app.add_option("--listen", listen, "ADDR:PORT to listen on; port 0 picks a free one")
        ->capture_default_str()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("--data", dataFolder, "Folder of the database and the key pair (made when missing)")->required();
    // A URL given here shows in the process list: the environment keeps it out of sight.
    app.add_option("--database", config.Database,
                   "sqlite:PATH or postgresql://USER:PASSWORD@HOST:PORT/NAME; without it the environment's "
                   "LETTRIX_DATABASE when set (keeps a password out of the process list), else lettrix.db in --data");
    auto* certificate = app.add_option("--tls-cert", tlsCertificate, "TLS certificate chain (PEM): serve HTTPS");
    auto* key = app.add_option("--tls-key", tlsKey, "TLS private key (PEM)");
    certificate->needs(key);
    key->needs(certificate);
    app.add_option("--session-idle-minutes", sessionIdleMinutes, "A session unused this long is gone")
        ->check(CLI::Range(1, 366 * 24 * 60))->capture_default_str();
    app.add_option("--login-failures-before-lockout", config.LoginFailuresBeforeLockout,
                   "Failed logins per address or account before a lockout")->check(CLI::Range(1, 1000))->capture_default_str();
    app.add_option("--lockout-minutes", lockoutMinutes, "How long a lockout lasts")
        ->check(CLI::Range(1, 7 * 24 * 60))->capture_default_str();
    app.add_flag("--fast-password-hashing", config.FastPasswordHashing, "Tests only: the cheapest password hashing");
    app.add_option("--region", config.Region, "The region new accounts belong to (1-32 of A-Z a-z 0-9 _ -)")
        ->capture_default_str()
        ->check([](const std::string& text) { return IsRegionName(text) ? std::string() : "1 to 32 of A-Z a-z 0-9 _ -"; });
    app.add_option("--ranking-min-weekly-points", config.RankingMinimumWeeklyPoints,
                   "Weekly points a player needs to be in the global and local rank lists")
        ->check(CLI::Range(std::int64_t{0}, std::int64_t{1'000'000'000'000}))->capture_default_str();
    std::vector<std::string> trustedProxies;
    app.add_option("--trusted-proxy", trustedProxies,
                   "A reverse proxy's IP address: its X-Forwarded-For names the caller (login lockouts count by it)")
        ->check(CLI::ValidIPV4);
    TokenOptions google{"", "", "https://accounts.google.com"};
    TokenOptions facebook{"", "", "https://www.facebook.com"};
    google.AddTo(app, "google", "google-audience", "The game's client id the Google tokens must name");
    facebook.AddTo(app, "facebook", "facebook-app-id", "The game's app id the Facebook tokens must name");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    if (!SplitListen(listen, config.ListenAddress, config.ListenPort)) {
        std::cerr << "lettrix-server: --listen wants ADDR:PORT, not '" << listen << "'\n";
        return 2;
    }
    config.DataFolder = dataFolder;
    if (config.Database.empty()) {
        if (const char* database = std::getenv("LETTRIX_DATABASE")) config.Database = database;
    }
    if (!tlsCertificate.empty()) config.TlsCertificate = tlsCertificate;
    if (!tlsKey.empty()) config.TlsKey = tlsKey;
    config.SessionIdleExpiry = std::chrono::minutes(sessionIdleMinutes);
    config.LockoutTime = std::chrono::minutes(lockoutMinutes);
    config.GoogleTokens = google.Settings();
    config.FacebookTokens = facebook.Settings();

    // Logs go to stderr: stdout carries the listening line for whoever started the server.
    auto logger = std::make_shared<spdlog::logger>("lettrix-server", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    spdlog::set_default_logger(logger);
    std::signal(SIGPIPE, SIG_IGN);

    HttpServerOptions options;
    options.ListenAddress = config.ListenAddress;
    options.ListenPort = config.ListenPort;
    options.TlsCertificate = config.TlsCertificate;
    options.TlsKey = config.TlsKey;
    options.TrustedProxies = trustedProxies;
    try {
        // Before anything is made in the data folder.
        HttpServer::CheckOptions(options);
        if (config.GoogleTokens)
            SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Google, *config.GoogleTokens);
        if (config.FacebookTokens)
            SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Facebook, *config.FacebookTokens);
    } catch (const KeyFileError& error) {
        std::cerr << "lettrix-server: " << error.what() << "\n";
        return 1;
    } catch (const StartError& error) {
        std::cerr << "lettrix-server: " << error.what() << "\n";
        return 1;
    }

    std::error_code ec;
    std::filesystem::create_directories(config.DataFolder, ec);
    if (ec || !std::filesystem::is_directory(config.DataFolder)) {
        std::cerr << "lettrix-server: cannot make the data folder " << config.DataFolder.string() << ": "
                  << (ec ? ec.message() : "not a folder") << "\n";
        return 1;
    }

    const std::size_t openFiles = RaiseOpenFileLimit();
    options.MaxConnections = std::min<std::size_t>(20'000, openFiles > 2 * ReservedDescriptors ? openFiles - ReservedDescriptors
                                                                                               : ReservedDescriptors);
    try {
        const RsaKeyPair keys = RsaKeyPair::OpenOrCreate(config.DataFolder);
        HttpServer server(options, keys);
        // Processes sharing a PostgreSQL database hand each other the events of streams they do not hold.
        std::unique_ptr<ClusterEvents> cluster;
        if (IsPostgresUrl(config.Database))
            cluster = std::make_unique<ClusterEvents>(server.Events(), config.Database,
                                                      [&server](std::function<void()> work) { server.Post(std::move(work)); });
        EventSink& events = cluster ? static_cast<EventSink&>(*cluster) : server.Events();
        std::unique_ptr<MethodTable> methods = factory(config, events);
        if (!methods) throw StartError("the game logic did not start");
        const std::string address = server.Listen();
        std::cout << "listening on " << address << std::endl;
        spdlog::info("listening on {} (up to {} connections)", address, options.MaxConnections);
        server.StopOnSignals();
        server.Run(*methods);
        spdlog::info("stopped");
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "lettrix-server: " << error.what() << "\n";
        return 1;
    }
}

}  // namespace server::http
