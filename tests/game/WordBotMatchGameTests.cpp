// The match against the word bot: its parameters, the bot's tries and catches, the end of the match,
// who wins, what a win records, and the texts of both sides.
#include "game/WordBotMatchGame.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "puzzle/Random.h"
#include "GameTestDoubles.h"

using gametest::Harness;

namespace {

using Source = WordBotMatchGame::RandomValueSource;

// Answers `values` in order, then `rest` for ever.
Source Scripted(std::vector<float> values, float rest) {
    // Each Source owns its queue through the init-capture and needs mutable to shorten it. A copy
    // of the Source starts from the queue as it is at the moment of copying.
    return [queue = std::deque<float>(values.begin(), values.end()), rest]() mutable {
        if (queue.empty()) return rest;
        const float value = queue.front();
        queue.pop_front();
        return value;
    };
}

// The bot's draws after the first pause come in pairs: the catch draw of a try, then the next pause.
// Answers `pause` for every pause, `draws` for the catch draws of the first tries and `rest` for the others.
Source Tries(float pause, std::vector<float> draws, float rest) {
    return [pause, draws = std::move(draws), rest, next = std::size_t{0}]() mutable {
        // Call 0 is the first pause, then calls 1, 2, 3 are a catch draw, a pause, a catch draw.
        // So even numbers get the pause, and dividing an odd one by 2 gives the try: call 1 reads
        // draws[0] and call 3 reads draws[1].
        const std::size_t n = next++;
        if (n % 2 == 0) return pause;
        const std::size_t index = n / 2;
        return index < draws.size() ? draws[index] : rest;
    };
}

// Answers `pause` for every pause and `draw` for every catch draw.
Source EveryTry(float pause, float draw) { return Tries(pause, {}, draw); }

// A seeded uniform source over [0, 1], both ends included.
Source Seeded(std::uint64_t seed) {
    return [random = Random(seed)]() mutable {
        // 4294967295 is the largest value of 32 bits, so that draw gives exactly 1.0. The division
        // is done in double because a float cannot hold all 32-bit values.
        return static_cast<float>(static_cast<double>(random.NextUInt32()) / 4294967295.0);
    };
}

// A started word-bot match whose bot draws from `source`.
struct Match : Harness<WordBotMatchGame> {
    // The source has to be in place before Start, since Start already takes the first value from
    // it for the pause before the bot's first try. Unlike the user match's helper, this one hands
    // the test a match that is already running.
    explicit Match(Source source, std::int32_t boardSeed = 7) : Harness(0, boardSeed) {
        game.GeneralRandom = std::move(source);
        Start();
    }

    // How often `name` was played.
    long Played(const std::string& name) const { return std::count(screen.Sounds.begin(), screen.Sounds.end(), name); }

    // Whether the service heard `call`.
    bool Called(const std::string& call) const {
        return std::find(services.Calls.begin(), services.Calls.end(), call) != services.Calls.end();
    }
};

// These are draws, not seconds. A pause is 8 plus the draw times the span of 14: 0 gives 8 s, 1
// gives 22 s.
constexpr float Pause8 = 0.0f;   // draws the shortest pause
constexpr float Pause22 = 1.0f;  // draws the longest pause
// The miss rate is 0.1 and a draw has to exceed it, so 1.0 is a sure catch and 0.0 a sure miss.
constexpr float Catch = 1.0f;    // a catch draw above the miss rate
constexpr float Miss = 0.0f;     // a catch draw below the miss rate

}  // namespace

