// Scene arguments: typed values, defaults, and command-line text converted on reading.

#include "frame/TavrinSceneArguments.h"

#include <gtest/gtest.h>

namespace {
enum class Pace { Slow, Paced };
}  // namespace

// Gives the enum the names by which text is turned into its values. A specialization has to stand
// in a namespace that encloses base, hence outside the unnamed one, and before its first use.
template <>
struct base::EnumNames<Pace> {
    static constexpr std::string_view TypeName = "Test.Pace";
    static constexpr std::array<std::pair<Pace, std::string_view>, 2> Members{{{Pace::Slow, "Slow"}, {Pace::Paced, "Paced"}}};
};

TEST(SceneArguments, TypedValuesAndDefaults) {
    const TavrinSceneArguments args{{"Title", "Hello"}, {"Count", 3}, {"Won", true}, {"Empty", std::any()}};
    EXPECT_EQ(args.GetValue<std::string>("Title"), "Hello");
    EXPECT_EQ(args.GetValue<int>("Count"), 3);
    EXPECT_TRUE(args.GetValue<bool>("Won"));
    EXPECT_EQ(args.GetValue<int>("Missing", 7), 7);
    // An entry that holds an empty value counts as absent, so the default is taken.
    EXPECT_EQ(args.GetValue<int>("Empty", 9), 9);
    EXPECT_FALSE(args["Missing"].has_value());
    EXPECT_TRUE(args.Has("Count"));
    // Typed values are not converted: an int asked for as a double fails.
    EXPECT_THROW(args.GetValue<double>("Count"), base::InvalidCastException);
}

TEST(SceneArguments, CommandLineTextIsReadAsTheAskedType) {
    const auto args = TavrinSceneArguments::FromCommandLine(
        {"Level=12", "Rate=0.25", "IsWon=true", "Style=Paced", "Name=Ada=Lovelace", "Blank="});
    EXPECT_EQ(args.GetValue<int>("Level"), 12);
    EXPECT_FLOAT_EQ(args.GetValue<float>("Rate"), 0.25f);
    EXPECT_TRUE(args.GetValue<bool>("IsWon"));
    EXPECT_EQ(args.GetValue<Pace>("Style"), Pace::Paced);
    // Only the first equals sign splits a pair, so the value may contain more of them.
    EXPECT_EQ(args.GetValue<std::string>("Name"), "Ada=Lovelace");
    EXPECT_EQ(args.GetValue<std::string>("Blank"), "");
    struct Bad {
        const char* pair;
    } bad[] = {{"Level=12x"}, {"Level=twelve"}, {"Level="}};
    // The pair itself is well formed and is accepted. The failure comes when it is read as a
    // number, also for an empty text, which is fine as a string.
    for (const Bad& b : bad) {
        const auto one = TavrinSceneArguments::FromCommandLine({b.pair});
        EXPECT_THROW(one.GetValue<int>("Level"), base::InvalidCastException) << b.pair;
    }
    EXPECT_THROW(TavrinSceneArguments::FromCommandLine({"IsWon=yes"}).GetValue<bool>("IsWon"), base::InvalidCastException);
    EXPECT_THROW(TavrinSceneArguments::FromCommandLine({"Style=Fast"}).GetValue<Pace>("Style"),
                 base::InvalidCastException);
    // A pair without a name or without an equals sign fails at once, before any value is read.
    EXPECT_THROW(TavrinSceneArguments::FromCommandLine({"=3"}), base::ArgumentException);
    EXPECT_THROW(TavrinSceneArguments::FromCommandLine({"Level"}), base::ArgumentException);
}
