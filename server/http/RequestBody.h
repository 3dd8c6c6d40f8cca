#pragma once
// Turns a request body into the arguments of a method, within bounds checked while parsing.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

#include "server/game/MethodTable.h"

namespace server::http {

struct BodyLimits {
    int MaxDepth = 32;                         // objects and arrays nested inside one another
    std::size_t MaxStringBytes = 16 * 1024;    // one string value or member name
};

// Why a body was refused; Message is the clear text answered to the client.
struct BodyRefusal {
    std::string Message;
};

// The body as a JSON object, or why it is not one.
std::variant<Json, BodyRefusal> ParseArguments(std::string_view body, const BodyLimits& limits);

}  // namespace server::http
