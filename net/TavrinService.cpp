#include "net/TavrinService.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <spdlog/spdlog.h>

#include "frame/TavrinSceneManager.h"
#include "protocol/ReplyEnvelope.h"

namespace {

using Json = nlohmann::ordered_json;

std::int64_t EpochMilliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Epochs further from 1970 than this (about 31,000 years) are refused, so the arithmetic cannot overflow.
constexpr std::int64_t EpochLimit = 1'000'000'000'000'000;

// An epoch member (milliseconds since 1970) of the "syncTime" reply.
std::int64_t EpochMember(const Json& reply, const char* name) {
    auto found = reply.is_object() ? reply.find(name) : reply.end();
    if (reply.is_object() && found != reply.end() && found->is_number_integer()) {
        if (found->is_number_unsigned()) {
            if (found->get<std::uint64_t>() <= std::uint64_t{EpochLimit}) return found->get<std::int64_t>();
        } else if (const std::int64_t value = found->get<std::int64_t>(); value <= EpochLimit && value >= -EpochLimit) {
            return value;
        }
    }
    throw base::FormatException(std::string("The server's time reply lacks a usable integer \"") + name + "\"");
}

// Events nest no deeper than this; deeper lines are refused before they can cost much.
constexpr int MaximumEventDepth = 64;

bool IsBlank(const std::string& line) { return line.find_first_not_of(" \t\r\n\f\v") == std::string::npos; }

std::string TextMember(const Json& event, const char* name) {
    const auto found = event.find(name);
    if (found == event.end() || found->is_null()) return {};
    if (!found->is_string()) throw base::FormatException(std::string("An event's \"") + name + "\" is not text");
    return found->get<std::string>();
}

// One line of the event channel as an event for `userId`. The line's text stays out of the
// failure: it may carry another player's words.
TavrinEvent ParseEvent(const std::string& line, int userId) {
    const Json::parser_callback_t bounded = [](int depth, Json::parse_event_t, Json&) {
        if (depth > MaximumEventDepth) throw base::FormatException("An event nests too deeply");
        return true;
    };
    Json parsed = Json::parse(line, bounded, false);
    if (parsed.is_discarded() || !parsed.is_object()) throw base::FormatException("An event line is not a JSON object");
    TavrinEvent event;
    event.UserId = userId;
    event.Channel = TextMember(parsed, "channel");
    event.Name = TextMember(parsed, "name");
    event.DateUtc = TextMember(parsed, "dateUtc");
    if (const auto payload = parsed.find("payload"); payload != parsed.end()) event.Payload = std::move(*payload);
    return event;
}

}  // namespace

TavrinService::TavrinService(std::unique_ptr<TavrinTransport> transport, TavrinServiceHooks hooks)
    : _transport(std::move(transport)), _hooks(std::move(hooks)) {}

TavrinService::~TavrinService() {
    _closing.Cancel();
    // Listeners may outlive the service (a waiting task is torn down later): they are let go here.
    for (TavrinEventListener* listener : _listeners) listener->_service = nullptr;
}

void TavrinService::SetHooks(TavrinServiceHooks hooks) { _hooks = std::move(hooks); }

void TavrinService::SetRsaPublicKey(const std::string& xmlKey) {
    if (xmlKey.empty()) {
        _rsaKey.reset();
        return;
    }
    _rsaKey = platform::RsaPublicKey::FromXml(xmlKey);
}

std::chrono::system_clock::time_point TavrinService::Now() const {
    return _hooks.Clock ? _hooks.Clock() : std::chrono::system_clock::now();
}

std::chrono::system_clock::time_point TavrinService::ServerTime() const {
    return Now() + std::chrono::duration_cast<std::chrono::system_clock::duration>(_serverTimeDelta);
}

Json TavrinService::ExtractPayload(const TavrinReply& reply) {
    // The whole header value is compared: a charset parameter is refused too.
    if (reply.ContentType != "application/json")
        throw base::Exception("Invalid response content type '" + reply.ContentType + "'.");
    return protocol::ParseReply(reply.Body);
}

base::Task<Json> TavrinService::Call(std::string method, Json arguments, TavrinCallOptions options,
                                     base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    if (!_transport) throw TavrinServiceUnavailableException(method);
    if (!IsNetworkReachable()) throw base::Exception("No connection");
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) throw base::ArgumentException("The arguments of '" + method + "' must be a JSON object");

    TavrinRequest request;
    request.Method = method;
    request.KeepSession = options.KeepSession;
    if (options.Encrypt) {
        if (!_rsaKey) throw platform::CryptographicException("No RSA public key is set for encrypted calls");
        // The nonce makes every ciphertext of the same arguments different and dates it.
        arguments["encryptionNonce"] = EpochMilliseconds(Now());
        request.Body = _rsaKey->Encrypt(arguments.dump(-1, ' ', false, Json::error_handler_t::replace));
        request.Encrypted = true;
    } else {
        request.Body = arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    std::optional<int> cookie;
    if (options.SceneSafe && _hooks.ActiveSceneCookie) cookie = _hooks.ActiveSceneCookie();

    TavrinReply reply;
    try {
        reply = co_await _transport->Post(std::move(request), cancellationToken);
    } catch (const TavrinTransportException& e) {
        // An exchange that broke because it was aborted counts as cancelled.
        if (cancellationToken.IsCancellationRequested()) throw base::TaskCanceledException(e.what());
        throw;
    }
    if (reply.Status == 401 && _hooks.Unauthorized) _hooks.Unauthorized();
    if (reply.Status < 200 || reply.Status > 299) throw TavrinHttpException(method, reply.Status);
    Json payload = ExtractPayload(reply);
    // The server has carried the call out, but the screen that asked has gone.
    if (cookie && _hooks.ActiveSceneCookie() != *cookie) throw TavrinSceneIsChangedException();
    co_return payload;
}

