#pragma once
// A TrueType font at one pixel size: glyph and text pictures (white, coverage in alpha) and the
// metrics the engine lays text and glyph atlases out with.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Renderer.h"

typedef struct _TTF_Font TTF_Font;

namespace platform {

// Styles a font draws with; they combine.
enum class FontStyle : unsigned { Normal = 0, Bold = 1, Underline = 2 };
// Both styles of `a` and `b`.
constexpr FontStyle operator|(FontStyle a, FontStyle b) {
    return static_cast<FontStyle>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// Whether `style` includes `flag`.
constexpr bool HasStyle(FontStyle style, FontStyle flag) {
    return (static_cast<unsigned>(style) & static_cast<unsigned>(flag)) != 0;
}

// Where a glyph's ink lies around its pen position, in pixels with y up from the baseline.
struct GlyphMetrics {
    int MinX = 0, MaxX = 0;  // ink from the pen position, left and right
    int MinY = 0, MaxY = 0;  // ink from the baseline, below (negative) and above
    int Advance = 0;         // how far the pen moves after the glyph
};

// One glyph drawn on its own.
struct GlyphImage {
    PixelBuffer Pixels;  // Height() rows high, the baseline Ascent() rows from the top
    int OriginX = 0;     // column of the pen position (above 0 when the ink reaches left of it)
};

// A font opened at one size; not copyable, movable.
class Font {
public:
    // The program's sans-serif face (DejaVu Sans), or its bold face.
    static std::filesystem::path DefaultPath(bool bold = false);
    // The default face at `pixelSize`: the bold file for FontStyle::Bold, underlined when asked.
    static Font Default(int pixelSize, FontStyle style = FontStyle::Normal);

    // Opens the font file at `path` at `pixelSize` pixels per em (1 to 1000); Bold here emboldens
    // the outlines. Throws base::ArgumentException for a bad size and base::Exception naming the
    // file when it is missing or not a font.
    Font(const std::filesystem::path& path, int pixelSize, FontStyle style = FontStyle::Normal);
    ~Font();
    Font(Font&& other) noexcept;
    Font& operator=(Font&& other) noexcept;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The size the font was opened at.
    int PixelSize() const { return _pixelSize; }
    // The styles applied.
    FontStyle Style() const { return _style; }
    // Pixels from the baseline up to the top of the tallest glyph.
    int Ascent() const;
    // Pixels from the baseline down to the bottom of the lowest glyph (negative or 0).
    int Descent() const;
    // The height of a line of glyph pictures (Ascent() - Descent(), plus any underline).
    int Height() const;
    // Recommended distance from one baseline to the next.
    int LineSkip() const;

    // Whether the font has a glyph of its own for `codepoint`.
    bool HasGlyph(char32_t codepoint) const;
    // Metrics of `codepoint`; a missing glyph measures as the font's replacement glyph.
    GlyphMetrics Metrics(char32_t codepoint) const;
    // Extra pen movement between `previous` and `next` from the font's kerning table (negative pulls
    // them together), for laying glyphs out one by one; 0 without kerning data. RenderText and
    // TextWidth shape whole runs themselves and may space pairs differently.
    int Kerning(char32_t previous, char32_t next) const;
    // Width in pixels of RenderText(text): the UTF-8 text on one line, ink overhangs included.
    int TextWidth(std::string_view text) const;

    // `codepoint` drawn in white with its coverage in alpha.
    GlyphImage RenderGlyph(char32_t codepoint) const;
    // The UTF-8 text `text` on one line in white with coverage in alpha; an empty text gives a
    // picture 0 pixels wide and Height() high (with no pixels). Invalid UTF-8 draws as replacement glyphs.
    PixelBuffer RenderText(std::string_view text) const;

private:
    TTF_Font* _font = nullptr;
    std::shared_ptr<const std::string> _file;  // the font file's bytes, read from while open
    int _pixelSize = 0;
    FontStyle _style = FontStyle::Normal;
};

}  // namespace platform
