#include "base/TextBounds.h"

namespace base {

namespace {

// The length of the UTF-8 sequence starting at `at`; 1 for a byte that starts none.
std::size_t SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (length == 1 || at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

}  // namespace

std::string BoundText(std::string_view text, std::size_t maximumCharacters) {
    // Plain bytes never exceed their count in characters, so short texts skip the walk.
    if (text.size() <= maximumCharacters) return std::string(text);
    std::size_t at = 0;
    for (std::size_t count = 0; at < text.size() && count < maximumCharacters; ++count) at += SequenceLength(text, at);
    if (at >= text.size()) return std::string(text);
    std::string cut(text.substr(0, at));
    cut += CutMarker;
    return cut;
}

}  // namespace base