base::Task<std::unique_ptr<TavrinStream>> TavrinService::OpenStream(TavrinRequest request,
                                                                    base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    if (!_transport) throw TavrinServiceUnavailableException(request.Method);
    if (!IsNetworkReachable()) throw base::Exception("No connection");
    const std::string method = request.Method;
    std::unique_ptr<TavrinStream> stream;
    try {
        stream = co_await _transport->Open(std::move(request), cancellationToken);
    } catch (const TavrinTransportException& e) {
        if (cancellationToken.IsCancellationRequested()) throw base::TaskCanceledException(e.what());
        throw;
    }
    const int status = stream->Status();
    if (status == 401 && _hooks.Unauthorized) _hooks.Unauthorized();
    if (status < 200 || status > 299) throw TavrinHttpException(method, status);
    co_return stream;
}

base::Task<> TavrinService::SyncServerTime(base::CancellationToken cancellationToken) {
    std::int64_t bestRoundTrip = std::numeric_limits<std::int64_t>::max();
    Json bestReply;
    for (int round = 0; round < 3; ++round) {
        const std::int64_t sent = EpochMilliseconds(Now());
        // Arguments are built first: see base/README.md, "Braced lists inside a co_await".
        std::string method = "syncTime";
        Json arguments = Json::object({{"localEpoch", sent}});
        Json reply = co_await Call(std::move(method), std::move(arguments), {}, cancellationToken);
        const std::int64_t roundTrip = EpochMilliseconds(Now()) - sent;
        // On a tie the earlier round stays.
        if (roundTrip < bestRoundTrip) {
            bestRoundTrip = roundTrip;
            bestReply = std::move(reply);
        }
    }
    const std::int64_t serverEpoch = EpochMember(bestReply, "serverEpoch");
    const std::int64_t clientEpoch = EpochMember(bestReply, "clientEpoch");
    _serverTimeDelta = std::chrono::milliseconds(serverEpoch - bestRoundTrip / 2 - clientEpoch);
}

void TavrinService::RegisterEventListener(TavrinEventListener& listener) {
    if (std::find(_listeners.begin(), _listeners.end(), &listener) == _listeners.end()) _listeners.push_back(&listener);
}

void TavrinService::UnregisterEventListener(TavrinEventListener& listener) {
    _listeners.erase(std::remove(_listeners.begin(), _listeners.end(), &listener), _listeners.end());
}

base::Task<> TavrinService::DeliverEvent(TavrinEvent event) {
    // A handler may dispose listeners, so walk a copy and check membership before each call.
    const auto listeners = _listeners;
    const std::weak_ptr<char> life = Liveness();
    for (TavrinEventListener* listener : listeners) {
        if (std::find(_listeners.begin(), _listeners.end(), listener) == _listeners.end()) continue;
        // A listener disposed (or whose owner went) while its handler ran ends cancelled; the
        // others still get the event, unless the service itself has gone meanwhile.
        try {
            co_await listener->EventReceived(event);
        } catch (const base::OperationCanceledException&) {
            if (life.expired()) throw;
        }
    }
}

base::Task<> TavrinService::RunEventChannel(base::CancellationToken exitToken) {
    // Read before any wait: the catch below must not touch a client that has gone.
    const std::weak_ptr<char> life = Liveness();
    for (;;) {
        bool stop = false;
        try {
            co_await EventChannelPass(exitToken);
            co_await base::NextRound(exitToken);
        } catch (const base::OperationCanceledException&) {
            stop = true;
        }
        if (stop || life.expired() || exitToken.IsCancellationRequested()) co_return;
    }
}

base::Task<> TavrinService::EventChannelPass(base::CancellationToken exitToken) {
    if (!_transport || !_hooks.IsLoggedIn || !_hooks.IsLoggedIn() || _listeners.empty()) co_return;
    const std::optional<int> userId = _hooks.UserId ? _hooks.UserId() : std::nullopt;
    const std::weak_ptr<char> life = Liveness();
    try {
        co_await ReadEvents(userId.value_or(0), exitToken);
    } catch (const base::OperationCanceledException& e) {
        // The exit or the client's end stops the channel; a cancellation of another kind (a
        // listener's) ends this pass only.
        if (life.expired() || exitToken.IsCancellationRequested()) throw;
        spdlog::debug("event channel: {}", e.what());
    } catch (const std::exception& e) {
        spdlog::debug("event channel: {}", e.what());
    }
}

base::Task<> TavrinService::ReadEvents(int userId, base::CancellationToken exitToken) {
    // The reads stop at the exit and when this client goes, whichever comes first.
    base::CancellationTokenSource stop = base::CancellationTokenSource::CreateLinkedTokenSource({exitToken, _closing.Token()});
    TavrinRequest request;
    request.Method = "event";
    request.Body = "{}";
    std::unique_ptr<TavrinStream> stream = co_await OpenStream(std::move(request), stop.Token());
    if (stream->ContentType() != "text/plain") {
        spdlog::debug("event channel: refused the content type '{}'", stream->ContentType());
        co_return;
    }
    for (;;) {
        std::optional<std::string> line = co_await stream->ReadLine(stop.Token());
        if (!line) break;
        if (!IsBlank(*line)) {
            TavrinEvent event = ParseEvent(*line, userId);
            co_await DeliverEvent(std::move(event));
        }
        if (_listeners.empty() || exitToken.IsCancellationRequested()) break;
    }
    stream->Close();
}