TEST(WordBotMatch, TraitsParametersAndTheDisabledMenuButton) {
    Match h(Scripted({0.5f}, Pause22));
    const WordBotMatchGame& g = h.game;
    EXPECT_EQ(g.Type, "WordBotMatchGame");
    EXPECT_EQ(g.Style, GameStyle::Match);
    EXPECT_EQ(g.Rival, GameRival::WordBot);
    EXPECT_EQ(g.MaximumLength, 8);
    EXPECT_FALSE(g.DisplayFirstLetter);
    EXPECT_FLOAT_EQ(g.RewardRate(), 0.0f);
    EXPECT_FALSE(g.IsSinglePlayer());
    EXPECT_TRUE(g.IsTimedGamed());

    EXPECT_EQ(g.WordCountTarget, 10);
    EXPECT_FLOAT_EQ(g.HideRate, 0.5f);
    EXPECT_FLOAT_EQ(g.WordBotMinimumSecondsPerWord, 8.0f);
    EXPECT_FLOAT_EQ(g.WordBotMaximumSecondsPerWord, 22.0f);
    EXPECT_FLOAT_EQ(g.WordBotMissRate, 0.1f);
    ASSERT_EQ(g.WordCountActual, 10);
    EXPECT_EQ(g.MaxTryCount, 12);  // two spare tries, not the solo fifth of the words
    EXPECT_FLOAT_EQ(g.TimeToFinish, 210.0f);
    EXPECT_FLOAT_EQ(g.TimeLeftToFinish, 210.0f);
    // The scripted 0.5 falls in the middle: 8 + 0.5 * 14 = 15.
    EXPECT_FLOAT_EQ(g.TimeToNextCatch, 15.0f);
    EXPECT_EQ(g.WordBotTryCount, 0);
    EXPECT_EQ(g.WordBotWordCatches, 0);
    // Nobody has caught a word yet; 0 will mean the player and 1 the bot.
    EXPECT_EQ(g.FirstCatch, -1);

    EXPECT_EQ(h.screen.RightLowerButtonDisabled, 1);
    EXPECT_EQ(h.screen.MenuAttached, 0);
    EXPECT_FALSE(h.screen.TimeLabelVisible.has_value());
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName", "StartGame game-1 WordBotMatchGame"}));
}

TEST(WordBotRules, PausesSpanTheShortestToTheLongestBothIncluded) {
    const std::pair<float, float> cases[] = {{0.0f, 8.0f}, {1.0f, 22.0f}, {0.5f, 15.0f}, {0.25f, 11.5f}};
    for (const auto& [draw, pause] : cases) {
        // Start uses up the scripted value and the explicit NextPause below gets the same number
        // from rest, so both ways of making a pause are compared.
        Match h(Scripted({draw}, draw));
        EXPECT_FLOAT_EQ(h.game.TimeToNextCatch, pause) << draw;
        EXPECT_FLOAT_EQ(h.game.NextPause(), pause) << draw;
    }
    // The default source stays within [0, 1] and is not constant.
    const Source source = WordBotMatchGame::DefaultGeneralRandom();
    // low and high start at the wrong ends so that the draws alone decide them. Over 2000 uniform
    // draws the chance of missing the lowest or the highest tenth is 0.9 to the power of 2000,
    // practically nil.
    float low = 1.0f, high = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float value = source();
        ASSERT_GE(value, 0.0f);
        ASSERT_LE(value, 1.0f);
        low = std::min(low, value);
        high = std::max(high, value);
    }
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f);
}

