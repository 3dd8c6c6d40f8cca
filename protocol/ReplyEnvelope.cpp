/*
 * Wraps a server method's result or refusal in a JSON object and unwraps it again. The builders
 * write the members that ReadReply looks up by name, so those names must change together.
 * ParseReply turns text into JSON and hands it to ReadReply, which returns the payload or throws,
 * so a refusal reaches the caller as an exception.
 */
#include "protocol/ReplyEnvelope.h"

#include <utility>

namespace protocol {

namespace {

// The member `name` of an error reply as text; "" when absent.
std::string OptionalText(const nlohmann::ordered_json& envelope, const char* name) {
    // A member that is present but null is not text, so it throws rather than counting as absent.
    const auto member = envelope.find(name);
    if (member == envelope.end()) return {};
    if (!member->is_string())
        throw base::FormatException(std::string("The reply's \"") + name + "\" is not text");
    return member->get<std::string>();
}

}  // namespace

ServerErrorException::ServerErrorException(const std::string& message, const std::string& errorId)
    : base::Exception("Server error occured, '" + message + "'.", {{"ErrorId", errorId}}),
      _serverMessage(message) {}

nlohmann::ordered_json OkReply(nlohmann::ordered_json payload) {
    nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
    envelope["status"] = OkStatus;
    envelope["payload"] = std::move(payload);
    return envelope;
}

nlohmann::ordered_json ErrorReply(std::string_view message, std::string_view errorId) {
    nlohmann::ordered_json envelope = nlohmann::ordered_json::object();
    envelope["status"] = ErrorStatus;
    envelope["message"] = message;
    envelope["errorId"] = errorId;
    return envelope;
}

nlohmann::ordered_json ReadReply(nlohmann::ordered_json envelope) {
    if (!envelope.is_object()) throw base::FormatException("The reply is not a JSON object");
    const auto status = envelope.find("status");
    if (status == envelope.end() || !status->is_string())
        throw base::FormatException("The reply has no \"status\" text");
    const auto& text = status->get_ref<const std::string&>();
    // Decided before the payload lookup, since ErrorReply writes no payload and a refusal would
    // otherwise be reported as malformed.
    if (text == ErrorStatus) throw ServerErrorException(OptionalText(envelope, "message"), OptionalText(envelope, "errorId"));
    if (text != OkStatus) throw base::FormatException("Unexpected status type, '" + text + "'.");
    const auto payload = envelope.find("payload");
    if (payload == envelope.end()) throw base::FormatException("Invalid server reponse, payload not found.");
    // The envelope was taken by value, so its payload can be moved out instead of copied.
    return std::move(*payload);
}

nlohmann::ordered_json ParseReply(std::string_view body) {
    nlohmann::ordered_json envelope;
    try {
        envelope = nlohmann::ordered_json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        throw base::FormatException(std::string("The reply is not JSON: ") + e.what());
    }
    return ReadReply(std::move(envelope));
}

}  // namespace protocol
