#pragma once
// Lays rich-text runs out in a rectangle: line breaks at spaces, alignment, best fit.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Atlas.h"
#include "engine/RectTransform.h"
#include "engine/RichText.h"
#include "engine/Text.h"

namespace engine {

// One glyph placed in the rectangle's local space (y up).
struct PlacedGlyph {
    char32_t Codepoint = 0;
    const CachedGlyph* Glyph = nullptr;
    glm::vec2 Min{0}, Max{0};  // the bitmap's rectangle
    Color Tint;
};

// A line under a run.
struct PlacedUnderline {
    glm::vec2 Min{0}, Max{0};
    Color Tint;
};

// The result of a layout.
struct TextLayoutResult {
    std::vector<PlacedGlyph> Glyphs;
    std::vector<PlacedUnderline> Underlines;
    int FontSize = 0;          // the size used (best fit may shrink it)
    int LineCount = 0;
    glm::vec2 Size{0};         // width of the widest line and total height
};

// What to lay out and where.
struct TextLayoutRequest {
    std::vector<TextRun> Runs;
    int FontSize = 40;
    bool Bold = false;
    TextAlignment Alignment = TextAlignment::MiddleCenter;
    bool Wrap = true;
    bool BestFit = false;
    int BestFitMinSize = 10;
    float LineSpacing = 1;
    Rect Area;  // local rectangle to fill
    float PixelScale = 1;  // output pixels per layout unit: glyphs are rasterised at size x this
};

// Lays `request` out with glyphs from `glyphs`.
TextLayoutResult LayoutText(const TextLayoutRequest& request, GlyphAtlas& glyphs);
// The code points of UTF-8 `text`; bad bytes become U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace engine
