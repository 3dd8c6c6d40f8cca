/*
 * Checks that a UTF-8 text is cut after a given number of characters, not bytes, and that an
 * ellipsis marks a cut.
 */
#include <gtest/gtest.h>

#include "base/TextBounds.h"

namespace {

struct BoundCase {
    const char* name;
    std::string text;
    // Counts the characters kept; the ellipsis comes on top, so "Ada_Lovelace" with 3 gives four
    // characters.
    std::size_t maximum;
    std::string expected;
};

class TextBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(TextBounds, KeepsWholeCharactersUpToTheBoundAndMarksACut) {
    const auto& c = GetParam();
    EXPECT_EQ(base::BoundText(c.text, c.maximum), c.expected);
}

// The lambda at the end names each test after its case, so the names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBounds,
    ::testing::Values(BoundCase{"Empty", "", 3, ""}, BoundCase{"Shorter", "Ada", 12, "Ada"},
                      BoundCase{"Exact", "Ada_9", 5, "Ada_9"}, BoundCase{"Longer", "Ada_Lovelace", 3, "Ada\xE2\x80\xA6"},
                      // Six bytes, three characters: within a bound of three, though over it in bytes.
                      BoundCase{"TurkishFits", "\xC4\x9F\xC3\xBC\xC5\x9F", 3, "\xC4\x9F\xC3\xBC\xC5\x9F"},
                      BoundCase{"TurkishCutBetweenCharacters", "\xC4\x9F\xC3\xBC\xC5\x9F", 2,
                                "\xC4\x9F\xC3\xBC\xE2\x80\xA6"},
                      BoundCase{"FourByteCharacter", "\xF0\x9F\xA6\x89xyz", 1, "\xF0\x9F\xA6\x89\xE2\x80\xA6"},
                      // A lead byte without its continuation counts alone, so the cut stays inside the text.
                      BoundCase{"BrokenSequence", "\xC4x\xE2\x80", 2, "\xC4x\xE2\x80\xA6"},
                      BoundCase{"ZeroBound", "abc", 0, "\xE2\x80\xA6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextBoundsLarge, AHundredThousandCharactersComeBackAsTheBound) {
    const std::string huge(100000, 'W');
    // The result is 15 bytes: twelve letters and the three bytes of the ellipsis.
    EXPECT_EQ(base::BoundText(huge, 12), std::string(12, 'W') + "\xE2\x80\xA6");
}

}  // namespace
