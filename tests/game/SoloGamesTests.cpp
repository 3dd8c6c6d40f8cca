// The five solo styles: parameters from the level, tries, clocks, texts, and what a win changes.
#include "game/SoloGames.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GameTestDoubles.h"

using gametest::Harness;

namespace {

// Checks the fixed traits of style G.
template <class G>
void ExpectStyle(GameStyle style, const std::string& type, int maximumLength, bool firstLetter, float rewardRate,
                 bool timed) {
    // The game is never started, so these traits must hold from construction on and not depend on
    // a level's words.
    Harness<G> h;
    EXPECT_EQ(h.game.Style, style);
    EXPECT_EQ(h.game.Type, type);
    EXPECT_EQ(h.game.MaximumLength, maximumLength);
    EXPECT_EQ(h.game.DisplayFirstLetter, firstLetter);
    EXPECT_FLOAT_EQ(h.game.RewardRate(), rewardRate);
    EXPECT_TRUE(h.game.IsSinglePlayer());
    EXPECT_EQ(h.game.IsTimedGamed(), timed);
}

}  // namespace

TEST(SoloStyles, TheTableOfStyles) {
    // The last four columns are the longest word, whether first letters are shown, the reward rate
    // and whether there is a clock. The rate climbs in quarters from 0 for Practice to 1 for Pro.
    ExpectStyle<PracticeGame>(GameStyle::Practice, "PracticeGame", 8, true, 0.0f, false);
    ExpectStyle<CasualGame>(GameStyle::Casual, "CasualGame", 8, true, 0.25f, false);
    ExpectStyle<PacedGame>(GameStyle::Paced, "PacedGame", 8, true, 0.5f, true);
    ExpectStyle<VeteranGame>(GameStyle::Veteran, "VeteranGame", 7, false, 0.75f, true);
    ExpectStyle<ProGame>(GameStyle::Pro, "ProGame", 6, false, 1.0f, true);
}

TEST(SoloStyles, SpareTriesAreAFifthOfTheWordsButAtLeastTwo) {
    // A fifth is rounded to the nearest whole: 12 words give 2.4 and so 2, 13 give 2.6 and so 3.
    // Four words would give only 0.8 and are raised to the minimum of 2.
    const std::pair<int, int> cases[] = {{4, 2}, {10, 2}, {12, 2}, {13, 3}, {18, 4}, {50, 10}};
    for (const auto& [words, spare] : cases) EXPECT_EQ(SoloGame::SpareTries(words), spare) << words;
}

TEST(SoloStyles, TimePerWordRoundsHalvesToEvenAndKeepsTheMinimum) {
    // The rows fit 40 seconds, less a quarter second for each word above four and half a second
    // for each speed step. Eight words at speed 2 give 40 - 1 - 1 = 38, and fifty at speed 5 give
    // 26, which is raised to 30. The halves tell the rounding apart: 38.5 becomes 38, where
    // rounding halves up would give 39.
    struct Case {
        int words, speed, seconds;
    } cases[] = {
        {4, 0, 40}, {4, 1, 40}, {4, 3, 38}, {4, 5, 38},  // 39.5 -> 40, 38.5 -> 38, 37.5 -> 38
        {6, 0, 40}, {10, 0, 38}, {8, 2, 38},            // 39.5 -> 40, 38.5 -> 38, 38 exactly
        {50, 5, 30}, {44, 0, 30},                       // below the minimum
    };
    for (const Case& c : cases) EXPECT_EQ(TimedGame::TimePerWord(c.words, c.speed), c.seconds) << c.words << "/" << c.speed;
}

TEST(SoloStyles, LevelZeroCasualHasFourWordsAndSixTries) {
    Harness<CasualGame> h(0);
    h.Start();
    EXPECT_EQ(h.game.WordCountTarget, 4);
    EXPECT_FLOAT_EQ(h.game.HideRate, 0.5f);
    EXPECT_EQ(h.game.Rival, GameRival::Solo);
    ASSERT_EQ(h.game.WordCountActual, 4);
    // The four words plus the minimum of two spare tries.
    EXPECT_EQ(h.game.MaxTryCount, 6);
    EXPECT_EQ(h.screen.MenuAttached, 1);
    // An optional holding false means that the game hid the label itself. An empty one would mean
    // that it never touched it.
    EXPECT_EQ(h.screen.TimeLabelVisible, std::optional<bool>(false));
}

