// Rich-text markup into styled runs, malformed markup shown as written.

#include <gtest/gtest.h>

#include "engine/RichText.h"

using namespace engine;

namespace {

struct RichCase {
    const char* name;
    const char* markup;
    std::vector<std::string> texts;  // the runs' texts
};

class RichTextRuns : public ::testing::TestWithParam<RichCase> {};

// The whole list is compared, so a case fixes the number of runs as well as their texts. Markup
// that is not recognised must come back as one run, not split at its brackets, and empty markup
// must give no run at all.
TEST_P(RichTextRuns, SplitAsExpected) {
    auto runs = ParseRichText(GetParam().markup);
    std::vector<std::string> texts;
    for (auto& r : runs) texts.push_back(r.Text);
    EXPECT_EQ(texts, GetParam().texts);
}

// A tag without its partner, or with a value that does not parse, stays in the text. Pairs may
// cross: in the crossed case bold closes while underline is still open, which cuts the text into
// a, b and c.
INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextRuns,
    ::testing::Values(RichCase{"plain", "Level - 3", {"Level - 3"}},
                      RichCase{"bold", "a<b>b</b>c", {"a", "b", "c"}},
                      RichCase{"colour", "<color=#FF0000>red</color> rest", {"red", " rest"}},
                      RichCase{"nested", "<b>x<u>y</u></b>", {"x", "y"}},
                      RichCase{"unknownTag", "<i>x</i>", {"<i>x</i>"}},
                      RichCase{"badColour", "<color=#GG0000>x</color>", {"<color=#GG0000>x</color>"}},
                      RichCase{"unclosed", "<b>x", {"<b>x"}},
                      RichCase{"strayClose", "x</b>", {"x</b>"}},
                      RichCase{"noGreaterThan", "a <b b", {"a <b b"}},
                      RichCase{"badSize", "<size=abc>x</size>", {"<size=abc>x</size>"}},
                      RichCase{"crossed", "<b>a<u>b</b>c</u>", {"a", "b", "c"}},
                      RichCase{"empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RichText, StylesCarryColourBoldUnderlineAndSize) {
    TextStyle base;
    base.Tint = Color::White();
    auto runs = ParseRichText("<color=#00FF0080><b>G</b></color><size=20><u>s</u></size>", base);
    // Stops the test on a wrong count, because the lines below index runs 0 and 1.
    ASSERT_EQ(runs.size(), 2u);
    // Eight digits put alpha last: 00 FF 00 80 becomes the bytes 0, 255, 0 and 128.
    EXPECT_EQ(runs[0].Style.Tint, Color::FromBytes(0, 255, 0, 128));
    EXPECT_TRUE(runs[0].Style.Bold);
    EXPECT_FALSE(runs[1].Style.Bold);
    EXPECT_TRUE(runs[1].Style.Underline);
    EXPECT_EQ(runs[1].Style.Size, 20);
    EXPECT_EQ(runs[1].Style.Tint, Color::White()) << "closing restores the colour";
}

TEST(RichText, HexColours) {
    EXPECT_EQ(ParseHexColor("#FFFFFF"), Color::White());
    EXPECT_EQ(ParseHexColor("#00000000"), Color::Clear());
    // A refused colour is a result that tests false, not an exception. The leading hash is
    // required, three digits are too few, and one bad digit spoils the whole value.
    EXPECT_FALSE(ParseHexColor("FFFFFF"));
    EXPECT_FALSE(ParseHexColor("#FFF"));
    EXPECT_FALSE(ParseHexColor("#FFFFFZ"));
}

}  // namespace
