#include "net/TavrinService.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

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

}  // namespace

TavrinService::TavrinService(std::unique_ptr<TavrinTransport> transport, TavrinServiceHooks hooks)
    : _transport(std::move(transport)), _hooks(std::move(hooks)) {}

TavrinService::~TavrinService() {
    // Listeners may outlive the service (a waiting task is torn down later): they are let go here.
    for (TavrinEventListener* listener : _listeners) listener->_service = nullptr;
}

void TavrinService::SetHooks(TavrinServiceHooks hooks) { _hooks = std::move(hooks); }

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
    if (_hooks.IsNetworkReachable && !_hooks.IsNetworkReachable()) throw base::Exception("No connection");
    if (options.Encrypt) throw base::NotSupportedException("Encrypted calls are not supported ('" + method + "')");
    if (arguments.is_null()) arguments = Json::object();
    if (!arguments.is_object()) throw base::ArgumentException("The arguments of '" + method + "' must be a JSON object");

    TavrinRequest request;
    request.Method = method;
    request.Body = arguments.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.KeepSession = options.KeepSession;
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
