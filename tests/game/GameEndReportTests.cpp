// What a finished game hands to its report: why it ended, the board's words with the caught ones
// first, a match's score and a level reached; and the clock's last seconds.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/SoloGames.h"
#include "game/WordBotMatchGame.h"
#include "GameTestDoubles.h"

using gametest::Harness;

namespace {

// The board's words as the report receives them, in the order asked.
template <class G>
std::vector<std::string> AskedWords(const G& game) {
    std::vector<std::string> words;
    for (const std::u32string& word : game.BoardWords) words.push_back(Game::ToUtf8(word));
    return words;
}

// One way to end a game of type G, with the reason and result its report must show.
template <class G>
struct EndCase {
    const char* name;
    // Brings the started game to its end.
    std::function<void(Harness<G>&)> play;
    GameEndReason reason;
    bool won;
};

// Plays each case on a fresh harness, so no try, catch or quit carries over. The case only leaves
// the game in a state that should end it; the frames of RunToFinish let Update notice that and
// hand over the report.
template <class G>
void ExpectReports(const std::vector<EndCase<G>>& cases, int level = 0) {
    for (const EndCase<G>& c : cases) {
        SCOPED_TRACE(c.name);
        Harness<G> h(level);
        h.Start();
        ASSERT_EQ(h.game.BoardWords.size(), static_cast<std::size_t>(h.game.WordCountActual));
        // Compared before the case is played, while the first word is still the one asked.
        ASSERT_EQ(Game::ToUtf8(h.game.BoardWords.front()), Game::ToUtf8(h.game.CatchWord()))
            << "the first word kept is the first asked";
        c.play(h);
        h.RunToFinish();
        ASSERT_TRUE(h.game.IsFinished());
        // Exactly one report; the index below relies on it.
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        const ReportArguments& r = h.screen.Reports[0];
        EXPECT_EQ(r.Reason, c.reason);
        EXPECT_EQ(r.IsWon, c.won);
        EXPECT_EQ(r.Words, AskedWords(h.game));
        EXPECT_EQ(r.WordsFound, h.game.WordCatches);
    }
}

}  // namespace

TEST(GameEndReport, SoloGamesTellWhyTheyEnded) {
    const auto quit = [](Harness<CasualGame>& h) { h.game.IsQuit = true; };
    // Catches word after word until none is left to ask; an empty catch word marks that.
    const auto solve = [](Harness<CasualGame>& h) {
        while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
    };
    const auto miss = [](Harness<CasualGame>& h) {
        while (h.game.TryCount < h.game.MaxTryCount) h.Tap(h.MissPlate());
    };
    // One catch before quitting, so the report's count of found words is 1 rather than 0, yet the
    // game is still lost.
    const auto catchOneThenQuit = [](Harness<CasualGame>& h) {
        h.Tap(h.CatchWordStart());
        h.game.IsQuit = true;
    };
    ExpectReports<CasualGame>({
        {"every word caught", solve, GameEndReason::AllWordsFound, true},
        {"tries used up", miss, GameEndReason::OutOfTries, false},
        {"quit at once", quit, GameEndReason::Quit, false},
        {"quit after a catch", catchOneThenQuit, GameEndReason::Quit, false},
    });
}

TEST(GameEndReport, TimedGamesTellTheClocksEnd) {
    // Just below zero, so the next check finds the time gone without playing the clock down.
    const auto timeUp = [](Harness<PacedGame>& h) { h.game.TimeLeftToFinish = -0.01f; };
    const auto solve = [](Harness<PacedGame>& h) {
        while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
    };
    // Both ends hold at the same check; quitting must win over the clock.
    const auto quitAsTimeRunsOut = [](Harness<PacedGame>& h) {
        h.game.IsQuit = true;
        h.game.TimeLeftToFinish = -0.01f;
    };
    ExpectReports<PacedGame>({
        {"time up", timeUp, GameEndReason::TimeUp, false},
        {"every word caught", solve, GameEndReason::AllWordsFound, true},
        {"quit as the clock ran out", quitAsTimeRunsOut, GameEndReason::Quit, false},
    });
}

