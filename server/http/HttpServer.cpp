/*
 * Accepts HTTP or HTTPS connections and runs each as a coroutine that answers its requests one
 * after the other, until it closes or turns into a long-lived stream of lines. A request goes to
 * the event stream, to a shared object's listen or update, or to a plain method call, and the
 * method table does the actual work. Connections, hub, timers and method table are shared through
 * one State without locks, because the work on them stays on the thread inside Run. Listen must
 * come before Run, and a stop lets streams write their last chunk before whatever is left is
 * closed.
 */
#include "server/http/HttpServer.h"

// Asio in Boost 1.74 needs <utility> before it under g++ 12.
#include <utility>

// g++ 12 pairs an Asio coroutine frame's own sized operator delete with the global operator new
// and warns at every coroutine; the frame is allocated by its own operator new (a false alarm).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <csignal>
#include <deque>
#include <unordered_set>
#include <variant>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "protocol/ReplyEnvelope.h"

namespace server::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using asio::awaitable;
using asio::redirect_error;
using asio::use_awaitable;
using Request = bhttp::request<bhttp::string_body>;
using Response = bhttp::response<bhttp::string_body>;
using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

namespace {

constexpr std::string_view RoutePrefix = "/lettrix/";
constexpr std::string_view EventMethod = "event";
constexpr std::size_t MaxSessionIdBytes = 256;
constexpr std::size_t MaxCallerTextBytes = 128;

// Method names are short identifiers; anything else is no method of ours.
bool IsMethodName(std::string_view name) {
    // No '/' or '?' gets through, so a target with a query, such as "login?x=1", never counts as a
    // method call.
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

// Session ids travel in a cookie: only characters that need no quoting there.
bool IsSessionId(std::string_view id) {
    // ';', spaces and control characters are kept out, so an id can neither end the cookie early
    // nor add attributes when Answer writes it into Set-Cookie.
    return !id.empty() && id.size() <= MaxSessionIdBytes &&
           std::all_of(id.begin(), id.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters of `b` as `a` has.
    // Taking the characters as unsigned keeps bytes above 127 from reaching tolower as negative
    // numbers.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The session cookie's value, or "" when there is none that could be one.
std::string SessionIdOf(const Request& request) {
    // A request may carry several Cookie fields, and each may hold several pairs separated by ';',
    // so both levels are walked.
    const auto [first, last] = request.equal_range(bhttp::field::cookie);
    for (auto field = first; field != last; ++field) {
        std::string_view rest(field->value().data(), field->value().size());
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            const std::string_view pair = Trim(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            // Split at the first '=' only: the value may itself contain '=', which IsSessionId
            // accepts.
            const std::size_t equals = pair.find('=');
            if (equals == std::string_view::npos || Trim(pair.substr(0, equals)) != HttpServer::SessionCookie) continue;
            const std::string_view value = Trim(pair.substr(equals + 1));
            // A value that cannot be a session id does not end the search; a later pair of the
            // same name may still fit.
            if (IsSessionId(value)) return std::string(value);
        }
    }
    return {};
}

std::string HeaderText(const Request& request, std::string_view name) {
    const auto found = request.find(beast::string_view(name.data(), name.size()));
    if (found == request.end()) return {};
    // Cut to MaxCallerTextBytes, since the caller writes this text and it is passed on with each
    // call: a header of 500 bytes arrives as its first 128.
    std::string value(found->value().data(), std::min(found->value().size(), MaxCallerTextBytes));
    return value;
}

// The caller's address a trusted proxy put last in "X-Forwarded-For" (what came before it, the client
// may have written); empty when there is none that reads as an IP address.
std::string ForwardedFor(const Request& request) {
    // Each field overwrites `hop`, so the last entry of the last field remains: "a, b" followed by
    // a second field "c" gives "c".
    const auto [first, last] = request.equal_range("X-Forwarded-For");
    std::string_view hop;
    for (auto field = first; field != last; ++field) {
        std::string_view value(field->value().data(), field->value().size());
        const std::size_t comma = value.rfind(',');
        hop = Trim(comma == std::string_view::npos ? value : value.substr(comma + 1));
    }
    if (hop.empty() || hop.size() > 64) return {};
    beast::error_code ec;
    const auto address = asio::ip::make_address(std::string(hop), ec);
    // Returned as the library prints it rather than as it was received, so different spellings of
    // one address come out alike.
    return ec ? std::string() : address.to_string();
}

bool IsJsonContentType(const Request& request) {
    const auto found = request.find(bhttp::field::content_type);
    if (found == request.end()) return false;
    std::string_view value(found->value().data(), found->value().size());
    // Parameters after ';' are ignored, so "application/json; charset=utf-8" passes. Without a ';'
    // the find gives npos and the whole value is compared.
    return EqualsIgnoringCase(Trim(value.substr(0, value.find(';'))), "application/json");
}

std::string Dump(const Json& value) {
    // The library's default handler throws on text that is not UTF-8; replacing the bad bytes lets
    // a reply go out whatever text a method returned.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Response EnvelopeResponse(bhttp::status status, unsigned version, bool keepAlive, const Json& envelope) {
    Response response{status, version};
    response.set(bhttp::field::content_type, "application/json");
    response.set(bhttp::field::cache_control, "no-store");
    response.keep_alive(keepAlive);
    response.body() = Dump(envelope);
    // Derives Content-Length from the body, so it has to come after the body is set.
    response.prepare_payload();
    return response;
}

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One accepted connection as the server sees it.
class Connection {
public:
    virtual ~Connection() = default;
    // Closes the socket now; pending work ends with an error.
    virtual void Close() = 0;
    // A look from the server's sweep: heartbeats and stuck writes of event streams.
    virtual void Tick(Clock::time_point /*now*/) {}
    // Whether it has become a stream (the hub ends event streams, EndIfListening the others).
    virtual bool IsStream() const { return false; }
    // Ends it when it streams a shared object (the server is stopping).
    virtual void EndIfListening() {}
};

// A request for a shared object: "<prefix><path>?<operation>".
struct ObjectTarget {
    // Both are views into the request's target and are valid only as long as that request lives.
    std::string_view Path;
    std::string_view Operation;
};

// The TLS side of the server from its certificate chain and key files.
asio::ssl::context MakeTlsContext(const HttpServerOptions& options) {
    asio::ssl::context tls(asio::ssl::context::tls_server);
    // With these versions switched off, TLS 1.2 is the oldest a client can negotiate.
    tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                    asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                    asio::ssl::context::single_dh_use);
    beast::error_code ec;
    // Certificate and key are dereferenced without a test: CheckOptions has to have found both
    // present before this is called.
    tls.use_certificate_chain_file(options.TlsCertificate->string(), ec);
    if (ec) throw StartError("Cannot use the TLS certificate " + options.TlsCertificate->string() + ": " + ec.message());
    tls.use_private_key_file(options.TlsKey->string(), asio::ssl::context::pem, ec);
    if (ec) throw StartError("Cannot use the TLS key " + options.TlsKey->string() + ": " + ec.message());
    return tls;
}

}  // namespace

// What the connections, the loops and the public methods share. Members are destroyed in reverse
// order, so the timers, the acceptor and the I/O context go first; coroutines still waiting in the
// context are destroyed with it, and their sessions can still take themselves out of
// `connections`.
struct HttpServer::State {
    State(HttpServerOptions o, const RsaKeyPair& k) : options(std::move(o)), keys(k) {}

    // Declared before the I/O context: connections still in its queues are destroyed with it, and
    // they reach these on the way out.
    HttpServerOptions options;
    // Not owned: the key pair has to outlive the server.
    const RsaKeyPair& keys;
    EventHub hub;
    // Plain pointers, entered by a session's constructor and removed by its destructor, so the set
    // never keeps a connection alive.
    std::unordered_set<Connection*> connections;
    // Copies the size of `connections` on each change, so that other threads can read the number
    // without touching the set.
    std::atomic<std::size_t> connectionCount{0};
    // Set for HTTPS only. Its presence decides which kind of session is started and whether
    // session cookies are marked Secure.
    std::optional<asio::ssl::context> tls;
    // Null until Run sets it, which happens before the first connection is accepted; the request
    // handlers use it without a test.
    MethodTable* methods = nullptr;
    bool stopping = false;
    std::string scheme = "http";
    asio::ip::address address;
    std::atomic<unsigned short> port{0};
    base::Lifetime life;

    // The hint of 1 tells Asio that a single thread runs this context, which the unlocked members
    // above rely on as well.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer sweep{io};
    asio::steady_timer tick{io};
    std::optional<asio::signal_set> signals;
    std::optional<asio::signal_set> endStreamSignal;

    // The reply to one method call (never the event stream).
    Response Answer(const Request& request, const std::string& peer, std::string& logName);
    // The shared object `target` names, when it names one the method table serves.
    std::optional<ObjectTarget> ObjectTargetOf(const Request& request) const;
    // The reply to "<path>?update".
    Response AnswerUpdate(const Request& request, const std::string& peer, std::string_view path);
    // Starts `stream` listening to `path`; none when it listens, else the refusal to send instead.
    std::optional<Response> StartListening(const Request& request, std::string_view path, const Caller& caller,
                                           LineStream& stream);
    // A method call's arguments from the request body (decrypted when sent encrypted), or the refusal.
    std::variant<Json, Response> ArgumentsOf(const Request& request);
    // The caller of a stream (the event stream by POST, a listen stream by GET: `verb`), or the
    // refusal to send instead; `what` names the stream in refusals and logs.
    std::variant<Caller, Response> AdmitStream(const Request& request, const std::string& peer, bhttp::verb verb,
                                               std::string_view what);
    Caller CallerOf(const Request& request, const std::string& peer);
    void DoStop();
    // Ends every open stream, events and shared objects alike; the server goes on serving.
    void EndStreams();
    // One wait reports one signal, so the handler has to arm the next wait itself.
    void ArmEndStreamSignal();
};

Caller HttpServer::State::CallerOf(const Request& request, const std::string& peer) {
    Caller caller;
    caller.Address = peer;
    // Behind the cluster's proxy every peer is the proxy: the player is the one it forwarded for.
    if (std::find(options.TrustedProxies.begin(), options.TrustedProxies.end(), peer) != options.TrustedProxies.end())
        if (std::string forwarded = ForwardedFor(request); !forwarded.empty()) caller.Address = std::move(forwarded);
    caller.DeviceType = HeaderText(request, "X-DeviceType");
    caller.ClientVersion = HeaderText(request, "X-ClientVersion");
    std::string sessionId = SessionIdOf(request);
    if (!sessionId.empty()) {
        caller.AccountId = methods->ResolveSession(sessionId);
        // The id is kept only when it resolves to an account, so a caller has both AccountId and
        // SessionId or neither. An expired or invented cookie is treated like none at all.
        if (caller.AccountId) caller.SessionId = std::move(sessionId);
    }
    return caller;
}

// Checks run from cheap to costly: name, verb, known method, session, body. What a method refuses
// through MethodError still goes out with status 200 and an error envelope; other statuses are
// kept for requests that never got as far as a working call.
Response HttpServer::State::Answer(const Request& request, const std::string& peer, std::string& logName) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const auto refuse = [&](bhttp::status status, std::string_view message, std::string_view errorId) {
        return EnvelopeResponse(status, version, keepAlive, protocol::ErrorReply(message, errorId));
    };
    const std::string_view target(request.target().data(), request.target().size());
    // A target outside the prefix becomes an empty name, which IsMethodName refuses.
    const std::string_view method = target.starts_with(RoutePrefix) ? target.substr(RoutePrefix.size()) : std::string_view{};
    if (!IsMethodName(method)) return refuse(bhttp::status::not_found, "Unknown method", "UnknownMethod");
    // Set only after the name has passed the check, so a log line never carries arbitrary text
    // from the target.
    logName = method;
    if (request.method() != bhttp::verb::post) {
        Response response = refuse(bhttp::status::method_not_allowed, "Only POST is accepted", "MethodNotAllowed");
        response.set(bhttp::field::allow, "POST");
        return response;
    }
    try {
        if (!methods->Knows(method)) return refuse(bhttp::status::not_found, "Unknown method", "UnknownMethod");
        const Caller caller = CallerOf(request, peer);
        // Tested before the body is read into arguments, so a caller without a session costs no
        // decryption or parsing.
        if (methods->NeedsSession(method) && !caller.AccountId)
            return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
        auto read = ArgumentsOf(request);
        if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
        Json& arguments = std::get<Json>(read);

        MethodOutcome outcome = methods->Call(method, arguments, caller);
        Response response = EnvelopeResponse(bhttp::status::ok, version, keepAlive, protocol::OkReply(std::move(outcome.Payload)));
        if (outcome.NewSessionId) {
            // Throwing here lands in the handler below: the caller gets "InternalError" and no
            // cookie, and the log tells why.
            if (!IsSessionId(*outcome.NewSessionId)) throw std::logic_error("a session id that cannot be a cookie");
            std::string cookie = fmt::format("{}={}; Path=/lettrix/; HttpOnly; SameSite=Strict", SessionCookie,
                                             *outcome.NewSessionId);
            // Secure makes the client send the cookie over HTTPS only, so it is left off when the
            // server speaks plain HTTP.
            if (tls) cookie += "; Secure";
            response.set(bhttp::field::set_cookie, cookie);
        }
        return response;
    } catch (const MethodError& error) {
        return refuse(bhttp::status::ok, error.what(), error.ErrorId());
    } catch (const UnauthorizedError&) {
        return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
    } catch (const std::exception& error) {
        // The text of an unexpected exception goes to the log only; the caller gets the general
        // reply at the end of the function.
        spdlog::error("{}: the method failed: {}", logName, error.what());
    } catch (...) {
        spdlog::error("{}: the method failed", logName);
    }
    return refuse(bhttp::status::ok, "Internal server error", "InternalError");
}

// Checks the content type, decrypts when the header asks for it, then parses within the limits of
// `options.Body`. A Response in the result is a finished refusal that the caller sends unchanged;
// otherwise it holds the arguments.
std::variant<Json, Response> HttpServer::State::ArgumentsOf(const Request& request) {
    const auto refuse = [&](bhttp::status status, std::string_view message) {
        return EnvelopeResponse(status, request.version(), request.keep_alive(), protocol::ErrorReply(message, "BadRequest"));
    };
    if (!IsJsonContentType(request))
        return refuse(bhttp::status::unsupported_media_type, "The request body must be application/json");
    const auto encryption = request.find("X-Encryption");
    // The value has to be exactly "Present"; with anything else the body is read as plain JSON.
    const bool encrypted = encryption != request.end() && encryption->value() == "Present";
    std::string plaintext;
    if (encrypted) {
        auto decrypted = keys.Decrypt(request.body());
        if (!decrypted) return refuse(bhttp::status::bad_request, "The encrypted body could not be decrypted");
        plaintext = std::move(*decrypted);
    }
    auto parsed = ParseArguments(encrypted ? plaintext : request.body(), options.Body);
    if (auto* refusal = std::get_if<BodyRefusal>(&parsed)) return refuse(bhttp::status::bad_request, refusal->Message);
    Json& arguments = std::get<Json>(parsed);
    // The nonce belongs to the encryption, so it is taken out and a method sees the same arguments
    // whether or not they came encrypted.
    if (encrypted) arguments.erase("encryptionNonce");
    return std::move(arguments);
}

// Splits at the first '?': a target of the prefix followed by "a/b?listen" gives Path "a/b" and
// Operation "listen". Without a '?', or with a path the method table does not know, the result is
// empty and Serve treats the request as a method call. The operation is not checked here.
std::optional<ObjectTarget> HttpServer::State::ObjectTargetOf(const Request& request) const {
    const std::string_view target(request.target().data(), request.target().size());
    if (!target.starts_with(RoutePrefix)) return std::nullopt;
    const std::string_view rest = target.substr(RoutePrefix.size());
    const std::size_t query = rest.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    ObjectTarget object{rest.substr(0, query), rest.substr(query + 1)};
    if (!methods->IsSharedObjectPath(object.Path)) return std::nullopt;
    return object;
}

// Works like Answer for one shared object, with two differences: a session is required for each
// update, and the error id "NotFound" goes out as status 404 instead of 200.
Response HttpServer::State::AnswerUpdate(const Request& request, const std::string& peer, std::string_view path) {
    const unsigned version = request.version();
    const bool keepAlive = request.keep_alive();
    const auto refuse = [&](bhttp::status status, std::string_view message, std::string_view errorId) {
        return EnvelopeResponse(status, version, keepAlive, protocol::ErrorReply(message, errorId));
    };
    if (request.method() != bhttp::verb::post) {
        Response response = refuse(bhttp::status::method_not_allowed, "Only POST is accepted", "MethodNotAllowed");
        response.set(bhttp::field::allow, "POST");
        return response;
    }
    try {
        const Caller caller = CallerOf(request, peer);
        if (!caller.AccountId) return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
        auto read = ArgumentsOf(request);
        if (auto* refusal = std::get_if<Response>(&read)) return std::move(*refusal);
        // This `version` is what the update returned and hides the HTTP version declared above,
        // which is why the reply takes that from the request again.
        Json version = methods->Update(path, std::get<Json>(read), caller);
        return EnvelopeResponse(bhttp::status::ok, request.version(), keepAlive, protocol::OkReply(std::move(version)));
    } catch (const MethodError& error) {
        return refuse(error.ErrorId() == "NotFound" ? bhttp::status::not_found : bhttp::status::ok, error.what(),
                      error.ErrorId());
    } catch (const UnauthorizedError&) {
        return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
    } catch (const std::exception& error) {
        spdlog::error("{}?update failed: {}", path, error.what());
    } catch (...) {
        spdlog::error("{}?update failed", path);
    }
    return refuse(bhttp::status::ok, "Internal server error", "InternalError");
}

// Listening starts before any header is written, so that a refusal can still be sent as an
// ordinary reply with its own status. An empty result obliges the caller to call StopListening
// later.
std::optional<Response> HttpServer::State::StartListening(const Request& request, std::string_view path,
                                                          const Caller& caller, LineStream& stream) {
    const auto refuse = [&](bhttp::status status, std::string_view message, std::string_view errorId) {
        return EnvelopeResponse(status, request.version(), request.keep_alive(), protocol::ErrorReply(message, errorId));
    };
    try {
        // No StopListening follows a refusal, so a Listen that throws must not have kept `stream`.
        methods->Listen(path, caller, stream);
        return std::nullopt;
    } catch (const MethodError& error) {
        const bhttp::status status = error.ErrorId() == "NotFound"    ? bhttp::status::not_found
                                     : error.ErrorId() == "Forbidden" ? bhttp::status::forbidden
                                                                      : bhttp::status::ok;
        return refuse(status, error.what(), error.ErrorId());
    } catch (const UnauthorizedError&) {
        return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
    } catch (const std::exception& error) {
        spdlog::error("{}?listen failed: {}", path, error.what());
    } catch (...) {
        spdlog::error("{}?listen failed", path);
    }
    return refuse(bhttp::status::ok, "Internal server error", "InternalError");
}

// A returned Caller always has an AccountId; Serve dereferences it without asking again.
std::variant<Caller, Response> HttpServer::State::AdmitStream(const Request& request, const std::string& peer,
                                                             bhttp::verb verb, std::string_view what) {
    const auto refuse = [&](bhttp::status status, std::string_view message, std::string_view errorId) {
        return EnvelopeResponse(status, request.version(), request.keep_alive(), protocol::ErrorReply(message, errorId));
    };
    if (request.method() != verb) {
        const std::string verbName(bhttp::to_string(verb));
        Response response = refuse(bhttp::status::method_not_allowed, "Only " + verbName + " is accepted", "MethodNotAllowed");
        response.set(bhttp::field::allow, verbName);
        return response;
    }
    // The version is written as 10 or 11. Streams are sent in chunks, which HTTP/1.0 does not
    // have.
    if (request.version() < 11) return refuse(bhttp::status::bad_request, fmt::format("{} needs HTTP/1.1", what), "BadRequest");
    try {
        Caller caller = CallerOf(request, peer);
        if (!caller.AccountId) return refuse(bhttp::status::unauthorized, "No valid session", "Unauthorized");
        return caller;
    } catch (const std::exception& error) {
        spdlog::error("{}: resolving the session failed: {}", what, error.what());
    }
    return refuse(bhttp::status::ok, "Internal server error", "InternalError");
}

namespace {

// One connection: requests answered one after the other until it closes or turns into an event stream.
template <class Stream>
class Session final : public Connection, public EventStream, public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool IsTls = std::is_same_v<Stream, TlsStream>;

