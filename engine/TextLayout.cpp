/*
 * Turns styled runs of UTF-8 text into placed glyph rectangles and underlines inside an area.
 * LayoutText picks the font size and calls LayoutAt, once or for each size that best fit tries.
 * LayoutAt decodes the runs into one flat list of measured characters, lets BreakLines split it,
 * and then places the lines from the top down. Glyphs are fetched at output pixel size, while all
 * positions are in layout units with y up. The result keeps pointers to the atlas's glyphs, so it
 * must not outlive them.
 */
#include "engine/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace engine {

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        // Catches a byte that cannot lead a sequence and a sequence cut off by the end of the
        // text. For a single byte the limit is raised by one, so the last character passes.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool bad = false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80) bad = true;
            cp = (cp << 6) | (n & 0x3F);
        }
        if (bad) {
            out.push_back(U'\uFFFD');
            // Skips only the lead byte, so the bytes after it are decoded on their own: C3 41
            // gives U+FFFD and then A.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

namespace {

// Glyph metrics in layout units (the atlas holds them in output pixels).
struct Metrics {
    float BearingX = 0, BearingY = 0, Advance = 0, Width = 0, Height = 0;
};

// One decoded character. Style points into the request's runs, so a Char is valid only while the
// request lives; the tint is copied into the result.
struct Char {
    char32_t Codepoint;
    const TextStyle* Style;
    int Size;
    bool Bold;
    const CachedGlyph* Glyph;
    Metrics M;
};

struct Line {
    std::vector<Char> Chars;
    float Width = 0;
    float Ascent = 0, LineHeight = 0;
};

// Starts with one line, so empty text still has a line and its height. Words are measured across
// run borders, as the characters are already in one list.
std::vector<Line> BreakLines(const std::vector<Char>& chars, float maxWidth, bool wrap) {
    std::vector<Line> lines(1);
    auto width = [](const std::vector<Char>& cs, std::size_t from, std::size_t to) {
        float w = 0;
        for (std::size_t i = from; i < to; ++i) w += cs[i].M.Advance;
        return w;
    };
    std::size_t i = 0;
    while (i < chars.size()) {
        if (chars[i].Codepoint == U'\n') {
            lines.emplace_back();
            ++i;
            continue;
        }
        // A word is the run up to and including the next space.
        std::size_t end = i;
        while (end < chars.size() && chars[end].Codepoint != U' ' && chars[end].Codepoint != U'\n') ++end;
        std::size_t withSpace = end < chars.size() && chars[end].Codepoint == U' ' ? end + 1 : end;
        float wordWidth = width(chars, i, end);
        Line& line = lines.back();
        // The word is measured without its space. With a limit of 100, a line of 60 and a word of
        // 45 break. A word wider than the limit stays whole on its own line.
        if (wrap && !line.Chars.empty() && line.Width + wordWidth > maxWidth + 0.01f) {
            // Trailing spaces do not count towards the width of the line that ends.
            while (!line.Chars.empty() && line.Chars.back().Codepoint == U' ') {
                line.Width -= line.Chars.back().M.Advance;
                line.Chars.pop_back();
            }
            lines.emplace_back();
        }
        // Uses lines.back() again because adding a line may have moved the storage that the
        // earlier reference points to.
        for (std::size_t k = i; k < withSpace; ++k) {
            lines.back().Chars.push_back(chars[k]);
            lines.back().Width += chars[k].M.Advance;
        }
        i = withSpace;
    }
    return lines;
}

TextLayoutResult LayoutAt(const TextLayoutRequest& r, GlyphAtlas& glyphs, int size) {
    TextLayoutResult result;
    result.FontSize = size;
    // Runs with their own size shrink in step with best fit: at 30 instead of 40, a run of size 20
    // becomes 15.
    float scale = r.FontSize > 0 ? static_cast<float>(size) / static_cast<float>(r.FontSize) : 1;
    const float pixels = r.PixelScale > 0 ? r.PixelScale : 1;
    auto pixelSize = [&](int layoutSize) { return std::max(1, static_cast<int>(std::lround(static_cast<float>(layoutSize) * pixels))); };
    auto metrics = [&](int layoutSize, bool bold) {
        FontMetrics m = glyphs.Metrics(pixelSize(layoutSize), bold);
        return FontMetrics{m.Ascent / pixels, m.Descent / pixels, m.LineHeight / pixels};
    };
    // Gives line feeds a valid glyph without asking the atlas; BreakLines drops them, so it is
    // never placed.
    static const CachedGlyph newline;
    std::vector<Char> chars;
    for (auto& run : r.Runs) {
        int runSize = run.Style.Size > 0 ? std::max(1, static_cast<int>(std::lround(run.Style.Size * scale))) : size;
        bool bold = r.Bold || run.Style.Bold;
        for (char32_t cp : DecodeUtf8(run.Text)) {
            if (cp == U'\r') continue;
            const CachedGlyph* g = cp == U'\n' ? &newline : &glyphs.Get(cp, pixelSize(runSize), bold);
            // Back from pixels to layout units: at a scale of 1.5, an advance of 33 pixels becomes
            // 22.
            Metrics m{g->BearingX / pixels, g->BearingY / pixels, g->Advance / pixels,
                      g->Frame ? static_cast<float>(g->Frame->Width) / pixels : 0,
                      g->Frame ? static_cast<float>(g->Frame->Height) / pixels : 0};
            chars.push_back({cp, &run.Style, runSize, bold, g, m});
        }
    }
    auto lines = BreakLines(chars, r.Area.Width, r.Wrap);

    FontMetrics base = metrics(size, r.Bold);
    float total = 0;
    for (auto& line : lines) {
        // The label's own font sets the least height, so empty lines and lines of smaller runs
        // keep it.
        line.Ascent = base.Ascent;
        line.LineHeight = base.LineHeight;
        for (auto& c : line.Chars) {
            FontMetrics m = metrics(c.Size, c.Bold);
            line.Ascent = std::max(line.Ascent, m.Ascent);
            line.LineHeight = std::max(line.LineHeight, m.LineHeight);
        }
        line.LineHeight *= r.LineSpacing;
        total += line.LineHeight;
        result.Size.x = std::max(result.Size.x, line.Width);
    }
    result.Size.y = total;
    result.LineCount = static_cast<int>(lines.size());

    int align = static_cast<int>(r.Alignment);
    // Relies on the order of TextAlignment: LowerCenter is 7, giving column 1 and row 2.
    int column = align % 3, row = align / 3;  // column: left/centre/right, row: upper/middle/lower
    float top = r.Area.Y + r.Area.Height;
    // Text taller than the area makes this difference negative, so centred text overflows equally
    // above and below.
    if (row == 1) top -= (r.Area.Height - total) / 2;
    if (row == 2) top -= r.Area.Height - total;
    float y = top;
    for (auto& line : lines) {
        float x = r.Area.X;
        if (column == 1) x += (r.Area.Width - line.Width) / 2;
        if (column == 2) x += r.Area.Width - line.Width;
        float baseline = y - line.Ascent;
        const TextStyle* underlineStyle = nullptr;
        float underlineStart = 0;
        auto closeUnderline = [&](float endX) {
            if (underlineStyle && endX > underlineStart)
                result.Underlines.push_back({{underlineStart, baseline - 3}, {endX, baseline - 1}, underlineStyle->Tint});
            underlineStyle = nullptr;
        };
        for (auto& c : line.Chars) {
            // Compares style addresses, so each run gets its own underline in its own tint, even
            // next to another underlined run.
            if (c.Style->Underline && underlineStyle != c.Style) {
                closeUnderline(x);
                underlineStyle = c.Style;
                underlineStart = x;
            } else if (!c.Style->Underline) {
                closeUnderline(x);
            }
            if (c.Glyph->Frame) {
                // BearingY is the bitmap's top above the baseline: with baseline 100, bearing 20
                // and height 25, it spans 95 to 120.
                glm::vec2 min(x + c.M.BearingX, baseline + c.M.BearingY - c.M.Height);
                glm::vec2 max(min.x + c.M.Width, baseline + c.M.BearingY);
                result.Glyphs.push_back({c.Codepoint, c.Glyph, min, max, c.Style->Tint});
            }
            x += c.M.Advance;
        }
        closeUnderline(x);
        y -= line.LineHeight;
    }
    return result;
}

}  // namespace

TextLayoutResult LayoutText(const TextLayoutRequest& r, GlyphAtlas& glyphs) {
    int size = std::max(1, r.FontSize);
    if (!r.BestFit) return LayoutAt(r, glyphs, size);
    int minimum = std::clamp(r.BestFitMinSize, 1, size);
    for (int s = size;; --s) {
        auto result = LayoutAt(r, glyphs, s);
        // With wrapping on, only the height is tested, so a single word may still be too wide. The
        // first size that fits is the largest; the minimum is returned even if it does not fit.
        bool fits = result.Size.y <= r.Area.Height + 0.01f && (r.Wrap || result.Size.x <= r.Area.Width + 0.01f);
        if (fits || s <= minimum) return result;
    }
}

}  // namespace engine
