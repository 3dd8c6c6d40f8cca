// The play rules shared by every mode: start, picks, reveal timing, help, end detection and finish.
#include "game/Game.h"

#include <stdexcept>
#include <typeinfo>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "base/Exceptions.h"
#include "game/LettrixGameServices.h"
#include "game/ProfileService.h"
#include "game/SoloGames.h"
#include "game/WordBotMatchGame.h"
#include "GameTestDoubles.h"

using gametest::Harness;

namespace {

bool IsBlack(const GameColor& c) { return c.R == 0.0f && c.G == 0.0f && c.B == 0.0f; }
bool IsWhite(const GameColor& c) { return c.R == 1.0f && c.G == 1.0f && c.B == 1.0f; }

}  // namespace

TEST(GameStart, BuildsTheBoardAndRecordsTheStart) {
    Harness<CasualGame> h;
    // Before Start nothing is set up: -1 stands for no catch yet, and the word pool is empty.
    EXPECT_EQ(h.game.FirstCatch, -1);
    EXPECT_TRUE(h.game.WordPool.empty());
    h.Start();
    const Game& g = h.game;
    EXPECT_EQ(g.PlayerName, "Ada");
    EXPECT_EQ(g.Perimeters, 36);
    // The ring count follows from the words aimed at, and each ring has 36 plates: two rings would
    // make 72.
    EXPECT_EQ(g.Stacks, Board::RingCount(g.WordCountTarget));
    EXPECT_EQ(g.Plates.size(), static_cast<std::size_t>(g.Stacks * g.Perimeters));
    EXPECT_EQ(g.BackgroundCount, h.screen.Pictures);
    EXPECT_EQ(g.WordCountActual, 4);
    EXPECT_EQ(g.TryCount, 0);
    EXPECT_EQ(g.MaxTryCount, 6);
    EXPECT_FALSE(g.IsGameOver);
    EXPECT_EQ(g.WordPool.at(5).Size(), 150u);
    // The whole call log is compared, so the order counts: the name is asked first and the start
    // recorded after it.
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName", "StartGame game-1 CasualGame"}));
}

TEST(GameStart, TheSameSeedGivesTheSameBoard) {
    // Negative seeds are as good as positive ones; the daily board hands out both.
    Harness<CasualGame> a(0, -12345), b(0, -12345), c(0, 99);
    a.Start();
    b.Start();
    c.Start();
    std::u32string la, lb, lc;
    // Letters are read off in plate order, so two boards are equal only if each plate carries the
    // same letter.
    for (const Plate& p : a.game.Plates) la.push_back(p.Letter);
    for (const Plate& p : b.game.Plates) lb.push_back(p.Letter);
    for (const Plate& p : c.game.Plates) lc.push_back(p.Letter);
    EXPECT_EQ(la, lb);
    EXPECT_NE(la, lc);
}

TEST(GameStart, AMissingWordListFailsTheStartBeforeTheServiceHearsOfIt) {
    Harness<CasualGame> h;
    h.game.ReadDictionaryText = [](int) -> std::string { throw base::InvalidOperationException("no list"); };
    base::Task<> start = h.game.Start();
    // No frame has run: the start failed before its first wait. The exception is kept in the task
    // and comes out at Result.
    ASSERT_TRUE(start.IsCompleted());
    EXPECT_THROW(start.Result(), base::InvalidOperationException);
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName"}));
}

// A word list that gives the board no word: the game refuses to start, with the reason, before the
// service hears of it (nothing recorded, no gold, no level), and the refused board is not a win.
struct UnusableList {
    const char* name;
    std::string text;
};

template <class G>
void ExpectRefusedStart(const UnusableList& list) {
    SCOPED_TRACE(std::string(list.name) + " in " + typeid(G).name());
    Harness<G> h;
    h.game.ReadDictionaryText = [text = list.text](int) { return text; };
    base::Task<> start = h.game.Start();
    ASSERT_TRUE(start.IsCompleted());
    try {
        start.Result();
        ADD_FAILURE() << "the game started";
    } catch (const NoWordsPlacedException& e) {
        EXPECT_NE(std::string(e.what()).find("fits the board"), std::string::npos) << e.what();
    }
    EXPECT_EQ(h.game.WordCountActual, 0);
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName"}));
    // No word caught out of no words must not pass for a solved board.
    EXPECT_FALSE(h.game.PuzzleSucceeded());
    EXPECT_EQ(h.screen.MenuAttached, 0) << "the game was not set up past its board";
}

