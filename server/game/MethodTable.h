#pragma once
// What the HTTP layer asks of the game: resolve a session cookie, and carry out one named method
// for a caller. Everything here is synchronous and runs on the server's I/O thread; the HTTP layer
// owns sockets, streams, limits and the envelope, the game owns accounts and their data.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "server/game/LineStream.h"

namespace server {

using Json = nlohmann::ordered_json;

// Who is calling, as the HTTP layer saw the request.
struct Caller {
    std::string Address;                      // the peer's IP address, for per-address limits
    std::optional<std::int64_t> AccountId;    // the session's account; none without a valid session
    std::string SessionId;                    // the session's id, empty without one (never logged)
    std::string DeviceType;                   // "X-DeviceType"
    std::string ClientVersion;                // "X-ClientVersion"
};

// A method's answer.
struct MethodOutcome {
    Json Payload;                              // the "payload" of the "ok" envelope
    std::optional<std::string> NewSessionId;   // when set, the reply sets the session cookie to it (login)
};

// A refusal answered as an "error" envelope with this message and error id (HTTP 200).
class MethodError : public std::runtime_error {
public:
    MethodError(const std::string& message, std::string errorId)
        : std::runtime_error(message), _errorId(std::move(errorId)) {}
    // The envelope's "errorId".
    const std::string& ErrorId() const { return _errorId; }

private:
    std::string _errorId;
};

// The session is missing or expired: answered with HTTP 401.
class UnauthorizedError : public std::runtime_error {
public:
    UnauthorizedError() : std::runtime_error("No valid session") {}
};

// The game's side of every method but the streamed ones.
class MethodTable {
public:
    virtual ~MethodTable() = default;

    // The account of session `sessionId` when it is valid (and marks it used now); none otherwise.
    virtual std::optional<std::int64_t> ResolveSession(std::string_view sessionId) = 0;
    // Whether `method` is one this table answers.
    virtual bool Knows(std::string_view method) const = 0;
    // Whether `method` needs a valid session ("login" and "syncTime" do not).
    virtual bool NeedsSession(std::string_view method) const = 0;
    // Carries out `method` with `arguments` (a JSON object) for `caller`. Throws MethodError for a
    // refusal, UnauthorizedError when the session is needed and missing; anything else thrown is a
    // fault of the server, answered as an "error" envelope without details.
    virtual MethodOutcome Call(std::string_view method, const Json& arguments, const Caller& caller) = 0;

    // Shared objects: JSON objects the server streams live at "<path>?listen" (GET, "text/plain"
    // lines "S<version>|<object>" then "D<version>|<change list>") and changes at "<path>?update"
    // (POST {"diffs": change list}, answered with the new version). `path` is what follows the
    // service address, without the query, as "room/12".

    // Whether `path` has the form of a shared object's path this table serves (it may not exist).
    virtual bool IsSharedObjectPath(std::string_view path) const {
        (void)path;
        return false;
    }
    // Streams object `path` to `stream` for `caller` (who has a valid session): the snapshot line is
    // sent before this returns, change lines follow until StopListening or the object ends (then the
    // stream is ended). Throws MethodError with error id "NotFound" (no such object) or "Forbidden"
    // (the caller may not see it), nothing sent.
    virtual void Listen(std::string_view path, const Caller& caller, LineStream& stream) {
        (void)caller;
        (void)stream;
        throw MethodError("There is no shared object \"" + std::string(path) + "\"", "NotFound");
    }
    // `stream` has closed: it is sent nothing more. Safe for a stream that listens to nothing.
    virtual void StopListening(LineStream& stream) { (void)stream; }
    // Applies the change list `arguments`["diffs"] to object `path` for `caller` and answers the
    // object's version after it. Throws MethodError for a refusal (nothing applied), with error id
    // "NotFound" when the object does not exist.
    virtual Json Update(std::string_view path, const Json& arguments, const Caller& caller) {
        (void)arguments;
        (void)caller;
        throw MethodError("There is no shared object \"" + std::string(path) + "\"", "NotFound");
    }
    // The table's timed work (rooms that end); the HTTP layer calls it about once a second.
    virtual void Tick() {}
};

}  // namespace server