    // Enters the connection in the shared set at once, so the cap in AcceptLoop counts it before
    // the next one is accepted.
    Session(HttpServer::State& state, Stream stream, std::string peer)
        : _state(state), _serverLife(state.life.Liveness()), _stream(std::move(stream)), _peer(std::move(peer)) {
        _state.connections.insert(this);
        _state.connectionCount = _state.connections.size();
    }
    ~Session() override {
        // When the State is already gone there is no set to leave, and touching `_state` would use
        // a dead reference.
        if (_serverLife.expired()) return;
        _state.connections.erase(this);
        _state.connectionCount = _state.connections.size();
    }

    // Serves the connection to its end; the frame keeps the session alive.
    static awaitable<void> Run(std::shared_ptr<Session> self) {
        // The coroutine is started detached, which ignores its outcome, so a failure is logged
        // here or nowhere.
        try {
            co_await self->Serve();
        } catch (const std::exception& error) {
            spdlog::error("a connection failed: {}", error.what());
        } catch (...) {
            spdlog::error("a connection failed");
        }
        // Serve often returns early after a failed read or write without closing; this does it for
        // those cases and has no effect on a connection closed already.
        self->Close();
    }

    // Can be called repeatedly and from any step. It does not destroy the session: the pending
    // read or write ends with an error, and the coroutine or handler holding the session then lets
    // go of it.
    void Close() override {
        if (_closed) return;
        _closed = true;
        beast::error_code ignored;
        Lowest().socket().shutdown(tcp::socket::shutdown_both, ignored);
        Lowest().close();
    }

