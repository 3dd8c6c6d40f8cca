/*
 * Checks text drawing with real font files by measuring pictures, not by comparing them with
 * stored images. Helpers add up alpha, test the colour of the ink and find its first column; the
 * tests then set these against the font's own metrics. Pictures hold four bytes per pixel with
 * alpha last, and ink is white. The expectations on kerning and on Turkish letters depend on the
 * default font, so another default may need other checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "base/Exceptions.h"
#include "platform/Font.h"

using namespace platform;

namespace {

// Sum of alpha over the picture: how much ink it holds.
long Coverage(const PixelBuffer& pixels) {
    // Starts at 3 and steps by 4 to touch only the alpha byte of each pixel.
    long total = 0;
    for (std::size_t i = 3; i < pixels.Pixels.size(); i += 4) total += pixels.Pixels[i];
    return total;
}

bool AllWhite(const PixelBuffer& pixels) {
    // Pixels with alpha 0 are passed over, so an entirely transparent picture also counts as
    // white. Pair this with a Coverage check to know that there is ink.
    for (std::size_t i = 0; i < pixels.Pixels.size(); i += 4)
        if (pixels.Pixels[i + 3] > 0 && (pixels.Pixels[i] != 255 || pixels.Pixels[i + 1] != 255 || pixels.Pixels[i + 2] != 255))
            return false;
    return true;
}

// Leftmost column holding ink, or -1.
int FirstInkColumn(const PixelBuffer& pixels) {
    // Columns form the outer loop, so the first hit is the leftmost one. In a picture 10 wide,
    // column 2 of row 1 has its alpha at (1 * 10 + 2) * 4 + 3 = 51.
    for (int x = 0; x < pixels.Width; ++x)
        for (int y = 0; y < pixels.Height; ++y)
            if (pixels.Pixels[(static_cast<std::size_t>(y) * pixels.Width + x) * 4 + 3] > 0) return x;
    return -1;
}

}  // namespace

TEST(Font, TurkishTextRendersWithCoverageAndWidth) {
    const Font font = Font::Default(32);
    for (char32_t letter : {U'Ğ', U'ı', U'ş', U'İ', U'ç', U'ö', U'ü'}) EXPECT_TRUE(font.HasGlyph(letter)) << static_cast<std::uint32_t>(letter);
    const std::string text = "Ğış";
    const int width = font.TextWidth(text);
    EXPECT_GT(width, 0);
    const PixelBuffer picture = font.RenderText(text);
    // Measuring and drawing must agree to the pixel, or layout based on TextWidth would not fit
    // the picture.
    EXPECT_EQ(picture.Width, width);
    EXPECT_EQ(picture.Height, font.Height());
    EXPECT_GT(Coverage(picture), 0);
    EXPECT_TRUE(AllWhite(picture));

    for (char32_t letter : {U'Ğ', U'ı', U'ş'}) {
        const GlyphMetrics metrics = font.Metrics(letter);
        EXPECT_GT(metrics.Advance, 0);
        const GlyphImage glyph = font.RenderGlyph(letter);
        EXPECT_GT(glyph.Pixels.Width, 0);
        // A glyph's picture has the full height of the font whatever the letter, so pictures set
        // side by side share a baseline.
        EXPECT_EQ(glyph.Pixels.Height, font.Height());
        EXPECT_GT(Coverage(glyph.Pixels), 0);
    }
    // Ğ's breve reaches above a plain G.
    EXPECT_GT(font.Metrics(U'Ğ').MaxY, font.Metrics(U'G').MaxY);
}

TEST(Font, MetricsAgreeWithEachOther) {
    const Font font = Font::Default(40);
    EXPECT_EQ(font.PixelSize(), 40);
    EXPECT_GT(font.Ascent(), 0);
    EXPECT_LT(font.Descent(), 0);
    // Descent is negative, so subtracting it adds: an ascent of 30 and a descent of -8 need at
    // least 38.
    EXPECT_GE(font.LineSkip(), font.Ascent() - font.Descent());
    EXPECT_LT(font.Kerning(U'A', U'V'), 0);  // DejaVu pulls A and V together
    EXPECT_EQ(font.TextWidth("AV"), font.RenderText("AV").Width);
    EXPECT_GT(font.TextWidth("AVA"), font.TextWidth("AV"));
    // Ink left of the pen shifts the pen position right in the picture.
    const GlyphImage j = font.RenderGlyph(U'j');
    const GlyphMetrics jMetrics = font.Metrics(U'j');
    ASSERT_LT(jMetrics.MinX, 0);
    // With a MinX of -2, OriginX is 2 and the ink begins in column 0. Without that shift the part
    // left of the pen would be cut off.
    EXPECT_EQ(j.OriginX, -jMetrics.MinX);
    EXPECT_EQ(FirstInkColumn(j.Pixels), 0);
    EXPECT_EQ(font.RenderGlyph(U'A').OriginX, 0);
}

TEST(Font, StylesAndEdgeCases) {
    const Font regular = Font::Default(24);
    const Font bold = Font::Default(24, FontStyle::Bold);
    EXPECT_GT(bold.TextWidth("Lettrix"), regular.TextWidth("Lettrix"));
    EXPECT_GT(Coverage(bold.RenderText("Lettrix")), Coverage(regular.RenderText("Lettrix")));
    const Font underlined = Font::Default(24, FontStyle::Underline);
    EXPECT_TRUE(HasStyle(underlined.Style(), FontStyle::Underline));
    EXPECT_GT(Coverage(underlined.RenderText("ab")), Coverage(regular.RenderText("ab")));

    const PixelBuffer empty = regular.RenderText("");
    EXPECT_EQ(empty.Width, 0);
    EXPECT_TRUE(empty.Pixels.empty());
    EXPECT_EQ(regular.TextWidth(""), 0);
    // The literal is split because a hex escape takes every hex digit that follows: "\xffb" would
    // be read as one number.
    EXPECT_GT(regular.RenderText("a\xff" "b").Width, 0);  // broken UTF-8 draws, it does not fail

    Font moved = Font::Default(12);
    Font target = std::move(moved);
    EXPECT_GT(target.TextWidth("x"), 0);

    EXPECT_THROW(Font(Font::DefaultPath(), 0), base::ArgumentException);
    EXPECT_THROW(Font("/no/such/font.ttf", 12), base::Exception);
    // The process id in the name keeps test runs going on at the same time apart.
    const auto notAFont = std::filesystem::temp_directory_path() / ("lettrix-not-a-font-" + std::to_string(::getpid()));
    // The unnamed stream closes at the end of this statement, so the text is on disk before Font
    // opens it.
    std::ofstream(notAFont) << "plain text";
    EXPECT_THROW(Font(notAFont, 12), base::Exception);
    std::filesystem::remove(notAFont);
}
