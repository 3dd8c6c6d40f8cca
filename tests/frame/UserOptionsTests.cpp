/*
 * Checks how option values are written to and read from tagged text, and how a set of named
 * options stores them. A value keeps its kind all the way: the tag before the first colon selects
 * it, equality compares it, and casting demands it. Enums take part through an EnumNames
 * specialization, which supplies the type and member names written into the text.
 */
#include <gtest/gtest.h>

#include "frame/TavrinUserOptions.h"

namespace {
// Dark is 7, not 1, so a mix-up of value and position in the member list would show.
enum class Shade { Light = 0, Dark = 7 };
}
// Has to stand before the first use of Shade as an option value, since a specialization must be
// declared before it would be instantiated.
template <>
struct base::EnumNames<Shade> {
    static constexpr std::string_view TypeName = "Tests.Shade";
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> Members{{{Shade::Light, "Light"}, {Shade::Dark, "Dark"}}};
};

// Only the first colon separates tag from value, so "S:İstanbul: a:b" keeps its later colons. JSON
// keeps its key order, "b" before "a", and an enum is stored by name, not as 7.
TEST(OptionText, EveryKindRoundTripsThroughItsTaggedText) {
    struct Case {
        TavrinOptionValue value;
        std::string text;
    };
    const Case cases[] = {
        {MakeOptionValue(nullptr), "N:"},
        {MakeOptionValue(std::string("en")), "S:en"},
        {MakeOptionValue(std::string()), "S:"},
        {MakeOptionValue(std::string("İstanbul: a:b")), "S:İstanbul: a:b"},
        {MakeOptionValue(3), "I:3"},
        {MakeOptionValue(-2147483647 - 1), "I:-2147483648"},
        {MakeOptionValue(0.1f), "F:0.1"},
        {MakeOptionValue(-2.5f), "F:-2.5"},
        {MakeOptionValue(true), "B:True"},
        {MakeOptionValue(false), "B:False"},
        {MakeOptionValue(nlohmann::ordered_json{{"b", 1}, {"a", {1, 2}}}), R"(J:{"b":1,"a":[1,2]})"},
        {MakeOptionValue(Shade::Dark), R"(E:["Tests.Shade","Dark"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EncodeOptionValue(c.value), c.text);
        EXPECT_EQ(DecodeOptionValue(c.text), c.value);
    }
}

TEST(OptionText, DecodingIsLenientWhereTheStoredFormIs) {
    EXPECT_EQ(DecodeOptionValue("B:true"), MakeOptionValue(true));
    EXPECT_EQ(DecodeOptionValue("B:FALSE"), MakeOptionValue(false));
    EXPECT_EQ(DecodeOptionValue("I: 42 "), MakeOptionValue(42));
}

// Tags are case-sensitive, so "i:1" is an unknown kind. 99999999999 is a well-formed number but
// exceeds the int range, and "Dim" is no member of a known enum.
TEST(OptionText, BadTextsFailWithTheirKindOfError) {
    EXPECT_THROW(DecodeOptionValue("X:1"), base::NotSupportedException);
    EXPECT_THROW(DecodeOptionValue("i:1"), base::NotSupportedException);
    EXPECT_THROW(DecodeOptionValue(R"(E:["No.Such.Type","A"])"), base::NotSupportedException);
    for (const char* bad : {"", "I", "I:", "I:12x", "I:99999999999", "F:abc", "B:yes", "J:{", "E:[1,2]",
                            R"(E:["Tests.Shade","Dim"])", "E:nonsense"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(DecodeOptionValue(bad), base::Exception);
    }
}

TEST(OptionText, ValuesOfDifferentKindsAreNotEqual) {
    EXPECT_NE(MakeOptionValue(1), MakeOptionValue(1.0f));
    EXPECT_NE(MakeOptionValue(std::string("1")), MakeOptionValue(1));
    EXPECT_NE(MakeOptionValue(true), MakeOptionValue(1));
}

TEST(UserOptions, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    TavrinUserOptions options;
    options.Set("Music", MakeOptionValue(1));
    options.Set("Colors", MakeOptionValue(3));
    // Replaces the value 1 by 2 but keeps the entry's place and its spelling "Music".
    options.Set("MUSIC", MakeOptionValue(2));
    EXPECT_EQ(options.Names(), (std::vector<std::string>{"Music", "Colors"}));
    ASSERT_NE(options.Find("music"), nullptr);
    EXPECT_EQ(*options.Find("music"), MakeOptionValue(2));
    EXPECT_EQ(options.DeclaredName("mUsIc"), "Music");
    EXPECT_EQ(options.Find("Volume"), nullptr);
}

// Nothing is converted: 5 does not become true or "5", and Dark cannot be read as the int 7.
TEST(UserOptions, CastingReadsOnlyTheKindHeld) {
    EXPECT_EQ(CastOptionValue<int>(MakeOptionValue(5), "A"), 5);
    EXPECT_EQ(CastOptionValue<Shade>(MakeOptionValue(Shade::Dark), "A"), Shade::Dark);
    EXPECT_THROW(CastOptionValue<std::string>(MakeOptionValue(5), "A"), base::InvalidCastException);
    EXPECT_THROW(CastOptionValue<bool>(MakeOptionValue(5), "A"), base::InvalidCastException);
    EXPECT_THROW(CastOptionValue<int>(MakeOptionValue(Shade::Dark), "A"), base::InvalidCastException);
}
