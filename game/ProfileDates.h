#pragma once
// The profile's date-times: written as "2024-06-11T09:30:00Z", read in the forms servers send.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ProfileDates {

// `time` in UTC as "yyyy-MM-ddTHH:mm:ssZ", whole seconds.
std::string Format(std::chrono::system_clock::time_point time);
// Reads "yyyy-MM-ddTHH:mm:ss" (or a blank instead of "T"), with optional fractions of a second and an
// optional "Z" or "+hh:mm" / "-hh:mm" offset; no offset means UTC. None for anything else.
std::optional<std::chrono::system_clock::time_point> Parse(std::string_view text);

}  // namespace ProfileDates