    // True only once the stream's header is out. Until then a stop closes the connection outright,
    // since no chunk could be written yet.
    bool IsStream() const override { return _streaming; }

    void EndIfListening() override {
        if (_listening) End();
    }

    void Tick(Clock::time_point now) override {
        if (!_streaming || _closed) return;
        // A stream runs without the socket's own timer, so a client that has stopped reading is
        // noticed here, by how long the current write has been going on.
        if (_writing && now - _writeStarted > _state.options.WriteTimeout) {
            spdlog::warn("event: dropping a stream whose client stopped reading");
            Close();
        } else if (!_writing && !_ending && now - _lastWrite >= _state.options.HeartbeatInterval) {
            // One blank line shared by the streams of this kind, so a heartbeat allocates no text
            // of its own.
            static const auto blank = std::make_shared<const std::string>("\n");
            Send(blank);
        }
    }

    // Adds a line to the queue and starts a write if none is running; otherwise the running
    // write's handler picks it up. Lines for a closed or ending stream are dropped silently.
    void Send(std::shared_ptr<const std::string> line) override {
        if (_closed || _ending) return;
        // The same sum is taken off again in WriteNext, so the two must stay equal. A heartbeat of
        // one byte counts as 1 + 64 = 65.
        _queuedBytes += line->size() + QueueEntryCost;
        // The line being written stays in the queue until it is done, so it counts too. A client
        // that is too slow loses the whole stream rather than single lines.
        if (_queuedBytes > _state.options.MaxQueuedEventBytes) {
            spdlog::warn("event: dropping a stream that fell too far behind");
            Close();
            return;
        }
        _queue.push_back(std::move(line));
        if (!_writing) WriteNext();
    }