TEST(GameStart, AWordListThatPlacesNoWordRefusesTheStart) {
    // Nothing here can be placed: the pool holds lengths 4 to 8, while the words listed have 16
    // letters, or 3 and fewer.
    const std::vector<UnusableList> lists{
        {"an empty list", ""},
        {"blank lines only", "\n   \n\t\r\n"},
        {"words too long for any style", "ABCDEFGHIJKLMNOP\nQRSTUVWXYZABCDEF\n"},
        {"words too short", "ABC\nDE\nF\n"},
    };
    for (const UnusableList& list : lists) {
        ExpectRefusedStart<PracticeGame>(list);
        ExpectRefusedStart<PacedGame>(list);
        ExpectRefusedStart<WordBotMatchGame>(list);
    }
    // Seven letters fit a paced game, not a pro one.
    const UnusableList sevens{"seven-letter words only", "ABCDEFG\nHIJKLMN\nOPQRSTU\nVWXYZAB\n"};
    ExpectRefusedStart<ProGame>(sevens);
    // The same list starts a paced game, which shows that the pro game's refusal came from the
    // lengths it takes and not from the list.
    Harness<PacedGame> paced;
    paced.game.ReadDictionaryText = [&sevens](int) { return sevens.text; };
    paced.Start();
    EXPECT_GT(paced.game.WordCountActual, 0);
}

TEST(GameResult, ABoardWithoutWordsIsNeverWon) {
    // Every end a game can reach, on a board with no word placed.
    Harness<CasualGame> solo;
    solo.game.WordCountActual = 0;
    // Both become 2, so the tries count as used up and the game is over.
    solo.game.TryCount = solo.game.MaxTryCount = 2;
    EXPECT_TRUE(solo.game.CheckGameOver());
    EXPECT_FALSE(solo.game.PuzzleSucceeded());

    struct Case {
        const char* name;
        float timeLeft;
        int botTries, firstCatch;
    };
    // States that could pass for a win. A 0 in FirstCatch is what a player's catch leaves, so it
    // could settle the tie; a bot at 2 of 2 tries loses a match that has words; the third has
    // caught 0 of 0 words with time left.
    for (const Case& c : {Case{"clock run out, tied at nothing", -1.0f, 0, 0}, Case{"bot out of tries", 10.0f, 2, -1},
                          Case{"nothing happened", 10.0f, 0, -1}}) {
        SCOPED_TRACE(c.name);
        Harness<WordBotMatchGame> match;
        match.game.WordCountActual = 0;
        match.game.MaxTryCount = 2;
        match.game.TimeLeftToFinish = c.timeLeft;
        match.game.WordBotTryCount = c.botTries;
        match.game.FirstCatch = c.firstCatch;
        EXPECT_FALSE(match.game.PuzzleSucceeded());
    }
}

TEST(GamePick, ACatchRevealsTheWordAndAsksTheNext) {
    // Tapping the first, the second or the last letter of the catch word catches it.
    for (const int offset : {0, 1, -1}) {
        SCOPED_TRACE(offset);
        Harness<CasualGame> h;
        h.Start();
        const std::u32string word = h.game.CatchWord();
        const int start = h.CatchWordStart();
        int plate = start;
        const int direction = h.game.TargetDirection(start);
        ASSERT_GE(direction, 0);
        // Offset -1 means the last letter: a word of 5 letters takes 4 steps from its first plate.
        const int steps = offset >= 0 ? offset : static_cast<int>(word.size()) - 1;
        for (int i = 0; i < steps; ++i) plate = h.game.GetPlateNeighbour(plate, direction);

        h.Tap(plate);
        EXPECT_EQ(h.game.WordCatches, 1);
        EXPECT_EQ(h.game.FirstCatch, 0);
        EXPECT_EQ(h.game.TryCount, 1);
        EXPECT_EQ(h.screen.Slides, 1);
        // Switch1 is the sound of a catch; ignored taps play Switch2.
        EXPECT_EQ(h.screen.Sounds, (std::vector<std::string>{"Switch1"}));
        EXPECT_NE(h.game.CatchWord(), word);
        // Walks the word from its first plate, whichever letter was tapped: each plate must be
        // turned up, not only the tapped one.
        int at = start;
        for (std::size_t i = 0; i < word.size(); ++i) {
            const Plate& p = h.game.Plates[static_cast<std::size_t>(at)];
            EXPECT_TRUE(p.Revealed());
            EXPECT_EQ(p.Background, Plate::RevealedPicture);
            EXPECT_TRUE(IsWhite(p.TextColor));
            at = h.game.GetPlateNeighbour(at, direction);
        }
    }
}

