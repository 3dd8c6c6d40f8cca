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
};

}  // namespace server