    // Lines already queued still go out, then the closing chunk. While the header is held back
    // WriteNext returns at once, and StreamObject resumes the ending later.
    void End() override {
        if (_closed || _ending) return;
        _ending = true;
        if (!_writing) WriteNext();
    }

private:
    // Bookkeeping counted against the queue's bound with each line, so blank lines cannot pile up.
    static constexpr std::size_t QueueEntryCost = 64;

    // The timeouts and the socket belong to the TCP layer, which lies under the TLS stream or is
    // the stream itself.
    beast::tcp_stream& Lowest() { return beast::get_lowest_layer(_stream); }

    // Reads requests in a loop and sends each reply before the next read, so replies keep the
    // order of the requests. A stream takes over the connection for good: once it ends, the loop
    // is not entered again.
    awaitable<void> Serve() {
        beast::error_code ec;
        if constexpr (IsTls) {
            Lowest().expires_after(_state.options.RequestTimeout);
            co_await _stream.async_handshake(asio::ssl::stream_base::server, redirect_error(use_awaitable, ec));
            if (ec) co_return;
        }
        bool first = true;
        for (;;) {
            // A parser serves one message, so each round needs a new one. `_buffer` lives on
            // between rounds, as it may already hold the start of the next request.
            bhttp::request_parser<bhttp::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(_state.options.MaxHeaderBytes));
            parser.body_limit(_state.options.MaxBodyBytes);
            // A new connection has to deliver its first header within RequestTimeout; between
            // later requests the client may stay quiet for IdleTimeout.
            Lowest().expires_after(first ? _state.options.RequestTimeout : _state.options.IdleTimeout);
            first = false;
            // The header is read apart from the body so that "Expect: 100-continue" can be
            // answered in between: such a client may hold its body back until it is told to go on.
            co_await bhttp::async_read_header(_stream, _buffer, parser, redirect_error(use_awaitable, ec));
            if (ec) {
                co_await Refuse(ec);
                co_return;
            }
            // The body gets a full RequestTimeout of its own, however long the header took.
            Lowest().expires_after(_state.options.RequestTimeout);
            const auto expect = parser.get().find(bhttp::field::expect);
            if (expect != parser.get().end() && EqualsIgnoringCase({expect->value().data(), expect->value().size()}, "100-continue")) {
                static constexpr std::string_view proceed = "HTTP/1.1 100 Continue\r\n\r\n";
                co_await asio::async_write(_stream, asio::buffer(proceed.data(), proceed.size()), redirect_error(use_awaitable, ec));
                if (ec) co_return;
            }
            co_await bhttp::async_read(_stream, _buffer, parser, redirect_error(use_awaitable, ec));
            if (ec) {
                co_await Refuse(ec);
                co_return;
            }
            // Taken after the whole request is in, so the logged time covers the work and the
            // writing of the reply but not a slow upload.
            const Clock::time_point started = Clock::now();
            const Request request = parser.release();
            std::string logName = "-";
            Response response;
            const std::string_view target(request.target().data(), request.target().size());
            // Only the exact target matches; with a query added it is no longer the event stream
            // and falls through to the branches below.
            if (target == fmt::format("{}{}", RoutePrefix, EventMethod)) {
                logName = EventMethod;
                auto admitted = _state.AdmitStream(request, _peer, bhttp::verb::post, "The event stream");
                if (auto* caller = std::get_if<Caller>(&admitted)) {
                    co_await StreamEvents(*caller->AccountId, caller->SessionId, started);
                    co_return;
                }
                response = std::move(std::get<Response>(admitted));
            } else if (const std::optional<ObjectTarget> object = _state.ObjectTargetOf(request)) {
                const std::string path(object->Path);
                // The operation is the caller's text and may be long; 16 characters are enough to
                // recognise it in the log.
                logName = fmt::format("{}?{}", path, object->Operation.substr(0, 16));
                if (object->Operation == "listen") {
                    auto admitted = _state.AdmitStream(request, _peer, bhttp::verb::get, "A listen stream");
                    if (auto* caller = std::get_if<Caller>(&admitted)) {
                        // Lines sent before the header is out wait in the queue.
                        _holding = true;
                        // Set before StartListening, because Listen is handed this session and may
                        // send to it, or end it, before it returns.
                        _listening = true;
                        std::optional<Response> refusal = _state.StartListening(request, path, *caller, *this);
                        if (!refusal) {
                            co_await StreamObject(path, started);
                            co_return;
                        }
                        // The connection goes on as an ordinary one, so all that the failed
                        // attempt left behind is undone: lines queued for the stream must not
                        // follow the refusal, and an End received meanwhile must not count.
                        _holding = false;
                        _listening = false;
                        _queue.clear();
                        _queuedBytes = 0;
                        _ending = false;
                        response = std::move(*refusal);
                    } else {
                        response = std::move(std::get<Response>(admitted));
                    }
                } else if (object->Operation == "update") {
                    response = _state.AnswerUpdate(request, _peer, path);
                } else {
                    response = EnvelopeResponse(bhttp::status::not_found, request.version(), request.keep_alive(),
                                                protocol::ErrorReply("Unknown shared object operation", "UnknownMethod"));
                }
            } else {
                response = _state.Answer(request, _peer, logName);
            }
            // The handling above can close the connection itself, for example when lines held for
            // a listen stream exceed the queue's bound.
            if (_closed) co_return;
            Lowest().expires_after(_state.options.WriteTimeout);
            co_await bhttp::async_write(_stream, response, redirect_error(use_awaitable, ec));
            spdlog::info("{} {} {:.2f} ms", logName, response.result_int(), MillisecondsSince(started));
            if (ec) co_return;
            // Not kept alive when the client asked for that or speaks HTTP/1.0 without asking to
            // stay connected.
            if (!response.keep_alive()) {
                co_await DrainAndClose();
                co_return;
            }
        }
    }