TEST(SoloStyles, LevelSixtySixVeteranHasFiveWordsAndNoFirstLetterMarks) {
    Harness<VeteranGame> h(66);
    h.Start();
    EXPECT_EQ(h.game.WordCountTarget, 5);
    EXPECT_FLOAT_EQ(h.game.HideRate, 0.5f);
    for (const Plate& plate : h.game.Plates) {
        // The length limit is checked on starting plates only. Seven is the longest word of this
        // style.
        if (plate.First) {
            EXPECT_LE(plate.DesignWord.size(), 7u);
        }
    }
    // The first shuffled picture marks starting plates only when first letters are displayed.
    EXPECT_FALSE(h.game.DisplayFirstLetter);
}

TEST(SoloStyles, TheHideRateFallsWithTheHideStep) {
    // The rate drops by 0.02 every six levels: level 30 is five steps down, 0.5 - 0.1 = 0.4. After
    // eleven steps, at level 66, it starts again at 0.5, where the word count goes up by one
    // instead.
    const std::pair<int, float> cases[] = {{0, 0.5f}, {6, 0.48f}, {30, 0.4f}, {60, 0.3f}, {66, 0.5f}};
    for (const auto& [level, rate] : cases) {
        Harness<PracticeGame> h(level);
        h.Start();
        EXPECT_NEAR(h.game.HideRate, rate, 1e-6) << level;
    }
}

TEST(SoloStyles, PacedClockIsFortySecondsPerWordAtLevelZero) {
    Harness<PacedGame> h(0);
    h.Start();
    ASSERT_EQ(h.game.WordCountActual, 4);
    // Four words at 40 seconds each. One frame later slightly less than 160 seconds are left, and
    // the text drops the fraction, hence 02:39.
    EXPECT_FLOAT_EQ(h.game.TimeToFinish, 160.0f);
    EXPECT_FLOAT_EQ(h.game.TimeLeftToFinish, 160.0f);
    EXPECT_FALSE(h.screen.TimeLabelVisible.has_value());  // Paced leaves the label as the screen has it
    h.Frame();
    EXPECT_EQ(h.screen.Texts.TimeText, "02:39");
}

TEST(SoloStyles, ProShowsItsClockAndPracticeHidesIt) {
    Harness<ProGame> pro;
    pro.Start();
    EXPECT_EQ(pro.screen.TimeLabelVisible, std::optional<bool>(true));
    Harness<PracticeGame> practice;
    practice.Start();
    EXPECT_EQ(practice.screen.TimeLabelVisible, std::optional<bool>(false));
    practice.Frame();
    EXPECT_EQ(practice.screen.Texts.TimeText, "");
}

TEST(SoloStyles, TextsShowCatchesWordsLeftAndTries) {
    Harness<CasualGame> h(0);
    h.Start();
    h.Frame();
    const GameTexts& t = h.screen.Texts;
    EXPECT_EQ(t.LeftPlayerName, "");
    EXPECT_EQ(t.RightPlayerName, "");
    EXPECT_EQ(t.LeftUpperText, "Catch\n0/4");
    EXPECT_EQ(t.LeftLowerText, "Left\n4");
    EXPECT_EQ(t.RightUpperText, "Try\n0/6");
    EXPECT_EQ(t.RightLowerText, "MENU");
    EXPECT_EQ(t.CatchWord, Game::ToUtf8(h.game.CatchWord()));
    // Both a catch and a miss use up a try, so the two taps give 2/6, while only the first changes
    // the catches and the words left.
    h.Tap(h.CatchWordStart());
    h.Tap(h.MissPlate());
    h.Frame();
    EXPECT_EQ(h.screen.Texts.LeftUpperText, "Catch\n1/4");
    EXPECT_EQ(h.screen.Texts.LeftLowerText, "Left\n3");
    EXPECT_EQ(h.screen.Texts.RightUpperText, "Try\n2/6");
}

TEST(SoloStyles, TextsAreTranslatedBeforeFormatting) {
    Harness<CasualGame> h(0);
    h.game.Localize = [](std::string_view text) {
        // The translator is given the pattern with its placeholders. If the numbers were filled in
        // first, the text would be "Catch\n0/4", would not match and would stay in English.
        return text == "Catch\n{0}/{1}" ? std::string("Bul\n{0}/{1}") : std::string(text);
    };
    h.Start();
    h.Frame();
    EXPECT_EQ(h.screen.Texts.LeftUpperText, "Bul\n0/4");
}