TEST(GamePick, TheRevealStepsThroughTheWordOnTheFrameClock) {
    Harness<CasualGame> h;
    h.Start();
    const std::u32string word = h.game.CatchWord();
    const int start = h.CatchWordStart();
    const int direction = h.game.TargetDirection(start);
    // The plates of the word in reading order, worked out before the answer starts changing them.
    std::vector<int> path{start};
    while (path.size() < word.size()) path.push_back(h.game.GetPlateNeighbour(path.back(), direction));

    // Does by hand what Tap does, so the board can be looked at after each frame.
    h.screen.DisableInput();
    base::Task<> answer = h.game.RespondToPlatePicked(start);
    // Holds the frame in which each letter was first seen turned up; -1 until then.
    std::vector<int> revealedAt(path.size(), -1);
    int frame = 0;
    int lastReveal = -1;
    while (!answer.IsCompleted()) {
        h.Frame();
        ++frame;
        for (std::size_t i = 0; i < path.size(); ++i)
            if (revealedAt[i] < 0 && h.game.Plates[static_cast<std::size_t>(path[i])].Revealed()) revealedAt[i] = frame;
        if (h.game.Plates[static_cast<std::size_t>(path.back())].Revealed() && lastReveal < 0) lastReveal = frame;
        // Ends the test if the answer hangs; about 60 frames are expected, 30 for the letters and
        // 30 for the pause.
        ASSERT_LT(frame, 200);
    }
    h.screen.EnableInput();
    answer.Result();

    // 500 ms spread over the letters, one plate after another, in word order.
    const double step = 30.0 / static_cast<double>(word.size());
    // With 5 letters step is 6, so they turn at frames 6, 12, 18, 24 and 30. With 4 it is 7.5,
    // which no whole frame can meet exactly; the tolerance of one frame covers that.
    for (std::size_t i = 0; i < path.size(); ++i) {
        EXPECT_NEAR(revealedAt[i], step * static_cast<double>(i + 1), 1.0) << i;
        if (i > 0) {
            EXPECT_GT(revealedAt[i], revealedAt[i - 1]);
        }
    }
    // Then 500 ms = 30 frames of pause before the next word is asked.
    EXPECT_EQ(frame - lastReveal, 30);
    EXPECT_EQ(h.game.WordCatches, 1);
}

TEST(GamePick, AMissTurnsTheColumnToTheHelpPlateAndCostsATry) {
    Harness<CasualGame> h;
    h.Start();
    const int help = h.CatchWordStart();
    const int miss = h.MissPlate();
    ASSERT_GE(miss, 0);
    const int frames = h.Tap(miss);
    EXPECT_EQ(frames, 0);  // nothing to wait for
    ASSERT_EQ(h.screen.Turns.size(), 1u);
    // The turn goes to the catch word's first plate, not to the plate tapped.
    EXPECT_EQ(h.screen.Turns[0].first, help);
    EXPECT_DOUBLE_EQ(h.screen.Turns[0].second, 0.7);
    EXPECT_EQ(h.game.Plates[static_cast<std::size_t>(help)].Background, Plate::HelpPicture);
    EXPECT_TRUE(IsBlack(h.game.Plates[static_cast<std::size_t>(help)].TextColor));
    EXPECT_EQ(h.game.TryCount, 1);
    EXPECT_EQ(h.game.WordCatches, 0);
}