TEST(WordBotRules, TriesOnceThePauseFallsBelowZeroAndCatchesAboveTheMissRate) {
    // The border belongs to the miss: 0.1 does not catch, 0.1001 does.
    struct Case {
        float draw;
        bool caught;
    } cases[] = {{1.0f, true}, {0.5f, true}, {0.1001f, true}, {0.1f, false}, {0.05f, false}, {0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        Match h(Scripted({0.5f, c.draw}, Pause22));
        // After one frame 0.02 - 0.0167 leaves about 0.0033, so no try yet; the second frame takes
        // it to about -0.0133 and the bot tries.
        h.game.TimeToNextCatch = 0.02f;  // a frame is 1/60 s
        h.Frame();
        EXPECT_EQ(h.game.WordBotTryCount, 0);
        h.Frame();
        EXPECT_EQ(h.game.WordBotTryCount, 1);
        EXPECT_EQ(h.game.WordBotWordCatches, c.caught ? 1 : 0);
        EXPECT_EQ(h.game.FirstCatch, c.caught ? 1 : -1);
        EXPECT_EQ(h.Played("Warning"), c.caught ? 1 : 0);
        // Exactly 22, so the 0.0133 s by which the old pause was overrun are not taken off the new
        // one.
        EXPECT_FLOAT_EQ(h.game.TimeToNextCatch, 22.0f);  // a fresh pause after every try
        // The texts of the same frame show the try.
        EXPECT_EQ(h.screen.Texts.RightUpperText, "Try\n1/12");
        EXPECT_EQ(h.screen.Texts.RightLowerText, c.caught ? "Catch\n1/10" : "Catch\n0/10");
        h.Frame();
        EXPECT_EQ(h.game.WordBotTryCount, 1);
    }
}

TEST(WordBotRules, ABotWithoutTriesLeftDoesNothingMore) {
    Match h(Scripted({}, Pause22));
    h.game.GeneralRandom = [] {
        ADD_FAILURE() << "a bot without tries drew from the random source";
        return 1.0f;
    };
    h.screen.DisableInput();  // keeps the end from being detected
    h.game.WordBotTryCount = h.game.MaxTryCount;
    // The pause has already run out, so only the spent tries hold the bot back.
    h.game.TimeToNextCatch = -1.0f;
    for (int i = 0; i < 10; ++i) h.Frame();
    EXPECT_EQ(h.game.WordBotTryCount, 12);
    EXPECT_EQ(h.game.WordBotWordCatches, 0);
    EXPECT_EQ(h.Played("Warning"), 0);
    EXPECT_FALSE(h.game.IsGameOver);
}

TEST(WordBotRules, TheBotPlaysOnWhilePicksBlockInput) {
    Match h(Scripted({0.5f, Catch}, Pause22));
    h.game.TimeToNextCatch = 0.2f;  // runs out during the second-long reveal
    // Tap also runs the frames of the reveal, about 60, while the 0.2 s last only some 12. The
    // bot's try falls in the middle of it.
    h.Tap(h.CatchWordStart());
    EXPECT_EQ(h.game.WordBotWordCatches, 1);
    EXPECT_EQ(h.game.WordCatches, 1);
    EXPECT_EQ(h.game.FirstCatch, 1);  // the bot's catch came before the reveal ended
}

TEST(WordBotRules, DrawsComeFromTheGeneralSourceNotTheBoardGenerator) {
    // What the bot did, frame by frame: the frame of each try and whether it caught.
    const auto record = [](std::int32_t boardSeed, std::uint64_t botSeed) {
        Match h(Seeded(botSeed), boardSeed);
        // A copy of the board's generator after Start. It must still be equal once the bot has
        // played, or bot draws would change the board's sequence.
        const ::Random boardGenerator = h.game.Random;
        std::vector<std::pair<int, bool>> tries;
        // 100 s at 60 frames a second. Even with the longest pause of 22 s this holds four tries,
        // at 22, 44, 66 and 88 s, which is why at least four are asked for below.
        for (int frame = 0; frame < 60 * 100; ++frame) {
            const int catches = h.game.WordBotWordCatches;
            const int before = h.game.WordBotTryCount;
            h.Frame();
            if (h.game.WordBotTryCount != before) tries.emplace_back(frame, h.game.WordBotWordCatches != catches);
        }
        EXPECT_TRUE(h.game.Random == boardGenerator);
        return tries;
    };
    const auto a = record(7, 99);
    EXPECT_EQ(a, record(-5000, 99));
    EXPECT_NE(a, record(7, 100));

    ASSERT_GE(a.size(), 4u);
    int previous = -1;
    for (const auto& [frame, caught] : a) {
        if (previous >= 0) {
            // 480 to 1320 frames lie between two tries; one frame either way allows for rounding
            // as the float clock counts down.
            EXPECT_GE(frame - previous, 8 * 60 - 1);
            EXPECT_LE(frame - previous, 22 * 60 + 1);
        }
        previous = frame;
    }
}

TEST(WordBotRules, ASeededBotPlaysToTheEndOfTheMatch) {
    for (const std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        Match h(Seeded(seed));
        h.RunToFinish(60 * 220);
        ASSERT_TRUE(h.game.IsFinished());
        const WordBotMatchGame& g = h.game;
        EXPECT_LE(g.WordBotWordCatches, g.WordBotTryCount);
        EXPECT_EQ(h.Played("Warning"), g.WordBotWordCatches);
        // The player does nothing, so only the bot's last word, its last try or the clock can end
        // the match.
        EXPECT_TRUE(g.WordBotWordCatches == 10 || g.WordBotTryCount == 12 || g.TimeLeftToFinish < 0.0f);
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        // An idle player wins only when the bot spent every try without finishing the board.
        EXPECT_EQ(h.screen.Reports[0].IsWon, g.WordBotTryCount == 12 && g.WordBotWordCatches < 10);
    }
}

// A tie on the clock is settled by the first catch alone, without the tries that come first in a
// user match: at 6 to 6, 8 tries against 9 still lose when the bot caught first. Spent tries lose
// whatever the score short of a full board: the bot at 4 to 4, the player at 6 to 6. The clock
// must be below zero; at exactly 0.0 play goes on.
TEST(WordBotMatchEnd, WhenTheMatchIsOverAndWhoWins) {
    struct Case {
        const char* name;
        int catches, tries, botCatches, botTries;
        float timeLeft;
        int firstCatch;
        bool quit, over, won;
    } cases[] = {
        {"under way", 5, 6, 5, 6, 100.0f, 0, false, false, false},
        {"player caught every word", 10, 12, 9, 11, 100.0f, 1, false, true, true},
        {"player caught the last word on his last try", 10, 12, 3, 3, 100.0f, 1, false, true, true},
        {"bot caught every word", 4, 5, 10, 10, 100.0f, 0, false, true, false},
        {"bot used every try", 2, 3, 9, 12, 100.0f, 1, false, true, true},
        {"bot used every try with as many catches", 4, 8, 4, 12, 100.0f, 1, false, true, true},
        {"bot caught its last word with its last try", 9, 10, 10, 12, 100.0f, 0, false, true, false},
        {"player used every try", 6, 12, 6, 7, 100.0f, 0, false, true, false},
        {"time up, more catches", 6, 8, 5, 9, -0.01f, 1, false, true, true},
        {"time up, fewer catches", 5, 8, 6, 9, -0.01f, 0, false, true, false},
        {"time up, tie, player caught first", 6, 8, 6, 9, -0.01f, 0, false, true, true},
        {"time up, tie, bot caught first", 6, 8, 6, 9, -0.01f, 1, false, true, false},
        {"time up, nobody caught", 0, 3, 0, 9, -0.01f, -1, false, true, false},
        {"clock at zero is not up", 6, 8, 5, 9, 0.0f, 0, false, false, false},
        {"quit with more catches", 7, 8, 3, 4, 100.0f, 0, true, true, false},
    };
    Match h(Scripted({}, Pause22));
    ASSERT_EQ(h.game.WordCountActual, 10);
    ASSERT_EQ(h.game.MaxTryCount, 12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WordBotMatchGame& g = h.game;
        g.WordCatches = c.catches;
        g.TryCount = c.tries;
        g.WordBotWordCatches = c.botCatches;
        g.WordBotTryCount = c.botTries;
        g.TimeLeftToFinish = c.timeLeft;
        g.FirstCatch = c.firstCatch;
        g.IsQuit = c.quit;
        EXPECT_EQ(g.CheckGameOver(), c.over);
        if (c.over) {
            EXPECT_EQ(g.PuzzleSucceeded(), c.won);
        }
    }
}

TEST(WordBotMatchEnd, APlayerWhoCatchesEveryWordWinsTenGoldAndAWin) {
    Match h(Scripted({}, Pause22));
    // The solving has to end before the bot's first pause of 22 s, which the zero tries below
    // confirm.
    h.Solve();
    ASSERT_TRUE(h.game.IsFinished());
    EXPECT_EQ(h.game.WordBotTryCount, 0);
    // The last three calls in order: the gold and the win are recorded before the game is
    // finished.
    const std::vector<std::string> tail(h.services.Calls.end() - 3, h.services.Calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"EarnGold game-1 10 2147483647", "IncreaseWinCount 1",
                                              "FinishGame game-1 won"}));
    for (const std::string& call : h.services.Calls) EXPECT_EQ(call.find("IncreaseLevel"), std::string::npos);
    EXPECT_EQ(h.game.PlayerLevel.Value(), 0);  // a match changes the win count, not the level

    ASSERT_EQ(h.screen.Reports.size(), 1u);
    const ReportArguments& report = h.screen.Reports[0];
    EXPECT_TRUE(report.IsWon);
    EXPECT_EQ(report.Sprite, ReportPicture::WellDone);
    EXPECT_EQ(report.Stats, std::optional<std::string>("+10"));
    EXPECT_EQ(report.Style, GameStyle::Match);
    EXPECT_EQ(report.Rival, GameRival::WordBot);
    EXPECT_EQ(report.RivalUserId, 0);
    ASSERT_EQ(h.services.Progressions.size(), 1u);
    EXPECT_EQ(h.services.Progressions[0], std::make_pair(ProgressionStatus::Complete, std::string("level0")));
    EXPECT_EQ(h.screen.KeepInMemory, std::optional<bool>(false));
    EXPECT_EQ(h.screen.Blocks, 0);
}