TEST(SoloStyles, TheClockRunsDownAndLosesBelowZero) {
    Harness<ProGame> h(0);
    h.Start();
    // After two frames about 0.017 seconds remain, so the text already reads 00:00 although the
    // game goes on. The third frame lands at about zero, where float rounding decides the sign, so
    // the loss is checked only after a fourth.
    h.game.TimeLeftToFinish = 0.05f;  // three frames of 1/60 s
    h.Frame();
    h.Frame();
    EXPECT_FALSE(h.game.IsGameOver);
    EXPECT_EQ(h.screen.Texts.TimeText, "00:00");
    h.Frame();
    h.Frame();
    EXPECT_TRUE(h.game.IsGameOver);
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_FALSE(h.screen.Reports[0].IsWon);
    EXPECT_EQ(h.screen.Texts.TimeText, "00:00");  // an overrun clock never reads negative
}

TEST(SoloStyles, CatchingTheLastWordWhileTheClockRunsOutStillWins) {
    Harness<PacedGame> h(0);
    h.Start();
    while (h.game.Words.size() > 1) h.Tap(h.CatchWordStart());
    h.game.TimeLeftToFinish = 0.1f;  // passes zero during the one-second reveal
    h.Tap(h.CatchWordStart());
    // The tap plays the reveal through, and the clock keeps running meanwhile. The expired time is
    // not acted upon during the pick, so the caught word ends the game first and the report is a
    // win.
    EXPECT_LT(h.game.TimeLeftToFinish, 0.0f);
    EXPECT_FALSE(h.game.IsGameOver);  // not detected while the pick blocked input
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_TRUE(h.screen.Reports[0].IsWon);
}

TEST(SoloStyles, AWinRaisesTheLevelOfTheStyleWithTheService) {
    struct Case {
        GameStyle style;
        std::string call;
    };
    // Takes the harness as auto because each style has its own harness type. Exactly one matching
    // call is required, so raising the level twice for one win would fail as well. The number in
    // the call is that of the style, from 0 for Practice to 4 for Pro.
    const auto run = [](auto& h, const Case& c) {
        h.Start();
        h.Solve();
        ASSERT_TRUE(h.game.IsFinished());
        EXPECT_EQ(h.game.PlayerLevel.Value(), 1);
        const std::vector<std::string>& calls = h.services.Calls;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), c.call), 1) << c.call;
    };
    { Harness<PracticeGame> h; run(h, {GameStyle::Practice, "IncreaseLevel 0"}); }
    { Harness<CasualGame> h; run(h, {GameStyle::Casual, "IncreaseLevel 1"}); }
    { Harness<PacedGame> h; run(h, {GameStyle::Paced, "IncreaseLevel 2"}); }
    { Harness<VeteranGame> h; run(h, {GameStyle::Veteran, "IncreaseLevel 3"}); }
    { Harness<ProGame> h; run(h, {GameStyle::Pro, "IncreaseLevel 4"}); }
}

TEST(SoloStyles, AWinAtTheMaximumLevelMakesNoLevelCall) {
    Harness<PacedGame> h(PlayerLevel::MaximumLevel);
    h.Start();
    h.Solve();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_TRUE(h.screen.Reports[0].IsWon);
    EXPECT_EQ(h.game.PlayerLevel.Value(), PlayerLevel::MaximumLevel);
    for (const std::string& call : h.services.Calls) EXPECT_EQ(call.find("IncreaseLevel"), std::string::npos);
    // The gold is still paid at the top level. Finding this call also shows that the service was
    // used at all, so the loop above did not pass merely because the list was empty.
    EXPECT_NE(std::find(h.services.Calls.begin(), h.services.Calls.end(), "EarnGold game-1 50 2147483647"),
              h.services.Calls.end());
}

TEST(SoloStyles, DecreasingTheLevelCallsTheServiceExceptInPractice) {
    {
        Harness<PracticeGame> h(5);
        // Practice keeps its level at 5 and leaves the service alone, while Veteran, from the same
        // level, goes down to 4 and reports it once.
        h.game.DecreasePlayerLevel().Result();
        EXPECT_EQ(h.game.PlayerLevel.Value(), 5);
        EXPECT_TRUE(h.services.Calls.empty());
    }
    {
        Harness<VeteranGame> h(5);
        h.game.DecreasePlayerLevel().Result();
        EXPECT_EQ(h.game.PlayerLevel.Value(), 4);
        EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"DecreaseLevel 3"}));
    }
    {
        // Levels 6 to 11 form one block, so 6 is its floor. Since nothing changes, the service is
        // not called either.
        Harness<CasualGame> h(6);  // the bottom of a block of six does not drop
        h.game.DecreasePlayerLevel().Result();
        EXPECT_EQ(h.game.PlayerLevel.Value(), 6);
        EXPECT_TRUE(h.services.Calls.empty());
    }
}