TEST(GamePick, AMissOnTheLastAllowedTryShowsNoHelpAndLosesAtTheNextFrame) {
    Harness<CasualGame> h;
    h.Start();
    // One try is left, 5 of 6 used, so this miss takes the last.
    h.game.TryCount = h.game.MaxTryCount - 1;
    h.Tap(h.MissPlate());
    EXPECT_TRUE(h.screen.Turns.empty());
    EXPECT_EQ(h.game.TryCount, h.game.MaxTryCount);
    // The pick itself does not end the game. A miss takes no frame, so Update has not looked yet;
    // the next frame does.
    EXPECT_FALSE(h.game.IsGameOver);
    h.Frame();
    EXPECT_TRUE(h.game.IsGameOver);
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_FALSE(h.screen.Reports[0].IsWon);
}

TEST(GamePick, TapsThatMeanNothingCostNothing) {
    Harness<CasualGame> h;
    h.Start();
    const int first = h.CatchWordStart();
    h.Tap(first);
    ASSERT_EQ(h.game.TryCount, 1);
    // Clears the sound of the catch, so the sounds read below come from the cases.
    h.screen.Sounds.clear();

    struct Case {
        const char* name;
        int plate;
    } cases[] = {{"hidden plate", h.HiddenPlate()}, {"caught plate", first}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.plate, 0);
        EXPECT_EQ(h.Tap(c.plate), 0);
        EXPECT_EQ(h.game.TryCount, 1);
        EXPECT_EQ(h.game.WordCatches, 1);
        EXPECT_EQ(h.screen.Sounds.back(), "Switch2");
    }
    EXPECT_TRUE(h.screen.Turns.empty());
}

TEST(GamePick, LeftControlMakesThePickFree) {
    Harness<CasualGame> h;
    h.Start();
    // The key spares the try but not the outcome: the miss and the catch are both answered, and
    // the catch counts.
    h.screen.ControlHeld = true;
    h.Tap(h.MissPlate());
    h.Tap(h.CatchWordStart());
    EXPECT_EQ(h.game.TryCount, 0);
    EXPECT_EQ(h.game.WordCatches, 1);
}

TEST(GamePick, APickAfterTheLastCatchButBeforeTheEndIsIgnored) {
    Harness<CasualGame> h;
    h.Start();
    while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
    const int tries = h.game.TryCount;
    int live = -1;
    // Looks for a plate that is visible, holds a letter and was not turned up by a catch; the last
    // one found is used.
    for (const Plate& p : h.game.Plates)
        if (p.Visible && !p.Revealed() && !p.IsEmpty()) live = p.Index;
    ASSERT_GE(live, 0);
    // The game is still open here: Tap runs its frames with input blocked, and Update looks for
    // the end only when input is free.
    h.Tap(live);
    EXPECT_EQ(h.game.TryCount, tries);
    EXPECT_EQ(h.screen.Sounds.back(), "Switch2");
}

TEST(GamePick, APlateOffTheBoardIsRejected) {
    Harness<CasualGame> h;
    h.Start();
    for (const int plate : {-1, static_cast<int>(h.game.Plates.size())}) {
        base::Task<> answer = h.game.RespondToPlatePicked(plate);
        // The refusal comes through the task, not from the call, so it shows only when Result is
        // asked.
        ASSERT_TRUE(answer.IsCompleted());
        EXPECT_THROW(answer.Result(), base::ArgumentException);
    }
}

TEST(GameUpdate, TheEndIsNotDetectedWhileInputIsBlocked) {
    Harness<CasualGame> h;
    h.Start();
    h.game.IsQuit = true;
    h.screen.DisableInput();
    h.Frame();
    EXPECT_FALSE(h.game.IsGameOver);
    EXPECT_EQ(h.screen.TextUpdates, 1);  // texts are written in every frame
    h.screen.EnableInput();
    h.Frame();
    EXPECT_TRUE(h.game.IsGameOver);
    EXPECT_EQ(h.screen.TextUpdates, 2);
}

