// The match against another player over the room's shared object: what the room must hold, the
// counters written and read every frame, the first catch, who wins, the gold and the report, the texts.
#include "game/UserMatchGame.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/TavrinService.h"
#include "GameTestDoubles.h"

using gametest::Harness;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::int32_t Own = 7;
constexpr std::int32_t Other = 9;
constexpr std::int64_t StartMs = 1'700'000'000'000;
// Three and a half minutes: 210,000 ms, shown as 03:30 at the start.
constexpr std::int64_t MatchMs = 210'000;

// The game service with the player's id and a server clock the test moves.
struct MatchServices : gametest::FakeServices {
    // Server time in milliseconds. The match compares it with the room's absolute finish time, so
    // moving this one number ends a match without running its frames.
    std::int64_t NowMs = StartMs;
    std::int32_t UserId() override { return Own; }
    std::chrono::system_clock::time_point ServerTime() override {
        return std::chrono::system_clock::time_point(std::chrono::milliseconds(NowMs));
    }
};

Json Entry(const char* name) { return Json{{"displayName", name}, {"catches", 0}, {"tryCount", 0}, {"isQuit", false}}; }

// A started room of the player and one rival, ten words, finishing MatchMs after the start.
Json Room() {
    // The keys are the user ids as text, since JSON object keys are strings. ordered_json keeps
    // the insertion order, so the player's own entry comes first here.
    Json players = Json::object();
    players[std::to_string(Own)] = Entry("Ada");
    players[std::to_string(Other)] = Entry("Bob");
    return Json{{"players", players}, {"wordCount", 10}, {"finishTime", StartMs + MatchMs}, {"started", true}};
}

// A user match over an inert shared object that the test fills.
struct Match : Harness<UserMatchGame, MatchServices> {
    TavrinService server;
    std::shared_ptr<TavrinRemoteObject> remote = std::make_shared<TavrinRemoteObject>(server);

    // Fills the room but does not start the match, so a test can still change the room, the
    // services or the shared object before it calls Start.
    explicit Match(Json room = Room(), GameRival rival = GameRival::Friends) {
        remote->Value() = std::move(room);
        game.RemoteObject = remote;
        game.Rival = rival;
    }

    Json& Value() { return remote->Value(); }
    // On a mutable ordered_json, operator[] adds a missing key with null. After an erase this
    // accessor, like the rival's below, would bring the entry back, so a test for absence must ask
    // contains on players instead.
    Json& OwnEntry() { return Value()["players"][std::to_string(Own)]; }
    Json& RivalEntry() { return Value()["players"][std::to_string(Other)]; }
    // Writes the rival's counters as his device would.
    void Rival(int catches, int tries, bool quit = false) {
        RivalEntry()["catches"] = catches;
        RivalEntry()["tryCount"] = tries;
        RivalEntry()["isQuit"] = quit;
    }
    void TimeUp() { services.NowMs = StartMs + MatchMs + 1000; }
    bool Called(const std::string& call) const {
        return std::find(services.Calls.begin(), services.Calls.end(), call) != services.Calls.end();
    }
};

}  // namespace

TEST(UserMatch, TraitsAndParametersComeFromTheRoom) {
    Match h;
    h.Start();
    const UserMatchGame& g = h.game;
    EXPECT_EQ(g.Type, "UserMatchGame");
    EXPECT_EQ(g.Style, GameStyle::Match);
    EXPECT_EQ(g.Rival, GameRival::Friends);
    EXPECT_EQ(g.MaximumLength, 8);
    EXPECT_FALSE(g.DisplayFirstLetter);
    EXPECT_FLOAT_EQ(g.RewardRate(), 1.5f);
    EXPECT_FALSE(g.IsSinglePlayer());
    EXPECT_TRUE(g.IsTimedGamed());

    EXPECT_EQ(g.UserId, Own);
    EXPECT_EQ(g.RivalUserId, Other);
    EXPECT_EQ(g.WordCountTarget, 10);
    EXPECT_EQ(g.FinishTime, std::chrono::system_clock::time_point(std::chrono::milliseconds(StartMs + MatchMs)));
    EXPECT_FLOAT_EQ(g.HideRate, 0.5f);
    ASSERT_EQ(g.WordCountActual, 10);
    // Ten words plus two spare tries.
    EXPECT_EQ(g.MaxTryCount, 12);
    EXPECT_EQ(g.RivalWordCatches(), 0);
    EXPECT_EQ(h.screen.RightLowerButtonDisabled, 1);
    EXPECT_EQ(h.screen.MenuAttached, 0);
    EXPECT_EQ(h.services.Calls, (std::vector<std::string>{"UserDisplayName", "StartGame game-1 UserMatchGame"}));
}

