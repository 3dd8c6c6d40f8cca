#include "net/TavrinRemoteObject.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "net/TavrinService.h"
#include "protocol/JsonDiff.h"

namespace {

using Json = nlohmann::ordered_json;
using protocol::JsonDiff;

constexpr std::chrono::milliseconds ReconnectPause{1000};
constexpr std::chrono::milliseconds UpdateRetryPause{500};

// One listen line's message: its kind ('S' or 'D'), the version's digits and the JSON text.
struct Message {
    char Type;
    std::string_view Version;
    std::string_view Data;
};

// The first "S<digits>|" or "D<digits>|" anywhere in `line`, with the rest of the line as its data.
std::optional<Message> FindMessage(std::string_view line) {
    for (std::size_t start = 0; start < line.size(); ++start) {
        const char type = line[start];
        if (type != 'S' && type != 'D') continue;
        std::size_t end = start + 1;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
        if (end == start + 1 || end >= line.size() || line[end] != '|') continue;
        return Message{type, line.substr(start + 1, end - start - 1), line.substr(end + 1)};
    }
    return std::nullopt;
}

// `text` as JSON nesting no deeper than `maximumDepth`; discarded when it is not.
Json ParseBounded(std::string_view text, int maximumDepth) {
    const Json::parser_callback_t bounded = [maximumDepth](int depth, Json::parse_event_t, Json&) {
        if (depth >= maximumDepth) throw base::FormatException("nests too deeply");
        return true;
    };
    try {
        return Json::parse(text.begin(), text.end(), bounded, false);
    } catch (const base::FormatException&) {
        return Json(Json::value_t::discarded);
    }
}

// The version an update answered: an integer the client can hold.
int UpdatedVersion(const Json& payload) {
    if (payload.is_number_integer()) {
        if (payload.is_number_unsigned()) {
            if (payload.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
                return payload.get<int>();
        } else if (const std::int64_t value = payload.get<std::int64_t>();
                   value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
            return static_cast<int>(value);
        }
    }
    throw base::FormatException("The server's answer to an update is no version");
}

}  // namespace

struct TavrinRemoteObject::State {
    State(TavrinService& owner, const base::CancellationToken& exitToken)
        : service(owner), serviceLife(owner.Liveness()), cancel(base::CancellationTokenSource::CreateLinkedTokenSource({exitToken})) {}

    enum class Taken { Nothing, Snapshot, Changes };

    // Takes one line into the server copy; what it was.
    Taken Dispatch(std::string_view line);
    // The working copy and its shadow become the server copy, at its version.
    void Adopt() {
        clientObject = *serverObject;
        clientObjectShadow = *serverObject;
        clientObjectVersion = serverObjectVersion;
    }

    // The next line of the current response.
    static base::Task<std::optional<std::string>> ReadLine(TavrinRemoteObject& self);
    // Hands the lines of connection `connection` to DispatchMessage until it ends, then reconnects.
    static base::Task<> Reader(TavrinRemoteObject& self, std::uint64_t connection);
    // Sends the working copy's changes and follows the server copy, a pass per frame.
    static base::Task<> Updater(TavrinRemoteObject& self);
    static base::Task<> UpdatePass(TavrinRemoteObject& self);