TEST(WordBotMatchEnd, ABotThatCatchesEveryWordWinsAndThenStops) {
    Match h(EveryTry(Pause8, Catch));
    h.RunToFinish();
    ASSERT_TRUE(h.game.IsFinished());
    EXPECT_EQ(h.game.WordBotWordCatches, 10);
    EXPECT_EQ(h.game.WordBotTryCount, 10);
    EXPECT_EQ(h.game.FirstCatch, 1);
    EXPECT_EQ(h.Played("Warning"), 10);
    // Ten catches at 8 s each end the match after about 80 s, with some 130 of the 210 s left.
    EXPECT_GT(h.game.TimeLeftToFinish, 100.0f);  // ten pauses of 8 s

    EXPECT_FALSE(h.Called("EarnGold game-1 10 2147483647"));
    EXPECT_FALSE(h.Called("IncreaseWinCount 1"));
    EXPECT_TRUE(h.Called("FinishGame game-1 lost"));
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_FALSE(h.screen.Reports[0].IsWon);
    EXPECT_FALSE(h.screen.Reports[0].Stats.has_value());
    EXPECT_EQ(h.services.Progressions[0].first, ProgressionStatus::Fail);

    // The result is fixed: the bot neither tries nor shows more catches than there are words.
    for (int i = 0; i < 60 * 30; ++i) h.Frame();
    EXPECT_EQ(h.game.WordBotTryCount, 10);
    EXPECT_EQ(h.screen.Texts.RightLowerText, "Catch\n10/10");
}

