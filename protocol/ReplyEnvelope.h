#pragma once
// The envelope every game server method answers in, built by the server and read by the client:
//   {"status": "ok", "payload": any JSON value (null included)}
//   {"status": "error", "message": text, "errorId": text}   message and errorId may be left out

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"

namespace protocol {

// The two statuses; any other is a malformed reply. Compared case-sensitively.
inline constexpr std::string_view OkStatus = "ok";
inline constexpr std::string_view ErrorStatus = "error";

// The server refused the call: "Server error occured, '<message>'.", with the data entry "ErrorId".
class ServerErrorException : public base::Exception {
public:
    ServerErrorException(const std::string& message, const std::string& errorId);

    // The server's own message ("" when it gave none).
    const std::string& ServerMessage() const { return _serverMessage; }
    // The server's error identifier ("" when it gave none).
    const std::string& ErrorId() const { return Data().at("ErrorId"); }

private:
    std::string _serverMessage;
};

// A successful reply carrying `payload`.
nlohmann::ordered_json OkReply(nlohmann::ordered_json payload);
// A refusal with `message` and `errorId` (written even when empty).
nlohmann::ordered_json ErrorReply(std::string_view message, std::string_view errorId = {});

// The payload of `envelope`. Throws ServerErrorException for an "error" reply, and
// base::FormatException for anything else that is not an "ok" reply with a payload: not an object,
// no "status" text, an unknown status ("Unexpected status type, '<status>'."), no payload ("Invalid
// server reponse, payload not found."), or a message or errorId that is not text.
nlohmann::ordered_json ReadReply(nlohmann::ordered_json envelope);
// As ReadReply, for the reply body as text; text that is not JSON throws base::FormatException.
nlohmann::ordered_json ParseReply(std::string_view body);

}  // namespace protocol
