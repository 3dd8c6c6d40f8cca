#pragma once
// Rich-text markup: <color=#RRGGBB>, <color=#RRGGBBAA>, <b>, <u>, <size=N> and their closing tags.
// A tag that is unknown, has a bad value or is not matched by its closing tag is plain text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"

namespace engine {

// Style of a run of text.
struct TextStyle {
    Color Tint = Color::White();
    bool Bold = false;
    bool Underline = false;
    int Size = 0;  // font size; 0 means the label's own size
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A piece of text in one style.
struct TextRun {
    std::string Text;
    TextStyle Style;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// Splits `markup` into styled runs starting from `base`; adjacent runs of one style are merged.
std::vector<TextRun> ParseRichText(std::string_view markup, const TextStyle& base = {});
// The colour of "#RRGGBB" or "#RRGGBBAA", or none.
std::optional<Color> ParseHexColor(std::string_view text);

}  // namespace engine