TEST(UserMatch, TheRivalIsTheFirstOtherKeyWhateverTheOrder) {
    Json room = Room();
    Json players = Json::object();
    // The other order from Room, with the rival's key first. Taking the second key, or the key
    // after the own one, would fail here.
    players[std::to_string(Other)] = Entry("Bob");
    players[std::to_string(Own)] = Entry("Ada");
    room["players"] = players;
    Match h(room);
    h.Start();
    EXPECT_EQ(h.game.RivalUserId, Other);
}

TEST(UserMatch, ARoomWithoutExactlyTheTwoPlayersOrUsableSettingsStartsNoMatch) {
    const auto without = [](const char* key) {
        Json room = Room();
        room.erase(key);
        return room;
    };
    const auto with = [](const char* key, Json value) {
        Json room = Room();
        room[key] = std::move(value);
        return room;
    };
    Json alone = Room();
    alone["players"].erase(std::to_string(Other));
    Json three = Room();
    three["players"]["11"] = Entry("Cem");
    Json strangers = Room();
    strangers["players"] = Json{{"3", Entry("X")}, {"4", Entry("Y")}};
    // Still two players including the own one, but the other key does not read as a number.
    Json wordKey = Room();
    wordKey["players"].erase(std::to_string(Other));
    wordKey["players"]["bob"] = Entry("Bob");

    struct Case {
        const char* name;
        Json room;
        const char* message;
    };
    // The message tells which check refused: trouble with who is in the room names the rival,
    // trouble with wordCount or finishTime gives the general text. The list given as players has
    // two items, so a count of two is not enough. Word counts of 3 and 51 are refused while 10 is
    // accepted. A finish time of 1e300 does not fit a 64-bit integer, so it has to be checked
    // before it is converted.
    const std::vector<Case> cases = {
        {"no players", without("players"), "Rival user not found"},
        {"players not an object", with("players", Json::array({1, 2})), "Rival user not found"},
        {"one player", alone, "Rival user not found"},
        {"three players", three, "Rival user not found"},
        {"two others", strangers, "Rival user not found"},
        {"a key that is no id", wordKey, "Rival user not found"},
        {"the object no JSON object", Json::array(), "Rival user not found"},
        {"no word count", without("wordCount"), "The match could not start."},
        {"word count as text", with("wordCount", "10"), "The match could not start."},
        {"word count too small", with("wordCount", 3), "The match could not start."},
        {"word count too large", with("wordCount", 51), "The match could not start."},
        {"no finish time", without("finishTime"), "The match could not start."},
        {"finish time as text", with("finishTime", "soon"), "The match could not start."},
        {"finish time negative", with("finishTime", -1), "The match could not start."},
        {"finish time past the clock's range", with("finishTime", 1e300), "The match could not start."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match h(c.room);
        try {
            h.Start();
            ADD_FAILURE() << "started";
        } catch (const MatchRefusedException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // The refusal must come before the service hears of the game, or a match that never began
        // would be on record.
        EXPECT_FALSE(h.Called("StartGame game-1 UserMatchGame")) << "nothing is recorded";
    }

    // Without a shared object at all.
    Match none;
    none.game.RemoteObject = nullptr;
    EXPECT_THROW(none.Start(), MatchRefusedException);
}

TEST(UserMatch, TheOwnCountersAreWrittenEveryFrameAndOnlyIntoTheOwnEntry) {
    Match h;
    h.Start();
    h.Frame();
    EXPECT_EQ(h.OwnEntry()["catches"], 0);
    EXPECT_EQ(h.OwnEntry()["tryCount"], 0);
    EXPECT_EQ(h.OwnEntry()["isQuit"], false);
    EXPECT_EQ(h.OwnEntry()["displayName"], "Ada") << "the server's members stay";

    h.Tap(h.CatchWordStart());
    h.Frame();
    EXPECT_EQ(h.OwnEntry()["catches"], 1);
    EXPECT_EQ(h.OwnEntry()["tryCount"], 1);

    // The working copy is taken afresh each frame: a copy replaced by the server gets the counters again.
    h.Value() = Room();
    // Room gives an own entry with zeros; the game's own counts, and not the room's, are the
    // source, so one frame brings back 1.
    h.Frame();
    EXPECT_EQ(h.OwnEntry()["catches"], 1);
    EXPECT_EQ(h.RivalEntry()["catches"], 0) << "the rival's entry is his";

    // An entry the server has not made is not made by the client.
    h.Value()["players"].erase(std::to_string(Own));
    h.Frame();
    EXPECT_FALSE(h.Value()["players"].contains(std::to_string(Own)));

    h.Value() = Room();
    h.game.IsQuit = true;
    h.Frame();
    EXPECT_EQ(h.OwnEntry()["isQuit"], true);
}

TEST(UserMatch, TheRivalsCountersAreReadAndKeptWhenHisEntryIsMissingOrBroken) {
    Match h;
    h.Start();
    // Sets values other than zero first, so that keeping them can be told from falling back to a
    // default.
    h.Rival(2, 3);
    h.RivalEntry()["displayName"] = "Bobby";
    h.Frame();
    EXPECT_EQ(h.game.RivalWordCatches(), 2);
    EXPECT_EQ(h.game.RivalTryCount, 3);
    EXPECT_FALSE(h.game.RivalIsQuit);
    EXPECT_EQ(h.game.RivalName(), "Bobby");

    h.Value()["players"].erase(std::to_string(Other));
    h.Frame();
    EXPECT_EQ(h.game.RivalWordCatches(), 2);
    EXPECT_EQ(h.game.RivalTryCount, 3);
    EXPECT_EQ(h.game.RivalName(), "Bobby");

    // Each value goes into the counters and the quit flag alike. 4294967296 is 2 to the power of
    // 32: cut down to 32 bits it would become 0, a believable count, so the range has to be
    // checked before the value is narrowed.
    const std::vector<std::pair<const char*, Json>> broken = {
        {"text", "5"}, {"negative", -1}, {"fraction", 1.5}, {"huge", 1e20}, {"past an int", 4294967296LL},
        {"null", nullptr}, {"object", Json::object()},
    };
    for (const auto& [name, value] : broken) {
        SCOPED_TRACE(name);
        h.Value() = Room();
        h.RivalEntry()["catches"] = value;
        h.RivalEntry()["tryCount"] = value;
        h.RivalEntry()["isQuit"] = value;
        h.RivalEntry()["displayName"] = 42;  // a name that is no text
        h.Frame();
        // The numbers of the first frame still stand: no broken value replaced 2, 3, false or the
        // name, and none was turned into zero.
        EXPECT_EQ(h.game.RivalWordCatches(), 2);
        EXPECT_EQ(h.game.RivalTryCount, 3);
        EXPECT_FALSE(h.game.RivalIsQuit);
        EXPECT_EQ(h.game.RivalName(), "Bobby");
    }
    // An entry or a "players" of another kind, or a whole object replaced by a list, are absent entries.
    for (Json room : {Json{{"players", Json{{std::to_string(Other), 5}}}}, Json{{"players", "x"}}, Json::array()}) {
        // In turn: an entry that is a number, players as text, and a room that is a list. Reading
        // into any of them by a text key without checking its kind would throw.
        h.Value() = room;
        h.Frame();
        EXPECT_EQ(h.game.RivalWordCatches(), 2);
    }
    EXPECT_TRUE(h.unhandled.empty());
}

TEST(UserMatch, TheRivalsNameIsShownWithoutMarkupAndCut) {
    EXPECT_EQ(UserMatchGame::ShownName("Bob"), "Bob");
    // Only the angle brackets go, not the text between them. That leaves the 13 characters
    // color=#f00Bob; 12 are kept and the ellipsis follows, written as its three UTF-8 bytes.
    // Cutting before removing the brackets would have left just color=#f00, with no letter of the
    // name.
    EXPECT_EQ(UserMatchGame::ShownName("<color=#f00>Bob"), "color=#f00Bo\xE2\x80\xA6");
    EXPECT_EQ(UserMatchGame::ShownName("Bo\nb"), "Bob");
    EXPECT_EQ(UserMatchGame::ShownName("Ayşegül"), "Ayşegül");
    EXPECT_EQ(UserMatchGame::ShownName("abcdefghijklmnop"), "abcdefghijkl\xE2\x80\xA6");
}

// The rival's count is polled once a frame, so his first catch is known only if some frame sees it
// at 1. With 0, 2, 3 no frame does and FirstCatch stays -1. The value is 0 for the player and 1
// for the rival, and the first one set stands.
TEST(UserMatch, FirstCatchGoesToTheRivalOnlyWhenHisCatchesAreSeenAtExactlyOne) {
    struct Case {
        const char* name;
        std::vector<int> rivalCatchesByFrame;
        bool playerCatchesFirst;
        int firstCatch;
    };
    const std::vector<Case> cases = {
        {"the rival's first word", {0, 1, 2}, false, 1},
        {"a jump from 0 to 2 is not seen as a first catch", {0, 2, 3}, false, -1},
        {"the player caught first", {1, 2}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match h;
        h.Start();
        // Comes before the rival's counters are written, so FirstCatch is already 0 when his 1 is
        // read.
        if (c.playerCatchesFirst) h.Tap(h.CatchWordStart());
        for (int catches : c.rivalCatchesByFrame) {
            h.Rival(catches, catches);
            h.Frame();
        }
        EXPECT_EQ(h.game.FirstCatch, c.firstCatch);
    }

    // Once the rival has it, the player's later catch keeps it his.
    Match h;
    h.Start();
    h.Rival(1, 1);
    h.Frame();
    h.Tap(h.CatchWordStart());
    h.Frame();
    EXPECT_EQ(h.game.FirstCatch, 1);
}

// Several rows let two rules apply at once, to show which is asked first. Both sides with 10
// catches is the player's win; a rival with 10 catches and 12 tries has won, not run out; time up
// goes before his quit. In the finished rows where FirstCatch should not count, it is set against
// the expected winner. With equal catches fewer tries win, and only with equal tries does
// FirstCatch decide.
TEST(UserMatch, TheEndAndTheWinnerFollowTheRulesInOrder) {
    struct Case {
        const char* name;
        int catches, tries, rivalCatches, rivalTries;
        bool rivalQuit, quit, timeUp;
        int firstCatch;
        bool over, won;
        GameEndReason reason;
    };
    using R = GameEndReason;
    // Ten words, twelve tries.
    const std::vector<Case> cases = {
        {"nothing yet", 2, 3, 2, 3, false, false, false, 0, false, false, R::Quit},
        {"the player caught every word", 10, 11, 10, 10, false, false, false, 1, true, true, R::AllWordsFound},
        {"the rival caught every word", 4, 5, 10, 11, false, false, false, 0, true, false, R::RivalWon},
        {"the rival used more than every try", 1, 1, 2, 13, false, false, false, 1, true, true, R::RivalOutOfTries},
        {"the rival used every try short of the words", 1, 1, 9, 12, false, false, false, 1, true, true, R::RivalOutOfTries},
        {"the rival caught his last word with his last try", 1, 1, 10, 12, false, false, false, 0, true, false, R::RivalWon},
        {"the player used every try", 3, 12, 2, 3, false, false, false, 0, true, false, R::OutOfTries},
        {"time up, more catches", 5, 6, 4, 4, false, false, true, 1, true, true, R::TimeUp},
        {"time up, fewer catches", 4, 4, 5, 6, false, false, true, 0, true, false, R::TimeUp},
        {"time up, equal catches, fewer tries", 4, 5, 4, 6, false, false, true, 1, true, true, R::TimeUp},
        {"time up, equal catches, more tries", 4, 6, 4, 5, false, false, true, 0, true, false, R::TimeUp},
        {"time up, all equal, player first", 4, 5, 4, 5, false, false, true, 0, true, true, R::TimeUp},
        {"time up, all equal, rival first", 4, 5, 4, 5, false, false, true, 1, true, false, R::TimeUp},
        {"time up, no catch at all", 0, 0, 0, 0, false, false, true, -1, true, false, R::TimeUp},
        {"time up decides before a quit", 2, 2, 3, 3, true, false, true, 0, true, false, R::TimeUp},
        {"the rival quit", 0, 0, 3, 3, true, false, false, 1, true, true, R::RivalQuit},
        {"the player quit", 5, 5, 0, 0, false, true, false, 0, true, false, R::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match h;
        h.Start();
        UserMatchGame& g = h.game;
        ASSERT_EQ(g.WordCountActual, 10);
        // The fields are set straight on the game and no frame runs in between, so the counters in
        // the room, all zero, cannot overwrite them.
        g.WordCatches = c.catches;
        g.TryCount = c.tries;
        g.SetRivalWordCatches(c.rivalCatches);
        g.RivalTryCount = c.rivalTries;
        g.RivalIsQuit = c.rivalQuit;
        g.IsQuit = c.quit;
        g.FirstCatch = c.firstCatch;
        if (c.timeUp) h.TimeUp();
        EXPECT_EQ(g.CheckGameOver(), c.over);
        EXPECT_EQ(g.PuzzleSucceeded(), c.won);
        if (c.over) {
            EXPECT_EQ(g.EndReason(), c.reason);
        }
    }
}

// A rival who quits after 3 catches brings 10 gold, after 5 catches 20, the same as the other wins
// here.
TEST(UserMatch, AWinEarnsTwentyOrTenForARivalWhoLeftEarlyAndTheReportNamesTheRival) {
    struct Case {
        const char* name;
        std::function<void(Match&)> play;
        bool won;
        int gold;  // 0: none earned
        GameEndReason reason;
    };
    const std::vector<Case> cases = {
        {"the rival quits after 3 catches", [](Match& h) { h.Rival(3, 3, true); }, true, 10, GameEndReason::RivalQuit},
        {"the rival quits after 5 catches", [](Match& h) { h.Rival(5, 5, true); }, true, 20, GameEndReason::RivalQuit},
        {"the player catches every word", [](Match& h) { while (!h.game.CatchWord().empty()) h.Tap(h.CatchWordStart()); },
         true, 20, GameEndReason::AllWordsFound},
        {"ahead when the time is up",
         [](Match& h) {
             h.Tap(h.CatchWordStart());
             h.TimeUp();
         },
         true, 20, GameEndReason::TimeUp},
        {"the rival catches first, then a tie at the finish",
         [](Match& h) {
             h.Rival(1, 1);
             // The frame must run between the two: it reads the rival's 1 and gives him the first
             // catch. The player's tap then makes it one catch in one try each, so the tie at the
             // finish falls to the rival.
             h.Frame();
             h.Tap(h.CatchWordStart());
             h.TimeUp();
         },
         false, 0, GameEndReason::TimeUp},
        {"the player quits", [](Match& h) { h.game.IsQuit = true; }, false, 0, GameEndReason::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Match h;
        h.Start();
        c.play(h);
        h.RunToFinish();
        ASSERT_TRUE(h.game.IsFinished());
        EXPECT_EQ(h.screen.KeepInMemory, false);
        EXPECT_GE(h.screen.MaxBlocks, 1);
        EXPECT_EQ(h.screen.Blocks, 0) << "input is given back";
        EXPECT_EQ(h.screen.ActiveInstanceCleared, 1);
        // A lost case has gold 0, so this also asserts that no earning of 0 is sent.
        EXPECT_EQ(h.Called("EarnGold game-1 " + std::to_string(c.gold) + " 2147483647"), c.gold > 0);
        EXPECT_TRUE(h.Called(std::string("FinishGame game-1 ") + (c.won ? "won" : "lost")));
        for (const std::string& call : h.services.Calls) {
            // rfind from position 0 can only match at the start, so this tests for a prefix
            // whatever arguments follow.
            EXPECT_EQ(call.rfind("IncreaseWinCount", 0), std::string::npos) << "the win count stays";
            EXPECT_EQ(call.rfind("IncreaseLevel", 0), std::string::npos) << "the level stays";
        }
        ASSERT_EQ(h.services.Progressions.size(), 1u);
        EXPECT_EQ(h.services.Progressions[0].first, c.won ? ProgressionStatus::Complete : ProgressionStatus::Fail);
        ASSERT_EQ(h.screen.Reports.size(), 1u);
        const ReportArguments& report = h.screen.Reports[0];
        EXPECT_EQ(report.IsWon, c.won);
        EXPECT_EQ(report.Stats.has_value(), c.won);
        if (c.won) {
            EXPECT_EQ(*report.Stats, "+" + std::to_string(c.gold));
        }
        EXPECT_EQ(report.Style, GameStyle::Match);
        EXPECT_EQ(report.Rival, GameRival::Friends);
        EXPECT_EQ(report.RivalUserId, Other);
        EXPECT_EQ(report.Reason, c.reason);
        EXPECT_EQ(report.RivalName, "Bob");
        EXPECT_EQ(report.PlayerScore, h.game.WordCatches);
        EXPECT_EQ(report.RivalScore, h.game.RivalWordCatches());
        EXPECT_TRUE(h.unhandled.empty());
    }
}

TEST(UserMatch, AnOpenMatchWonOnTheClockEarnsItsFullAmount) {
    Match h(Room(), GameRival::Anyone);
    h.Start();
    // The player ends with two catches to the rival's one, so catches alone decide at the finish.
    h.Rival(1, 2);
    h.Tap(h.CatchWordStart());
    h.Tap(h.CatchWordStart());
    h.TimeUp();
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_TRUE(h.screen.Reports[0].IsWon);
    EXPECT_EQ(h.screen.Reports[0].Rival, GameRival::Anyone);
    EXPECT_TRUE(h.Called("EarnGold game-1 20 2147483647"));
}

TEST(UserMatch, TheRivalsLaterCountersDoNotChangeAFinishedResult) {
    Match h;
    // Delayed service answers stretch the finish over several frames. Without the delay the
    // counters written below could come too late to be read at all, and the test would prove
    // nothing.
    h.services.DelayFrames = 5;
    h.Start();
    h.Rival(3, 3, true);
    h.Frame();  // the end is detected, the finish waits for the service
    ASSERT_TRUE(h.game.IsGameOver);
    // New counts and a withdrawn quit. Read again, they would turn the score into 9 and take away
    // the reason for the win.
    h.Rival(9, 9, false);
    h.RunToFinish();
    ASSERT_EQ(h.screen.Reports.size(), 1u);
    EXPECT_EQ(h.screen.Reports[0].RivalScore, 3);
    EXPECT_EQ(h.screen.Reports[0].Reason, GameEndReason::RivalQuit);
}

TEST(UserMatch, TextsShowBothSidesAndTheTimeToTheFinish) {
    Match h;
    h.Start();
    h.Rival(2, 3);
    h.Frame();
    const GameTexts& t = h.screen.Texts;
    EXPECT_EQ(t.LeftPlayerName, "Ada");
    // The two sides are mirrored: catches over tries on the left, tries over catches on the right.
    EXPECT_EQ(t.LeftUpperText, "Catch\n0/10");
    EXPECT_EQ(t.LeftLowerText, "Try\n0/12");
    EXPECT_EQ(t.RightPlayerName, "Bob");
    EXPECT_EQ(t.RightUpperText, "Try\n3/12");
    EXPECT_EQ(t.RightLowerText, "Catch\n2/10");
    EXPECT_EQ(t.CatchWord, Game::ToUtf8(h.game.CatchWord()));
    EXPECT_EQ(t.TimeText, "03:30");
    EXPECT_FALSE(t.TimeUrgent);

    // The seconds left are rounded down: half a second after the start leaves 209.5 s, shown as
    // 03:29. A minute past the finish would be minus 60 s and shows as 00:00.
    const std::vector<std::pair<std::int64_t, const char*>> clock = {
        {StartMs + 500, "03:29"}, {StartMs + 150'000, "01:00"}, {StartMs + MatchMs - 9'000, "00:09"},
        {StartMs + MatchMs + 60'000, "00:00"}};
    for (const auto& [now, shown] : clock) {
        h.services.NowMs = now;
        // Called directly, because a whole frame at the last of these times would also end the
        // match.
        h.game.UpdateTexts();
        EXPECT_EQ(h.screen.Texts.TimeText, shown);
    }
    EXPECT_TRUE(h.screen.Texts.TimeUrgent);
}