    TavrinService& service;
    // Expires with the service client: nothing is asked of it after that.
    std::weak_ptr<char> serviceLife;
    // Linked to the exit token; cancelled by Dispose.
    base::CancellationTokenSource cancel;
    std::string objectPath;
    std::unique_ptr<TavrinStream> response;
    std::optional<Json> serverObject;
    int serverObjectVersion = -1;
    // The working copy; an empty object until the first snapshot (hasClientObject).
    Json clientObject = Json::object();
    bool hasClientObject = false;
    std::optional<Json> clientObjectShadow;
    int clientObjectVersion = -1;
    // Counts Connect calls: a reader of an earlier connection stops.
    std::uint64_t connection = 0;
    bool disposed = false;
    base::Lifetime life;
};

TavrinRemoteObject::State::Taken TavrinRemoteObject::State::Dispatch(std::string_view line) {
    const std::optional<Message> message = FindMessage(line);
    if (!message) return Taken::Nothing;
    int version = 0;
    const auto [end, error] = std::from_chars(message->Version.data(), message->Version.data() + message->Version.size(), version);
    if (error != std::errc{} || end != message->Version.data() + message->Version.size()) {
        spdlog::debug("shared object {}: ignored a line whose version is out of range", objectPath);
        return Taken::Nothing;
    }
    // A change list nests two levels above the values it carries.
    const bool snapshot = message->Type == 'S';
    Json data = ParseBounded(message->Data, snapshot ? JsonDiff::MaxDepth : JsonDiff::MaxDepth + 2);
    if (data.is_discarded()) {
        spdlog::debug("shared object {}: ignored a line that is no usable JSON", objectPath);
        return Taken::Nothing;
    }
    if (snapshot) {
        if (!data.is_object()) {
            spdlog::debug("shared object {}: ignored a snapshot that is no object", objectPath);
            return Taken::Nothing;
        }
        serverObject = std::move(data);
        serverObjectVersion = version;
        return Taken::Snapshot;
    }
    if (!serverObject) {
        spdlog::debug("shared object {}: ignored changes before the first snapshot", objectPath);
        return Taken::Nothing;
    }
    try {
        // A malformed list is refused whole, so the copy is never half changed.
        JsonDiff::ApplyDiff(*serverObject, data);
    } catch (const std::exception& e) {
        spdlog::debug("shared object {}: ignored a change list: {}", objectPath, e.what());
        return Taken::Nothing;
    }
    serverObjectVersion = version;
    return Taken::Changes;
}

base::Task<std::optional<std::string>> TavrinRemoteObject::State::ReadLine(TavrinRemoteObject& self) {
    State& state = *self._state;
    if (!state.response) throw TavrinTransportException("The shared object has no open response");
    return state.response->ReadLine(state.cancel.Token());
}

base::Task<> TavrinRemoteObject::State::Reader(TavrinRemoteObject& self, std::uint64_t connection) {
    // Read before any wait: a catch below must not touch an object that has gone.
    const std::weak_ptr<char> life = self.Liveness();
    for (;;) {
        std::optional<std::string> line;
        bool ended = false;
        try {
            line = co_await ReadLine(self);
            ended = !line;
        } catch (const base::OperationCanceledException&) {
            if (life.expired()) co_return;
            ended = true;
        } catch (const std::exception& e) {
            spdlog::debug("shared object {}: the stream broke: {}", self._state->objectPath, e.what());
            ended = true;
        }
        // A newer connection reads on its own; a disposed object reads no more.
        if (self._state->connection != connection || self.IsDisposed()) co_return;
        if (ended) break;
        self.DispatchMessage(*line);
    }
    co_await self.Reconnect(self._state->cancel.Token());
}

base::Task<> TavrinRemoteObject::State::Updater(TavrinRemoteObject& self) {
    const std::weak_ptr<char> life = self.Liveness();
    for (;;) {
        bool failed = false;
        bool canceled = false;
        try {
            co_await UpdatePass(self);
        } catch (const base::OperationCanceledException&) {
            canceled = true;
        } catch (const std::exception& e) {
            spdlog::debug("shared object {}: update failed: {}", self._state->objectPath, e.what());
            failed = true;
        }
        if (canceled) {
            if (life.expired() || self.IsDisposed()) co_return;
            failed = true;
        }
        // The waits end the loop by cancellation once the object is disposed or gone.
        if (failed)
            co_await base::Delay(UpdateRetryPause, self._state->cancel.Token());
        else
            co_await base::NextRound(self._state->cancel.Token());
    }
}

base::Task<> TavrinRemoteObject::State::UpdatePass(TavrinRemoteObject& self) {
    State& state = *self._state;
    Json diffs = Json::array();
    if (state.hasClientObject && state.clientObjectShadow) diffs = JsonDiff::Diff(*state.clientObjectShadow, state.clientObject);
    if (diffs.empty()) {
        if (state.serverObject && state.serverObjectVersion >= state.clientObjectVersion) state.Adopt();
        co_return;
    }
    // What was sent: edits the game makes while the update is on its way stay pending for the next one.
    Json sent = state.clientObject;
    std::string method = state.objectPath + "?update";
    Json arguments = Json::object();
    arguments["diffs"] = std::move(diffs);
    const Json payload = co_await state.service.Call(std::move(method), std::move(arguments), TavrinCallOptions{},
                                                     state.cancel.Token());
    state.clientObjectVersion = UpdatedVersion(payload);
    state.clientObjectShadow = sent;
    if (state.serverObject && state.clientObjectVersion <= state.serverObjectVersion && state.clientObject == sent)
        state.Adopt();
}

TavrinRemoteObject::TavrinRemoteObject(TavrinService& service, base::CancellationToken exitToken)
    : _state(std::make_unique<State>(service, exitToken)) {
    // The loops end with the object or the service client, whichever goes first.
    State::Updater(*this).OwnedBy(_state->serviceLife).Detach();
}

TavrinRemoteObject::~TavrinRemoteObject() { TavrinRemoteObject::Dispose(); }

TavrinRemoteObject::Json& TavrinRemoteObject::Value() { return _state->clientObject; }

bool TavrinRemoteObject::HasValue() const { return _state->hasClientObject; }

base::Task<> TavrinRemoteObject::Connect(std::string objectPath, base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    if (IsDisposed()) throw base::TaskCanceledException("The shared object has been disposed.");
    State& state = *_state;
    if (state.serviceLife.expired()) throw base::InvalidOperationException("The service client has gone.");
    // Either the caller or the object's end stops the connect.
    base::CancellationTokenSource stop = base::CancellationTokenSource::CreateLinkedTokenSource({cancellationToken, state.cancel.Token()});
    TavrinRequest request;
    request.Method = objectPath + "?listen";
    request.Verb = TavrinVerb::Get;
    Reset();
    state.objectPath = std::move(objectPath);
    const std::uint64_t connection = ++state.connection;

    std::unique_ptr<TavrinStream> stream = co_await state.service.OpenStream(std::move(request), stop.Token());
    if (state.connection != connection) throw base::TaskCanceledException("A newer connection replaced this one.");
    if (stream->ContentType() != "text/plain") {
        stream->Close();
        throw TavrinRemoteObjectException("Invalid response content type '" + stream->ContentType() + "'.");
    }
    state.response = std::move(stream);
    for (;;) {
        std::optional<std::string> line = co_await state.response->ReadLine(stop.Token());
        if (state.connection != connection) throw base::TaskCanceledException("A newer connection replaced this one.");
        if (!line) throw TavrinRemoteObjectException("Invalid response.");
        // Lines before the snapshot are dropped, and so is a snapshot that cannot be read.
        if (line->starts_with('S') && state.Dispatch(*line) == State::Taken::Snapshot) break;
    }
    if (!state.hasClientObject) {
        state.clientObject = *state.serverObject;
        state.hasClientObject = true;
    }
    if (!state.clientObjectShadow) state.clientObjectShadow = state.clientObject;
    state.clientObjectVersion = state.serverObjectVersion;
    State::Reader(*this, connection).OwnedBy(state.serviceLife).Detach();
}

base::Task<> TavrinRemoteObject::Reconnect(base::CancellationToken cancellationToken) {
    const std::weak_ptr<char> life = Liveness();
    for (;;) {
        if (cancellationToken.IsCancellationRequested() || IsDisposed() || _state->serviceLife.expired()) co_return;
        bool canceled = false;
        try {
            co_await base::Delay(ReconnectPause, cancellationToken);
        } catch (const base::OperationCanceledException&) {
            canceled = true;
        }
        if (canceled) co_return;
        bool vanished = false;
        try {
            std::string path = _state->objectPath;
            co_await Connect(std::move(path), cancellationToken);
            co_return;
        } catch (const TavrinHttpException& e) {
            // The object has ended or the player is no longer in it: nobody to reconnect to.
            vanished = e.Status() == 404 || e.Status() == 403;
            spdlog::debug("shared object {}: reconnect refused: {}", _state->objectPath, e.what());
        } catch (const base::OperationCanceledException&) {
            if (life.expired()) co_return;
        } catch (const std::exception& e) {
            spdlog::debug("shared object {}: reconnect failed: {}", _state->objectPath, e.what());
        }
        if (vanished) {
            Dispose();
            co_return;
        }
    }
}

void TavrinRemoteObject::DispatchMessage(std::string_view line) { _state->Dispatch(line); }

void TavrinRemoteObject::Reset() {
    if (_state->response) _state->response->Close();
}

void TavrinRemoteObject::Dispose() {
    State& state = *_state;
    if (state.disposed) return;
    state.disposed = true;
    try {
        state.cancel.Cancel();
    } catch (const std::exception& e) {
        spdlog::warn("shared object {}: disposing: {}", state.objectPath, e.what());
    }
    Reset();
}

bool TavrinRemoteObject::IsDisposed() const { return _state->disposed || _state->cancel.IsCancellationRequested(); }

const TavrinRemoteObject::Json* TavrinRemoteObject::ServerObject() const {
    return _state->serverObject ? &*_state->serverObject : nullptr;
}

int TavrinRemoteObject::ServerObjectVersion() const { return _state->serverObjectVersion; }

int TavrinRemoteObject::ClientObjectVersion() const { return _state->clientObjectVersion; }

std::weak_ptr<char> TavrinRemoteObject::Liveness() const { return _state->life.Liveness(); }

base::Task<std::shared_ptr<TavrinRemoteObject>> TavrinService::RemoteObject(std::string objectPath,
                                                                          base::CancellationToken cancellationToken,
                                                                          base::CancellationToken exitToken) {
    auto object = std::make_shared<TavrinRemoteObject>(*this, exitToken);
    try {
        co_await object->Connect(std::move(objectPath), cancellationToken);
    } catch (...) {
        object->Dispose();
        throw;
    }
    co_return object;
}