    // Answers a request that could not be read, when it deserves an answer, and closes.
    awaitable<void> Refuse(beast::error_code ec) {
        // `bad_target` serves only to get at the category of HTTP errors: a time-out or socket
        // error belongs to another one and gets no answer.
        if (_closed || ec.category() != bhttp::make_error_code(bhttp::error::bad_target).category() ||
            ec == bhttp::error::end_of_stream || ec == bhttp::error::partial_message)
            co_return;  // the peer went, a time-out, or the server is stopping: nobody to answer
        bhttp::status status = bhttp::status::bad_request;
        std::string_view message = "The request is not valid HTTP";
        if (ec == bhttp::error::body_limit) {
            status = bhttp::status::payload_too_large;
            message = "The request body is too large";
        } else if (ec == bhttp::error::header_limit) {
            status = bhttp::status::request_header_fields_too_large;
            message = "The request headers are too large";
        }
        // There may be no usable request to take the version from, so the reply is plain HTTP/1.1.
        // It ends the connection, because where the next request would begin is unknown.
        Response response = EnvelopeResponse(status, 11, false, protocol::ErrorReply(message, "BadRequest"));
        Lowest().expires_after(_state.options.WriteTimeout);
        beast::error_code written;
        co_await bhttp::async_write(_stream, response, redirect_error(use_awaitable, written));
        spdlog::info("- {} (unreadable request)", response.result_int());
        if (!written) co_await DrainAndClose();
    }

