#include "server/http/RequestBody.h"

namespace server::http {

namespace {

// Thrown from the parser's callback to stop at the first bound crossed.
struct LimitCrossed {
    const char* message;
};

}  // namespace

std::variant<Json, BodyRefusal> ParseArguments(std::string_view body, const BodyLimits& limits) {
    const Json::parser_callback_t check = [&limits](int depth, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
            case Json::parse_event_t::array_start:
                // `depth` counts the containers already open around this one.
                if (depth >= limits.MaxDepth) throw LimitCrossed{"The request body is nested too deeply"};
                break;
            case Json::parse_event_t::key:
            case Json::parse_event_t::value:
                if (parsed.is_string() && parsed.get_ref<const std::string&>().size() > limits.MaxStringBytes)
                    throw LimitCrossed{"The request body holds a text that is too long"};
                break;
            default:
                break;
        }
        return true;
    };
    Json arguments;
    try {
        arguments = Json::parse(body.begin(), body.end(), check);
    } catch (const LimitCrossed& crossed) {
        return BodyRefusal{crossed.message};
    } catch (const Json::exception&) {
        return BodyRefusal{"The request body is not JSON"};
    }
    if (!arguments.is_object()) return BodyRefusal{"The request body is not a JSON object"};
    return arguments;
}

}  // namespace server::http