TEST(GameFinish, AWonGameEarnsGoldRaisesTheLevelAndOpensTheReport) {
    Harness<CasualGame> h(0);
    h.Start();
    h.Solve();
    ASSERT_TRUE(h.game.IsFinished());
    // The order is part of the rule: gold and level come before the record of the finish. 40 is
    // the gold for a casual solo game, and the 1 after IncreaseLevel is the number of the Casual
    // style.
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName", "StartGame game-1 CasualGame",
                                                          "EarnGold game-1 40 2147483647", "IncreaseLevel 1",
                                                          "FinishGame game-1 won"}));
    ASSERT_EQ(h.services.Progressions.size(), 1u);
    EXPECT_EQ(h.services.Progressions[0].first, ProgressionStatus::Complete);
    // A win reports the level just reached, 1 after 0; a loss reports the level played, as the
    // next test shows with 7.
    EXPECT_EQ(h.services.Progressions[0].second, "level1");
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    const ReportArguments& r = h.screen.Reports[0];
    EXPECT_EQ(r.Sprite, ReportPicture::WellDone);
    EXPECT_TRUE(r.IsWon);
    EXPECT_EQ(r.Stats, std::optional<std::string>("+40"));
    EXPECT_EQ(r.Style, GameStyle::Casual);
    EXPECT_EQ(r.Rival, GameRival::Solo);
    EXPECT_EQ(r.RivalUserId, 0);
    EXPECT_EQ(h.screen.KeepInMemory, std::optional<bool>(false));
    EXPECT_EQ(h.screen.ActiveInstanceCleared, 1);
    EXPECT_TRUE(h.screen.IsInputEnabled());
    EXPECT_EQ(h.game.TryCount, 4);  // a correct tap costs a try too
}

TEST(GameFinish, ALostGameKeepsGoldAndLevel) {
    // Quitting and running out of tries both lose.
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit);
        Harness<CasualGame> h(7);
        h.Start();
        if (quit) {
            h.game.IsQuit = true;
        } else {
            while (h.game.TryCount < h.game.MaxTryCount) h.Tap(h.MissPlate());
        }
        h.RunToFinish();
        ASSERT_TRUE(h.game.IsFinished());
        EXPECT_EQ(h.services.Calls.back(), "FinishGame game-1 lost");
        // The whole log is searched, since gold or a level could be given at any point before the
        // last call.
        for (const std::string& call : h.services.Calls) {
            EXPECT_EQ(call.find("EarnGold"), std::string::npos);
            EXPECT_EQ(call.find("IncreaseLevel"), std::string::npos);
        }
        EXPECT_EQ(h.game.PlayerLevel.Value(), 7);
        ASSERT_EQ(h.services.Progressions.size(), 1u);
        EXPECT_EQ(h.services.Progressions[0].first, ProgressionStatus::Fail);
        EXPECT_EQ(h.services.Progressions[0].second, "level7");
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        EXPECT_EQ(h.screen.Reports[0].Sprite, ReportPicture::Failure);
        EXPECT_FALSE(h.screen.Reports[0].Stats.has_value());
        EXPECT_TRUE(h.screen.IsInputEnabled());
    }
}

TEST(GameFinish, AFailedServiceCallStillReenablesInput) {
    Harness<CasualGame> h;
    h.Start();
    h.services.FailFinish = true;
    h.game.IsQuit = true;
    h.RunToFinish();
    // The finish counts as ended even though it failed; without that RunToFinish would go through
    // its full limit of frames.
    EXPECT_TRUE(h.game.IsFinished());
    EXPECT_TRUE(h.screen.IsInputEnabled());
    EXPECT_TRUE(h.screen.Reports.empty());
    // An ordinary service error reaches the scheduler's handler once; a failed save goes to the
    // screen instead, as a later test shows.
    EXPECT_EQ(h.unhandled.size(), 1u);
    h.game.Dispose();
    h.Frame();
    EXPECT_TRUE(h.game.IsGameOver);
}