TEST(WordBotMatchEnd, ABotOutOfTriesLosesUnlessItsLastTryFinishedTheBoard) {
    struct Case {
        const char* name;
        std::vector<float> firstDraws;
        int catches;
        bool won;
    } cases[] = {
        {"three misses: twelve tries, nine words", {Miss, Miss, Miss}, 9, true},
        {"two misses: the twelfth try catches the tenth word", {Miss, Miss}, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Twelve tries less three misses make nine catches, so the bot runs out and even a player
        // without a catch wins. Less two misses make ten, and on the twelfth try the full board
        // counts before the spent tries.
        Match h(Tries(Pause8, c.firstDraws, Catch));
        h.RunToFinish();
        ASSERT_TRUE(h.game.IsFinished());
        EXPECT_EQ(h.game.WordBotTryCount, 12);
        EXPECT_EQ(h.game.WordBotWordCatches, c.catches);
        EXPECT_EQ(h.game.WordCatches, 0);
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        EXPECT_EQ(h.screen.Reports[0].IsWon, c.won);
        EXPECT_EQ(h.Called("IncreaseWinCount 1"), c.won);
    }
}

TEST(WordBotMatchEnd, TheClockEndsTheMatchAndTheMoreCatchesWin) {
    // The bot tries every 22 s and always misses; the player catches one word and waits.
    Match h(EveryTry(Pause22, Miss));
    h.Tap(h.CatchWordStart());
    h.RunToFinish(60 * 215);
    ASSERT_TRUE(h.game.IsFinished());
    EXPECT_LT(h.game.TimeLeftToFinish, 0.0f);
    // The tenth try would come at 220 s, after the 210 s of the match.
    EXPECT_EQ(h.game.WordBotTryCount, 9);  // at 22, 44, ... 198 s
    EXPECT_EQ(h.screen.Texts.TimeText, "00:00");
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_TRUE(h.screen.Reports[0].IsWon);
    EXPECT_TRUE(h.Called("EarnGold game-1 10 2147483647"));
}

TEST(WordBotMatchEnd, ATieAtTheClockGoesToWhoeverCaughtFirst) {
    for (const bool playerFirst : {true, false}) {
        SCOPED_TRACE(playerFirst);
        // Both orders use the same script: the first pause is 22 s, so the bot cannot come in
        // before the test shortens it.
        Match h(Scripted({Pause22, Catch}, Pause22));
        if (playerFirst) h.Tap(h.CatchWordStart());
        h.game.TimeToNextCatch = 0.01f;
        h.Frame();
        EXPECT_EQ(h.game.WordBotWordCatches, 1);
        if (!playerFirst) h.Tap(h.CatchWordStart());
        ASSERT_EQ(h.game.WordCatches, 1);
        EXPECT_EQ(h.game.FirstCatch, playerFirst ? 0 : 1);  // a later catch by the other side changes nothing
        // The next frame takes the clock below zero with the score at 1 to 1.
        h.game.TimeLeftToFinish = 0.01f;
        h.RunToFinish();
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        EXPECT_EQ(h.screen.Reports[0].IsWon, playerFirst);
    }
}

TEST(WordBotMatchEnd, QuittingLoses) {
    Match h(Scripted({}, Pause22));
    // Gives the player the lead, so the loss can come only from quitting.
    h.Tap(h.CatchWordStart());
    h.game.IsQuit = true;
    h.Frame();
    EXPECT_TRUE(h.game.IsGameOver);
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_FALSE(h.screen.Reports[0].IsWon);
    EXPECT_TRUE(h.Called("FinishGame game-1 lost"));
}

TEST(WordBotMatchTexts, BothSidesNamesCountersCatchWordAndClock) {
    Match h(Scripted({0.5f, Catch}, Pause22));
    // Replaced after Start, so the bot's name below shows that it is translated when the texts are
    // made and not fixed at the start. Other texts, such as Catch and Try, come back unchanged.
    h.game.Localize = [](std::string_view text) {
        return text == "WordBot" ? std::string("KelimeBot") : std::string(text);
    };
    h.Frame();
    const GameTexts& t = h.screen.Texts;
    EXPECT_EQ(t.LeftPlayerName, "Ada");
    EXPECT_EQ(t.LeftUpperText, "Catch\n0/10");
    EXPECT_EQ(t.LeftLowerText, "Try\n0/12");
    EXPECT_EQ(t.RightPlayerName, "KelimeBot");
    EXPECT_EQ(t.RightUpperText, "Try\n0/12");
    EXPECT_EQ(t.RightLowerText, "Catch\n0/10");
    EXPECT_EQ(t.CatchWord, Game::ToUtf8(h.game.CatchWord()));
    // One frame has passed: 210 - 1/60 s is rounded down to 209 s, which is 03:29.
    EXPECT_EQ(t.TimeText, "03:29");

    h.Tap(h.CatchWordStart());
    // A wrong pick costs a try without a catch, hence 1 catch and 2 tries.
    h.Tap(h.MissPlate());
    h.game.TimeToNextCatch = 0.01f;
    h.Frame();
    EXPECT_EQ(h.screen.Texts.LeftUpperText, "Catch\n1/10");
    EXPECT_EQ(h.screen.Texts.LeftLowerText, "Try\n2/12");
    EXPECT_EQ(h.screen.Texts.RightUpperText, "Try\n1/12");
    EXPECT_EQ(h.screen.Texts.RightLowerText, "Catch\n1/10");
    EXPECT_EQ(h.screen.Texts.CatchWord, Game::ToUtf8(h.game.CatchWord()));
}