TEST(GameEndReport, MatchesTellWhoFinishedAndShowBothScores) {
    using H = Harness<WordBotMatchGame>;
    // The player's one catch gives both scores a value: 1 against the full count for the bot.
    const auto botFinishes = [](H& h) {
        h.Tap(h.CatchWordStart());
        h.game.WordBotWordCatches = h.game.WordCountActual;
    };
    const auto botOutOfTries = [](H& h) { h.game.WordBotTryCount = h.game.MaxTryCount; };
    const auto playerOutOfTries = [](H& h) {
        while (h.game.TryCount < h.game.MaxTryCount) h.Tap(h.MissPlate());
    };
    // Ahead by 1 to 0 when the clock ends wins; the next case is behind by 0 to 2 and loses.
    const auto timeUpAhead = [](H& h) {
        h.Tap(h.CatchWordStart());
        h.game.WordBotWordCatches = 0;
        h.game.TimeLeftToFinish = -0.01f;
    };
    const auto timeUpBehind = [](H& h) {
        h.game.WordBotWordCatches = 2;
        h.game.TimeLeftToFinish = -0.01f;
    };
    const auto solve = [](H& h) {
        while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
    };
    const auto quit = [](H& h) { h.game.IsQuit = true; };
    const std::vector<EndCase<WordBotMatchGame>> cases{
        {"the bot caught every word", botFinishes, GameEndReason::RivalWon, false},
        {"the bot used every try", botOutOfTries, GameEndReason::RivalOutOfTries, true},
        {"the player used every try", playerOutOfTries, GameEndReason::OutOfTries, false},
        {"time up, the player ahead", timeUpAhead, GameEndReason::TimeUp, true},
        {"time up, the bot ahead", timeUpBehind, GameEndReason::TimeUp, false},
        {"the player caught every word", solve, GameEndReason::AllWordsFound, true},
        {"quit", quit, GameEndReason::Quit, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        H h;
        // The bot stays still unless a case moves it.
        h.game.GeneralRandom = [] { return 1.0f; };
        h.Start();
        // Set after Start, so that Start cannot overwrite it; a wait this long outlasts the frames
        // of a case.
        h.game.TimeToNextCatch = 1e9f;
        c.play(h);
        // Read before the finish runs, so a catch the bot made while the game was ending would
        // show as a wrong score.
        const int bot = h.game.WordBotWordCatches;
        h.RunToFinish();
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        const ReportArguments& r = h.screen.Reports[0];
        EXPECT_EQ(r.Reason, c.reason);
        EXPECT_EQ(r.IsWon, c.won);
        // Comparing with an optional demands that the score is present: on quitting at once it is
        // 0, not empty.
        EXPECT_EQ(r.PlayerScore, std::optional<int>(h.game.WordCatches));
        EXPECT_EQ(r.RivalScore, std::optional<int>(bot));
        EXPECT_EQ(r.RivalName, "WordBot");
        EXPECT_EQ(r.Words, AskedWords(h.game));
        EXPECT_FALSE(r.LevelReached.has_value()) << "a match raises a win count, not a level";
    }
}

TEST(GameEndReport, SoloGamesHaveNoScoreAndAnnounceALevelReachedOnlyWhenItRose) {
    {
        Harness<CasualGame> h(0);
        h.Start();
        h.Solve();
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        const ReportArguments& r = h.screen.Reports[0];
        // From level 0 a win reaches 1; the report must agree with the level the game itself now
        // holds.
        EXPECT_EQ(r.LevelReached, std::optional<int>(1));
        EXPECT_EQ(r.LevelReached, std::optional<int>(h.game.PlayerLevel.Value()));
        EXPECT_FALSE(r.PlayerScore.has_value());
        EXPECT_FALSE(r.RivalScore.has_value());
        EXPECT_EQ(r.WordsFound, static_cast<int>(r.Words.size()));
    }
    {
        // Quitting leaves level 3 as it was, so no level is announced.
        Harness<CasualGame> h(3);
        h.Start();
        h.game.IsQuit = true;
        h.RunToFinish();
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        EXPECT_FALSE(h.screen.Reports[0].LevelReached.has_value());
        EXPECT_EQ(h.screen.Reports[0].WordsFound, 0);
    }
}

TEST(GameClock, TheClockIsUrgentFromItsLastTenSeconds) {
    Harness<PacedGame> h;
    h.Start();
    h.screen.DisableInput();  // no end check: only the texts
    struct Case {
        float timeLeft;
        bool urgent;
    };
    // The limit itself, 10.0, is already urgent, while 10.5 is not.
    for (const Case c : {Case{60.0f, false}, Case{10.5f, false}, Case{10.0f, true}, Case{9.9f, true}, Case{0.5f, true}}) {
        SCOPED_TRACE(c.timeLeft);
        h.game.TimeLeftToFinish = c.timeLeft;
        // Called directly instead of through a frame, so the clock does not move and 10.0 stays
        // exactly 10.0.
        h.game.UpdateTexts();
        EXPECT_EQ(h.screen.Texts.TimeUrgent, c.urgent);
    }
    Harness<CasualGame> untimed;
    untimed.Start();
    untimed.game.UpdateTexts();
    EXPECT_FALSE(untimed.screen.Texts.TimeUrgent) << "an untimed game has no clock to hurry";
    Harness<WordBotMatchGame> match;
    match.Start();
    match.game.TimeLeftToFinish = 5.0f;
    match.game.UpdateTexts();
    EXPECT_TRUE(match.screen.Texts.TimeUrgent);
    // Pairs the DisableInput above; blocks are counted, so each needs its own release.
    h.screen.EnableInput();
}
