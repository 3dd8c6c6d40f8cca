/*
 * Pins how a level number splits into word count, hide level and speed level, how a refused step
 * is reported, and which numbers the constructor rejects.
 */
#include "puzzle/PlayerLevel.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

TEST(PlayerLevel, StepsFollowTheLadder) {
    struct Case {
        int level, words, hide, speed;
    };
    // Speed runs 0 to 5, then hide rises by one, and after hide 10 the word count grows: 6 * 11 =
    // 66 levels per word count, starting at 4 words. So 3101 = 46 * 66 + 65 is the last step of 50
    // words.
    for (const auto& c : {Case{0, 4, 0, 0}, Case{5, 4, 0, 5}, Case{6, 4, 1, 0}, Case{65, 4, 10, 5},
                          Case{66, 5, 0, 0}, Case{3101, 50, 10, 5}, Case{3102, 51, 0, 0}}) {
        SCOPED_TRACE(c.level);
        PlayerLevel level(c.level);
        EXPECT_EQ(level.WordCount(), c.words);
        EXPECT_EQ(level.HideLevel(), c.hide);
        EXPECT_EQ(level.SpeedLevel(), c.speed);
    }
    EXPECT_EQ(PlayerLevel::MaximumLevel, 3102);
}

TEST(PlayerLevel, IncreaseAndDecreaseStayWithinTheirBounds) {
    struct Case {
        int from;
        bool up;
        int to;
        bool changed;
    };
    // A refused step returns false and leaves the value alone, as at 3102 going up and at 12 and 0
    // going down.
    for (const auto& c : {Case{3102, true, 3102, false}, Case{3101, true, 3102, true}, Case{5, true, 6, true},
                          Case{12, false, 12, false}, Case{13, false, 12, true}, Case{0, false, 0, false},
                          Case{17, false, 16, true}}) {
        SCOPED_TRACE(c.from);
        PlayerLevel level(c.from);
        EXPECT_EQ(c.up ? level.Increase() : level.Decrease(), c.changed);
        EXPECT_EQ(level.Value(), c.to);
    }
}

TEST(PlayerLevel, LevelsOutsideTheLadderAreRefused) {
    EXPECT_THROW(PlayerLevel(3103), base::ArgumentException);
    EXPECT_THROW(PlayerLevel(-1), base::ArgumentException);
    EXPECT_NO_THROW(PlayerLevel(0));
}
