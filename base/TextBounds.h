#pragma once
// Texts that come from storage or a peer, cut to what a screen can show.

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// The marker a cut text ends with.
inline constexpr std::string_view CutMarker = "\xE2\x80\xA6";  // "…"

// `text` when it has at most `maximumCharacters` characters (UTF-8 code points; a byte that starts
// no valid sequence counts as one); otherwise its first `maximumCharacters` characters and "…".
// Never splits a character.
std::string BoundText(std::string_view text, std::size_t maximumCharacters);

}  // namespace base