    // Ends the sending side and reads what the peer still sends (bounded), so that closing does not
    // reset the connection before the peer has read the reply.
    awaitable<void> DrainAndClose() {
        beast::error_code ec;
        // Plain connections end their sending side here. With TLS this is left out, as it would
        // cut off the socket underneath the TLS layer.
        if constexpr (!IsTls) Lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
        // Set once for the whole loop, so the two seconds are a total and a peer that trickles
        // bytes cannot extend them.
        Lowest().expires_after(std::chrono::seconds(2));
        std::array<char, 2048> scratch;
        // Stops at 1 MiB, which takes at least 512 reads of 2048 bytes, or when the peer ends, the
        // time is up or the connection is closed.
        for (std::size_t drained = 0; drained < 1024 * 1024 && !_closed;) {
            const std::size_t n = co_await _stream.async_read_some(asio::buffer(scratch), redirect_error(use_awaitable, ec));
            if (ec) break;
            drained += n;
        }
        Close();
    }

    // A stream's header ("text/plain", chunked); false when the stream cannot go on.
    awaitable<bool> WriteStreamHead() {
        beast::error_code ec;
        bhttp::response<bhttp::empty_body> head{bhttp::status::ok, 11};
        head.set(bhttp::field::content_type, "text/plain");
        head.set(bhttp::field::cache_control, "no-store");
        // The connection serves nothing else after the stream, so the client is told that it will
        // not be reused.
        head.keep_alive(false);
        // Only the header is written by the serializer; WriteNext frames the chunks by hand
        // afterwards.
        head.chunked(true);
        bhttp::response_serializer<bhttp::empty_body> serializer{head};
        Lowest().expires_after(_state.options.WriteTimeout);
        co_await bhttp::async_write_header(_stream, serializer, redirect_error(use_awaitable, ec));
        // A stop during this write has already gone through the open streams; one opened now would
        // not be told to end.
        if (ec || _closed || _state.stopping) co_return false;
        // Streams live long and there may be thousands: give back what reading the request took.
        Lowest().expires_never();
        _buffer.clear();
        _buffer.shrink_to_fit();
        // From here on Tick sends heartbeats, and a stop ends the stream gently instead of closing
        // it.
        _streaming = true;
        _lastWrite = Clock::now();
        co_return true;
    }

    // Waits until the client goes: a read kept pending notices at once; whatever it sends is ignored.
    awaitable<void> ReadUntilGone() {
        beast::error_code ec;
        std::array<char, 16> scratch;
        for (;;) {
            // Close makes this read fail, so the loop also ends when the server drops the stream.
            // It runs beside the writes: one read and one write may be pending at the same time.
            co_await _stream.async_read_some(asio::buffer(scratch), redirect_error(use_awaitable, ec));
            if (ec) break;
        }
    }

    // The event stream: the header, then lines written as they come, until either side ends it.
    awaitable<void> StreamEvents(std::int64_t accountId, std::string sessionId, Clock::time_point started) {
        const bool open = co_await WriteStreamHead();
        if (!open) co_return;
        spdlog::info("event 200 {:.2f} ms (stream opened)", MillisecondsSince(started));
        std::weak_ptr<char> hubLife = _state.hub.Liveness();
        // Opened only after the header is out, since an event sent earlier would be written ahead
        // of it.
        _state.hub.Open(accountId, sessionId, *this);
        co_await ReadUntilGone();
        // The hub may already have dropped this stream, or hold a newer one for the session;
        // Closed then changes nothing.
        if (!hubLife.expired()) _state.hub.Closed(sessionId, *this);
        Close();
        spdlog::info("event stream closed after {:.0f} s", MillisecondsSince(started) / 1000);
    }

    // A shared object's listen stream, already listening: the header, then the lines held back
    // meanwhile and those that follow, until either side ends it.
    awaitable<void> StreamObject(std::string path, Clock::time_point started) {
        const bool open = co_await WriteStreamHead();
        if (open) {
            spdlog::info("{}?listen 200 {:.2f} ms (listening)", path, MillisecondsSince(started));
            // Lines that came since Listen are waiting in the queue. Lifting the hold alone sends
            // nothing, so WriteNext is called to start on them, or to write the last chunk if the
            // stream was ended meanwhile.
            _holding = false;
            if (!_writing) WriteNext();
            co_await ReadUntilGone();
        }
        _listening = false;
        // Done even when the header could not be written, since listening began before it. The
        // method table was given a reference to this session and must drop it before the session
        // is destroyed.
        _state.methods->StopListening(*this);
        Close();
        if (open) spdlog::info("{} listen closed after {:.0f} s", path, MillisecondsSince(started) / 1000);
    }

