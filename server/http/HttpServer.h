#pragma once
// The game server's HTTP/1.1 front: POST /lettrix/<method> answered with the reply envelope,
// POST /lettrix/event held open as the caller's event stream, and the shared objects' GET
// /lettrix/<path>?listen streams and POST /lettrix/<path>?update calls. One I/O thread runs everything,
// the method table included; every read has a time-out and every input a bound.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/game/MethodTable.h"
#include "server/http/EventHub.h"
#include "server/http/RequestBody.h"
#include "server/http/RsaKeyPair.h"

namespace server::http {

struct HttpServerOptions {
    std::string ListenAddress = "127.0.0.1";             // an IP address
    unsigned short ListenPort = 0;                       // 0: a free port
    std::optional<std::filesystem::path> TlsCertificate; // both set: HTTPS
    std::optional<std::filesystem::path> TlsKey;
    std::size_t MaxBodyBytes = 64 * 1024;
    std::size_t MaxHeaderBytes = 8 * 1024;
    BodyLimits Body;
    std::chrono::milliseconds RequestTimeout{std::chrono::seconds(30)};  // one whole request, from its first byte
    std::chrono::milliseconds IdleTimeout{std::chrono::seconds(60)};     // a kept-alive connection between requests
    std::chrono::milliseconds WriteTimeout{std::chrono::seconds(30)};    // one reply or event write
    std::chrono::milliseconds HeartbeatInterval{std::chrono::seconds(25)};  // a blank line on a quiet stream
    std::size_t MaxConnections = 10'000;                 // more are answered 503 and closed
    std::size_t MaxQueuedEventBytes = 256 * 1024;        // a stream further behind than this is dropped
    std::chrono::milliseconds TickInterval{std::chrono::seconds(1)};  // how often the game's timed work runs
    // Peers (IP addresses) whose last "X-Forwarded-For" hop is taken as the caller's address.
    std::vector<std::string> TrustedProxies;
};

// The server cannot start as configured; the message says why.
class StartError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HttpServer {
public:
    // The session cookie's name.
    static constexpr const char* SessionCookie = "LettrixSession";

    // Checks the options (plain HTTP only on a loopback address; TLS files readable). Throws StartError.
    HttpServer(HttpServerOptions options, const RsaKeyPair& keys);
    // The constructor's checks, for a program to make before it makes anything: an IP address, both
    // TLS files or neither (and usable), plain HTTP only on loopback. Throws StartError.
    static void CheckOptions(const HttpServerOptions& options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // The sink the game publishes events to.
    EventHub& Events();
    // Binds and listens (StartError when it cannot); returns the base address, as
    // "http://127.0.0.1:PORT/lettrix/".
    std::string Listen();
    // The bound port (after Listen).
    unsigned short Port() const;
    // Stops on SIGINT and SIGTERM once Run runs; on SIGUSR1 ends every open stream and goes on
    // (clients open theirs again: a way to move them before a restart, and to test reconnecting).
    void StopOnSignals();
    // Serves on the calling thread with `methods` until Stop; `methods` must outlive it.
    void Run(MethodTable& methods);
    // Safe on any thread: stops accepting, ends streams, closes connections; Run then returns.
    void Stop();
    // Safe on any thread: runs `work` on the I/O thread.
    void Post(std::function<void()> work);
    // Open connections, streams included; safe on any thread.
    std::size_t ConnectionCount() const;

    // The implementation's state (defined in HttpServer.cpp).
    struct State;

private:
    std::unique_ptr<State> _state;
};

}  // namespace server::http
