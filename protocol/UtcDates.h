#pragma once
// Date-times on the wire and in the profile: written as "2024-06-11T09:30:00Z", read in the forms
// servers send. Client and game server both write them.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace protocol::UtcDates {

// `time` in UTC as "yyyy-MM-ddTHH:mm:ssZ", whole seconds, or "yyyy-MM-ddTHH:mm:ss.fffZ".
std::string Format(std::chrono::system_clock::time_point time, bool withMilliseconds = false);
// Reads "yyyy-MM-ddTHH:mm:ss" (or a blank instead of "T"), with optional fractions of a second and an
// optional "Z" or "+hh:mm" / "-hh:mm" offset; no offset means UTC. None for anything else.
std::optional<std::chrono::system_clock::time_point> Parse(std::string_view text);

}  // namespace protocol::UtcDates