    // Writes the front line as one chunk; its handler removes the line and calls this again until
    // the queue is empty. `_writing` keeps it to one write at a time, so callers test it first.
    void WriteNext() {
        if (_closed || _holding) return;
        if (_queue.empty()) {
            if (_ending) WriteLastChunk();
            return;
        }
        // A reference is enough, as the line stays at the front of the queue until its write has
        // finished.
        const std::string& line = *_queue.front();
        // The chunk's size in hexadecimal: a line of 26 bytes gives "1a". A line must not be
        // empty, because a chunk of size 0 ends the body. Kept in a member since Asio does not
        // copy the buffers it is given.
        _chunkHeader = fmt::format("{:x}\r\n", line.size());
        static constexpr std::string_view lineEnd = "\r\n";
        const std::array<asio::const_buffer, 3> buffers{asio::buffer(_chunkHeader), asio::buffer(line),
                                                        asio::buffer(lineEnd.data(), lineEnd.size())};
        _writing = true;
        _writeStarted = Clock::now();
        // The handler holds the session, so its queue and chunk header outlast the write even if
        // the coroutine ends first.
        asio::async_write(_stream, buffers, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            self->_writing = false;
            if (ec) {
                self->Close();
                return;
            }
            self->_queuedBytes -= self->_queue.front()->size() + QueueEntryCost;
            self->_queue.pop_front();
            self->_lastWrite = Clock::now();
            self->WriteNext();
        });
    }

    // Reached only with an empty queue on an ending stream. The chunk of size 0 tells the client
    // that the stream is complete and was not cut off; whether or not it gets through, the
    // connection is closed afterwards.
    void WriteLastChunk() {
        static constexpr std::string_view last = "0\r\n\r\n";
        _writing = true;
        _writeStarted = Clock::now();
        asio::async_write(_stream, asio::buffer(last.data(), last.size()),
                          [self = this->shared_from_this()](beast::error_code, std::size_t) {
                              self->_writing = false;
                              self->Close();
                          });
    }

    HttpServer::State& _state;
    // Expires with the State, which the destructor asks before it touches `_state`.
    std::weak_ptr<char> _serverLife;
    Stream _stream;
    // Bytes read past the end of one request wait here for the next.
    beast::flat_buffer _buffer;
    std::string _peer;
    bool _closed = false;
    // The event stream's side.
    bool _streaming = false;
    bool _writing = false;
    bool _ending = false;
    bool _holding = false;    // a listen stream whose header is not out yet
    bool _listening = false;  // streams a shared object
    std::deque<std::shared_ptr<const std::string>> _queue;
    // Sum over `_queue` of each line's size plus QueueEntryCost.
    std::size_t _queuedBytes = 0;
    std::string _chunkHeader;
    Clock::time_point _writeStarted;
    Clock::time_point _lastWrite;
};

// Hands an accepted socket to a session of its own (outside any coroutine: see base/README.md,
// "Token copies in a loop").
void StartSession(HttpServer::State& state, tcp::socket socket) {
    beast::error_code ec;
    // Event lines are short; without this the system could hold them back to join them with later
    // ones. A failure only costs speed and is ignored.
    socket.set_option(tcp::no_delay(true), ec);
    const auto remote = socket.remote_endpoint(ec);
    // The peer may be gone before its address is read; the session then starts all the same and
    // fails at its first read.
    std::string peer = ec ? std::string("unknown") : remote.address().to_string();
    if (state.tls) {
        auto session = std::make_shared<Session<TlsStream>>(state, TlsStream(beast::tcp_stream(std::move(socket)), *state.tls),
                                                            std::move(peer));
        asio::co_spawn(state.io, Session<TlsStream>::Run(std::move(session)), asio::detached);
    } else {
        auto session = std::make_shared<Session<PlainStream>>(state, PlainStream(std::move(socket)), std::move(peer));
        asio::co_spawn(state.io, Session<PlainStream>::Run(std::move(session)), asio::detached);
    }
}

// A connection over the cap gets a short answer, as far as the socket takes it at once, and is closed.
void RefuseBusy(tcp::socket& socket) {
    static const std::string busy = [] {
        const std::string body = Dump(protocol::ErrorReply("The server is busy", "Busy"));
        return fmt::format("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                           "Content-Length: {}\r\nConnection: close\r\n\r\n{}", body.size(), body);
    }();
    beast::error_code ec;
    // Without this a peer that does not read could hold up the accept loop, and with it the whole
    // I/O thread.
    socket.non_blocking(true, ec);
    socket.write_some(asio::buffer(busy), ec);
    socket.close(ec);
}

awaitable<void> AcceptLoop(HttpServer::State& state) {
    asio::steady_timer pause(state.io);
    for (;;) {
        tcp::socket socket(state.io);
        beast::error_code ec;
        co_await state.acceptor.async_accept(socket, redirect_error(use_awaitable, ec));
        // Tested before `ec`, because closing the acceptor for a stop also ends the accept with an
        // error, which is no reason to try again.
        if (state.stopping || !state.acceptor.is_open()) co_return;
        if (ec) {
            // Out of descriptors or a peer that went before it was taken: try again shortly.
            spdlog::warn("accepting a connection failed: {}", ec.message());
            // A lack of descriptors does not pass at once; without the pause the loop would spin
            // and fill the log.
            pause.expires_after(std::chrono::milliseconds(50));
            co_await pause.async_wait(redirect_error(use_awaitable, ec));
            continue;
        }
        // Open streams count like any other connection, so they use up the cap too.
        if (state.connectionCount >= state.options.MaxConnections) {
            RefuseBusy(socket);
            continue;
        }
        StartSession(state, std::move(socket));
    }
}

awaitable<void> SweepLoop(HttpServer::State& state) {
    // A fifth of the shorter interval, but at least 10 ms: a heartbeat of 20 s and a write
    // time-out of 10 s give a look every 2 s. A heartbeat or time-out is therefore noticed up to
    // one period late.
    const auto period = std::max<std::chrono::milliseconds>(
        std::chrono::milliseconds(10), std::min(state.options.HeartbeatInterval, state.options.WriteTimeout) / 5);
    beast::error_code ec;
    while (!state.stopping) {
        state.sweep.expires_after(period);
        co_await state.sweep.async_wait(redirect_error(use_awaitable, ec));
        if (state.stopping) break;
        const Clock::time_point now = Clock::now();
        // Tick may close a connection but does not destroy it on the spot, as its coroutine still
        // holds it, so the set does not change during the walk.
        for (Connection* connection : state.connections) connection->Tick(now);
    }
    // Stopping: streams write their last chunk; whatever has not closed after a moment is closed.
    for (int i = 0; i < 40 && !state.connections.empty(); ++i) {
        // 40 rounds of 50 ms give the streams about two seconds; the loop ends sooner once no
        // connection is left.
        state.sweep.expires_after(std::chrono::milliseconds(50));
        co_await state.sweep.async_wait(redirect_error(use_awaitable, ec));
    }
    for (Connection* connection : state.connections) connection->Close();
}

// The method table's timed work, about once a second.
awaitable<void> TickLoop(HttpServer::State& state) {
    beast::error_code ec;
    while (!state.stopping) {
        state.tick.expires_after(state.options.TickInterval);
        co_await state.tick.async_wait(redirect_error(use_awaitable, ec));
        if (state.stopping) break;
        try {
            // Runs on the I/O thread, so requests and streams wait until it returns. An exception
            // is logged and the next round comes as usual.
            state.methods->Tick();
        } catch (const std::exception& error) {
            spdlog::error("the timed work failed: {}", error.what());
        }
    }
}

}  // namespace