// The finish waits on a service that answers frames later; the game (or its screen) may go meanwhile.
// A gone owner ends the finish as cancelled: nothing more reaches the screen or the service, and input
// is given back (ASan reports any touch of the freed game).
TEST(GameFinish, AnOwnerGoneWhileTheFinishWaitsOnTheServiceEndsItQuietly) {
    enum class Gone { Nothing, Game, Screen };
    struct Case {
        const char* name;
        bool won;
        std::string pendingCall;
        Gone gone;
    };
    for (const Case& c : {Case{"kept: the finish ends with the report", false, "FinishGame", Gone::Nothing},
                          Case{"game destroyed during EarnGold", true, "EarnGold", Gone::Game},
                          Case{"game destroyed during FinishGame", false, "FinishGame", Gone::Game},
                          Case{"screen gone during IncreaseLevel", true, "IncreaseLevel", Gone::Screen}}) {
        SCOPED_TRACE(c.name);
        Harness<CasualGame> h(0);
        h.Start();
        // Makes the gold, level and finish calls last 3 frames, leaving time to take the owner
        // away while one is pending.
        h.services.DelayFrames = 3;
        if (c.won) {
            while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
        } else {
            h.game.IsQuit = true;
        }
        // rfind with position 0 tests for a prefix, because a log entry also carries the call's
        // arguments after its name.
        const auto waitsOnCall = [&] {
            return !h.services.Calls.empty() && h.services.Calls.back().rfind(c.pendingCall, 0) == 0;
        };
        // At most 100 frames, so a call that does not come fails the assertion below instead of
        // looping on.
        for (int i = 0; i < 100 && !waitsOnCall(); ++i) h.Frame();
        ASSERT_TRUE(waitsOnCall());
        EXPECT_FALSE(h.screen.IsInputEnabled());
        const std::size_t callsSoFar = h.services.Calls.size();

        // From here h.game refers to a destroyed object, so later lines touch it only in the cases
        // that kept it.
        if (c.gone == Gone::Game) h.owned.reset();
        if (c.gone == Gone::Screen) h.game.EndTasks();
        // Frames without the game's step: the game may be gone.
        h.loop.RunFrames(20);

        EXPECT_TRUE(h.screen.IsInputEnabled());
        EXPECT_TRUE(h.unhandled.empty());
        if (c.gone == Gone::Nothing) {
            EXPECT_EQ(h.screen.Reports.size(), 1u);
            EXPECT_TRUE(h.game.IsFinished());
            continue;
        }
        EXPECT_TRUE(h.screen.Reports.empty());
        EXPECT_TRUE(h.services.Progressions.empty());
        // No further call: with the game gone during EarnGold, IncreaseLevel and FinishGame do not
        // follow.
        EXPECT_EQ(h.services.Calls.size(), callsSoFar);
    }
}

// The game's services over a real profile in a folder of its own.
struct ProfileFolder {
    // Process id and test name keep tests that run at the same time out of each other's folder.
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lettrix-finish-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    ProfileFolder() {
        // Clears what an earlier run with the same process id may have left; create_directories
        // alone would keep it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    ~ProfileFolder() { std::filesystem::remove_all(folder); }
};
// The folder is made in a base because bases are built before members: it exists when the profile
// service is constructed on it.
struct ProfileHolder : ProfileFolder {
    ProfileService profile{folder};
};
// The order of the bases matters: ProfileHolder is built first, so LettrixGameServices is handed a
// finished profile, and it is destroyed last, so the profile outlives the services using it.
struct SavingServices : ProfileHolder, LettrixGameServices {
    SavingServices() : LettrixGameServices(ProfileHolder::profile) {}
};

// The finish's gold, level and record are one change: when its save fails none of them stays, no
// report opens, and the screen is told instead (it explains and leaves).
TEST(GameFinish, AFinishWhoseSaveFailsKeepsNothingAndTellsTheScreen) {
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "quit");
        Harness<CasualGame, SavingServices> h;
        ProfileService& profile = h.services.profile;
        h.Start();
        if (won) {
            while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart());
        } else {
            h.game.IsQuit = true;
        }
        const nlohmann::ordered_json before = profile.Profile();
        ASSERT_EQ(profile.Transactions().Size(), 1u) << "the start is recorded";
        // The profile file's place is taken: no save can replace it.
        std::filesystem::remove(h.services.folder / "Profile.json");
        // A folder that is not empty stands where the file belongs, so neither writing the file
        // nor renaming another onto it can succeed.
        std::filesystem::create_directories(h.services.folder / "Profile.json" / "blocked");

        h.RunToFinish();
        EXPECT_TRUE(h.game.IsFinished());
        // Covers the whole profile: what was changed in memory for the finish must be back as
        // before.
        EXPECT_EQ(profile.Profile(), before);
        EXPECT_EQ(profile.UserGold(), 0);
        EXPECT_EQ(profile.UserLevel(GameStyle::Casual), 0);
        EXPECT_TRUE(h.screen.Reports.empty());
        ASSERT_EQ(h.screen.Refusals.size(), 1u);
        EXPECT_THROW(std::rethrow_exception(h.screen.Refusals.front()), ProfileSaveException);
        EXPECT_TRUE(h.screen.IsInputEnabled());
        EXPECT_TRUE(h.unhandled.empty());
    }
}

TEST(GameFinish, AWonGameSavesItsGoldLevelAndRecordTogether) {
    Harness<CasualGame, SavingServices> h;
    ProfileService& profile = h.services.profile;
    h.Start();
    h.Solve();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_EQ(profile.UserGold(), 40);
    EXPECT_EQ(profile.UserLevel(GameStyle::Casual), 1);
    std::vector<std::string> types;
    for (const auto& record : profile.Transactions().Pending()) types.push_back(record["type"].get<std::string>());
    // StartGame was recorded at the start; the other three come from the finish, in the order the
    // game asks for them.
    EXPECT_EQ(types, (std::vector<std::string>{"StartGame", "EarnGold", "IncreaseLevel", "FinishGame"}));
    // A second service on the same folder reads from disk, so equality shows the change was saved
    // and not just held in memory.
    ProfileService reread(h.services.folder);
    EXPECT_EQ(reread.Profile(), profile.Profile());
}

TEST(GameFinish, TheEndIsDetectedOnce) {
    Harness<CasualGame> h;
    h.Start();
    h.game.IsQuit = true;
    h.RunToFinish();
    // IsQuit stays true, so these frames would start a second finish if the end were acted on
    // again.
    for (int i = 0; i < 10; ++i) h.Frame();
    EXPECT_EQ(h.screen.Reports.size(), 1u);
}

TEST(GameGold, TheTableOfStylesAndRivals) {
    struct Case {
        GameStyle style;
        GameRival rival;
        int gold;
    } cases[] = {
        {GameStyle::Practice, GameRival::Solo, 10}, {GameStyle::Casual, GameRival::Solo, 40},
        {GameStyle::Paced, GameRival::Solo, 50},    {GameStyle::Veteran, GameRival::Solo, 60},
        {GameStyle::Pro, GameRival::Solo, 80},      {GameStyle::Match, GameRival::WordBot, 10},
        {GameStyle::Match, GameRival::Friends, 20}, {GameStyle::Match, GameRival::Anyone, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(Game::GetGoldAmount(c.style, c.rival), c.gold);
    // Pairs that make no game throw instead of giving 0 gold.
    EXPECT_THROW(Game::GetGoldAmount(GameStyle::Match, GameRival::Solo), base::NotSupportedException);
    EXPECT_THROW(Game::GetGoldAmount(GameStyle::Pro, GameRival::WordBot), base::NotSupportedException);
}

TEST(GameText, CatchWordsAreShownAsUtf8) {
    // İ is U+0130, above the 7-bit range, so it takes two bytes: 0xC4 0xB0.
    EXPECT_EQ(Game::ToUtf8(U"KEDİ"), "KED\xC4\xB0");
    // Three bytes for U+20AC and four for U+1F600. The expected text is split before the a, which
    // would otherwise be read as a further hex digit of the escape.
    EXPECT_EQ(Game::ToUtf8(U"\u20AC\U0001F600a"), "\xE2\x82\xAC\xF0\x9F\x98\x80" "a");
    EXPECT_EQ(Game::ToUtf8(U""), "");
}