void HttpServer::State::EndStreams() {
    // Ending a stream may make its connection go; walk a copy.
    const std::vector<Connection*> open(connections.begin(), connections.end());
    // Covers the shared objects' streams; event streams ignore this call and are ended through the
    // hub below.
    for (Connection* connection : open)
        if (connection->IsStream()) connection->EndIfListening();
    hub.EndAll();
}

void HttpServer::State::DoStop() {
    if (stopping) return;
    // Set before anything is cancelled: the loops wake up from the cancelled waits and look at
    // this flag to know that they should finish.
    stopping = true;
    beast::error_code ec;
    acceptor.close(ec);
    sweep.cancel();
    tick.cancel();
    // A pending signal wait counts as work and would keep Run from returning.
    if (signals) signals->cancel(ec);
    if (endStreamSignal) endStreamSignal->cancel(ec);
    // Ending a stream may make its connection go; walk a copy.
    const std::vector<Connection*> open(connections.begin(), connections.end());
    for (Connection* connection : open) {
        // A connection that is no stream is cut at once, even in the middle of a reply. Listen
        // streams are ended here and event streams by the hub below, so both can still write what
        // is queued.
        if (!connection->IsStream())
            connection->Close();
        else
            connection->EndIfListening();
    }
    hub.EndAll();
}

HttpServer::HttpServer(HttpServerOptions options, const RsaKeyPair& keys)
    : _state(std::make_unique<State>(std::move(options), keys)) {
    State& state = *_state;
    // Throws StartError on unusable options, so the address below is known to parse and its error
    // code needs no look.
    CheckOptions(state.options);
    beast::error_code ec;
    state.address = asio::ip::make_address(state.options.ListenAddress, ec);
    if (state.options.TlsCertificate) {
        state.scheme = "https";
        state.tls.emplace(MakeTlsContext(state.options));
    }
}

void HttpServer::CheckOptions(const HttpServerOptions& options) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(options.ListenAddress, ec);
    if (ec) throw StartError("Not an IP address to listen on: " + options.ListenAddress);
    // Compares presence only: both given or both missing passes, one alone is refused.
    if (options.TlsCertificate.has_value() != options.TlsKey.has_value())
        throw StartError("HTTPS needs both a certificate and its key");
    if (!options.TlsCertificate && !address.is_loopback())
        throw StartError("Plain HTTP is for loopback addresses only; give --tls-cert and --tls-key to listen on " +
                         options.ListenAddress);
    // The context is built and thrown away just to find an unreadable or unsuitable file now, as a
    // StartError.
    if (options.TlsCertificate) MakeTlsContext(options);
}

// Defined here because destroying the unique_ptr needs the complete State, which the header does
// not have.
HttpServer::~HttpServer() = default;

EventHub& HttpServer::Events() { return _state->hub; }

std::string HttpServer::Listen() {
    State& state = *_state;
    const tcp::endpoint endpoint(state.address, state.options.ListenPort);
    beast::error_code ec;
    state.acceptor.open(endpoint.protocol(), ec);
    // Each step runs only if the earlier ones worked, so `ec` keeps the first failure for the
    // message. Reusing the address lets a restarted server bind while old connections are still
    // winding down.
    if (!ec) state.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) state.acceptor.bind(endpoint, ec);
    if (!ec) state.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        beast::error_code ignored;
        // Leaves the acceptor closed, so that Listen can be called again after a failure.
        state.acceptor.close(ignored);
        throw StartError(fmt::format("Cannot listen on {}:{}: {}", state.options.ListenAddress,
                                     state.options.ListenPort, ec.message()));
    }
    // With a ListenPort of 0 the system picks a free port, so the real one is read back.
    state.port = state.acceptor.local_endpoint().port();
    // An IPv6 address contains colons and needs brackets in a URL to be told apart from the port.
    const std::string host = state.address.is_v6() ? "[" + state.address.to_string() + "]" : state.address.to_string();
    return fmt::format("{}://{}:{}{}", state.scheme, host, state.port.load(), RoutePrefix);
}

unsigned short HttpServer::Port() const { return _state->port; }

void HttpServer::StopOnSignals() {
    State& state = *_state;
    state.signals.emplace(state.io, SIGINT, SIGTERM);
    // The handler runs as ordinary work inside Run and not in a signal context, so it can call
    // DoStop directly.
    state.signals->async_wait([&state](const beast::error_code& ec, int) {
        if (!ec) state.DoStop();
    });
    // A set of its own, since this signal only ends the streams while the other two stop the
    // server.
    state.endStreamSignal.emplace(state.io, SIGUSR1);
    state.ArmEndStreamSignal();
}

void HttpServer::State::ArmEndStreamSignal() {
    endStreamSignal->async_wait([this](const beast::error_code& ec, int) {
        if (ec || stopping) return;
        spdlog::info("ending every open stream (SIGUSR1); clients open them again");
        EndStreams();
        ArmEndStreamSignal();
    });
}

void HttpServer::Run(MethodTable& methods) {
    State& state = *_state;
    state.methods = &methods;
    // The sweep is started even when a stop came first, as it also closes the connections that are
    // left; the other two loops would have nothing to do.
    if (!state.stopping) asio::co_spawn(state.io, AcceptLoop(state), asio::detached);
    asio::co_spawn(state.io, SweepLoop(state), asio::detached);
    if (!state.stopping) asio::co_spawn(state.io, TickLoop(state), asio::detached);
    // Blocks until no work is left, that is, until the loops have finished and the remaining
    // connections are gone.
    state.io.run();
}

void HttpServer::Stop() {
    State& state = *_state;
    // Posted rather than called, so that another thread can ask for the stop while the connections
    // are still touched by the I/O thread only. The server has to live until the posted work has
    // run.
    asio::post(state.io, [&state] { state.DoStop(); });
}

// The work never runs inside this call, not even on the I/O thread: it waits its turn there, and
// before Run it stays queued.
void HttpServer::Post(std::function<void()> work) { asio::post(_state->io, std::move(work)); }

std::size_t HttpServer::ConnectionCount() const { return _state->connectionCount; }

}  // namespace server::http
