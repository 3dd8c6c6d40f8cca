// The wait before a user match, headless over a double of the facade's room operations and an inert
// shared object the test fills: which room the arguments open, the per-frame verdicts in their order,
// the time-out, refusals, the quit button, the banner, the background's pulse and the way into the match.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Image.h"
#include "game/UserMatchGame.h"
#include "screens/MatchScene.h"
#include "screens/PlayScene.h"
#include "support/ScreenFixture.h"

namespace {

using Json = nlohmann::ordered_json;

// Wait writes Own into the profile as the user id, and the room helpers use it as the key of the
// player's entry. The two must agree: a started room without that key does not open the match.
constexpr std::int32_t Own = 7;
constexpr std::int32_t Other = 9;

// The room operations answer from the test; the shared object is inert and filled by the test.
struct RoomService : OfflineService {
    using OfflineService::OfflineService;

    // Each operation adds its label before it waits or fails, so a pending or refused call is
    // already counted.
    std::vector<std::string> Calls;
    // The id every successful room call answers with. The expected "room/42" and "LeaveGame 42"
    // come from it.
    int Room = 42;
    // A room call that fails with this message.
    std::optional<std::string> Refusal;
    // Frames a room call takes.
    int OpenFrames = 0;
    // Whether the connection waits until it is cancelled.
    bool ConnectHangs = false;
    // A connection that fails with this message.
    std::optional<std::string> ConnectRefusal;
    // What LeaveGame does: answer true, answer false, or throw.
    enum class Leave { Yes, No, Throws } Leaving = Leave::Yes;
    // Copied into the remote object when the connection succeeds. It needs a non-empty "players"
    // for the wait to go on, since a room without players ends it with "Game Cancelled".
    Json Initial = Json::object();
    // Stays null until a connection succeeds, which is what Connected polls for. It is the same
    // object the screen holds, so a test changes the room by writing to its Value().
    std::shared_ptr<TavrinRemoteObject> Remote;
    // Keeps the screen's token, so that a test can see it cancelled at the expiry and a hanging
    // connection can wait on it.
    base::CancellationToken ConnectToken;

    // The label is taken by value because the coroutine may be suspended for frames, after the
    // caller's temporary has gone. The order is record, wait, then refuse or answer, so a refusal
    // can also be made to arrive late.
    base::Task<int> Answer(std::string call) {
        Calls.push_back(std::move(call));
        for (int i = 0; i < OpenFrames; ++i) co_await base::NextFrame();
        if (Refusal) throw base::Exception(*Refusal);
        co_return Room;
    }
    base::Task<int> CreatePrivateGame(std::int32_t userId) override {
        return Answer("CreatePrivateGame " + std::to_string(userId));
    }
    base::Task<int> CreateFriendGame() override { return Answer("CreateFriendGame"); }
    base::Task<int> JoinPrivateGame(int roomId, std::string joinToken) override {
        return Answer("JoinPrivateGame " + std::to_string(roomId) + " " + joinToken);
    }
    base::Task<int> CreateOrJoinPublicGame() override { return Answer("CreateOrJoinPublicGame"); }
    // The call is recorded first and the outcome decided a frame later. A count of one therefore
    // holds for all three outcomes, and a second quit can arrive while the first is still pending.
    base::Task<bool> LeaveGame(int roomId) override {
        Calls.push_back("LeaveGame " + std::to_string(roomId));
        co_await base::NextFrame();
        if (Leaving == Leave::Throws) throw base::Exception("server down");
        co_return Leaving == Leave::Yes;
    }
    // The outcomes are tried in order: hang, refuse, connect. Only the last one sets Remote, so
    // Connected must not be used with the other two.
    base::Task<std::shared_ptr<TavrinRemoteObject>> RemoteObject(std::string objectPath,
                                                                 base::CancellationToken cancellationToken) override {
        Calls.push_back("RemoteObject " + objectPath);
        ConnectToken = cancellationToken;
        if (ConnectHangs) {
            // The predicate refers to the member and not to a local copy, so it depends on this
            // service outliving the wait.
            const base::CancellationToken& token = ConnectToken;
            std::function<bool()> cancelled = [&token] { return token.IsCancellationRequested(); };
            co_await base::Until(std::move(cancelled));
            // A cancelled wait ends as an exception and hands out no object, which lets the test
            // tell a time-out from a connection that came late.
            throw base::TaskCanceledException("connection cancelled");
        }
        if (ConnectRefusal) throw TavrinRemoteObjectException(*ConnectRefusal);
        auto remote = std::make_shared<TavrinRemoteObject>(Server());
        // Filled before it is handed over, so the screen's first look at the room already finds
        // players in it.
        remote->Value() = Initial;
        Remote = remote;
        co_return remote;
    }
    // Compares whole labels, arguments included: "LeaveGame 42" does not count a call that left
    // another room.
    int Count(const std::string& call) const { return static_cast<int>(std::count(Calls.begin(), Calls.end(), call)); }
};

Json Entry(const char* name) { return Json{{"displayName", name}, {"catches", 0}, {"tryCount", 0}, {"isQuit", false}}; }

// The room of the player and a rival, started or not, finishing 210 seconds from now.
Json TwoPlayers(bool started) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    Json players = Json::object();
    players[std::to_string(Own)] = Entry("Ada");
    players[std::to_string(Other)] = Entry("Bob");
    // finishTime is in milliseconds since the epoch, hence the system clock: a room made at
    // 1,000,000 finishes at 1,210,000.
    return Json{{"players", players}, {"wordCount", 10}, {"finishTime", now + 210'000}, {"started", started}};
}

// The room while only the player waits in it.
Json Waiting() {
    // One entry is enough to keep the room from reading as cancelled, and "started" false keeps
    // the match from opening.
    Json players = Json::object();
    players[std::to_string(Own)] = Entry("Ada");
    return Json{{"players", players}, {"started", false}};
}

// A test that opens several screens in turn clears the stage, resets the application and opens the
// next with Wait, which builds a new application and a new RoomService. References from Match()
// and the rooms pointer belong to the current round and must not be carried into the next.
class MatchScreen : public ScreenFixture {
protected:
    // The main menu, then the match screen with `arguments`, as the callers go to it.
    void Wait(TavrinSceneArguments arguments, std::function<void(RoomService&)> prepare = {}) {
        // The factory has to be installed in the callback given to Open, because the assertion
        // right after Open expects the service to have been made already.
        Open("", {}, [this, prepare](OfflineApplication& app) {
            app.MakeService = [this, prepare](OfflineApplication& a) {
                auto service = std::make_unique<RoomService>(a, std::nullopt, nullptr);
                rooms = service.get();
                // The default room comes before prepare, so that a test's own settings, Initial
                // among them, win.
                rooms->Initial = Waiting();
                if (prepare) prepare(*rooms);
                return service;
            };
        });
        // An ASSERT here returns from Wait alone; the calling test carries on, with the failure
        // recorded.
        ASSERT_NE(rooms, nullptr);
        // Set before the match screen opens, so the wait looks for the player under the key the
        // room helpers use.
        Service().UpdateProfile("$.user.id", Own);
        TavrinSceneManager& manager = Manager();
        // Run only starts the navigation and the frames below carry it on, so the lambda keeps its
        // own copy of the arguments.
        TavrinAsync::Run([&manager, arguments]() { return manager.Go("MatchScene", arguments, true); });
        ASSERT_TRUE(RunUntil([&] {
            return Manager().ActiveSceneName() == "MatchScene" && Manager().ActiveScene()->IsStarted();
        }));
    }
    MatchScene& Match() { return Scene<MatchScene>(); }
    std::string Message() { return TextOf("MatchScene.MessageText"); }
    // Lets the frames pass until the matchmaking has connected the room.
    void Connected() {
        // Remote is set inside the double, before the screen has worked with the object. The extra
        // frame gives the screen a turn to take it up.
        ASSERT_TRUE(RunUntil([&] { return rooms->Remote != nullptr; }));
        Frame();
    }
    void ExpectNoFailures() {
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty list.
        EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
    }

    // Not owned: the application received the service as a unique_ptr. The loops null it after the
    // reset so that Wait's check proves a new service was made and does not pass on the old
    // address.
    RoomService* rooms = nullptr;
};

TEST_F(MatchScreen, TheWaitingTextShowsMinutesWithoutALeadingZero) {
    // Fractions are cut off, not rounded: 60.99 gives 1:00 and 59.5 gives 0:59. Below zero the
    // text stays at 0:00, and 605 seconds are 10 minutes and 5 seconds, so minutes may take two
    // digits.
    const std::vector<std::pair<double, const char*>> cases = {
        {61, "Searching\n1:01"}, {60.99, "Searching\n1:00"}, {59.5, "Searching\n0:59"},
        {9.2, "Searching\n0:09"}, {0, "Searching\n0:00"}, {-3, "Searching\n0:00"}, {605, "Searching\n10:05"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(MatchScene::WaitingText("Searching", seconds), text) << seconds;
}

TEST_F(MatchScreen, EachArgumentChoiceOpensItsRoomWithItsMessageAndRival) {
    struct Case {
        const char* name;
        TavrinSceneArguments arguments;
        const char* call;
        const char* message;
        GameRival rival;
    };
    // The rows fix the precedence: an invitation wins over UserId, UserId over Friends, and
    // Friends over the open match. UserId has to work as a 64-bit and as a plain int, because
    // callers send both, and a Friends flag of false counts like a missing one.
    const std::vector<Case> cases = {
        {"an invitation", {{"RoomId", 42}, {"JoinToken", std::string("t0k")}}, "JoinPrivateGame 42 t0k",
         "Looking for a\nfriendly match", GameRival::Friends},
        {"an invitation beats a challenge", {{"RoomId", 42}, {"JoinToken", std::string("t")}, {"UserId", 9}},
         "JoinPrivateGame 42 t", "Looking for a\nfriendly match", GameRival::Friends},
        {"a challenge, as the report sends it", {{"UserId", std::int64_t{9}}}, "CreatePrivateGame 9",
         "Looking for a\nfriendly match", GameRival::Friends},
        {"a challenge as an int", {{"UserId", 9}, {"Friends", true}}, "CreatePrivateGame 9",
         "Looking for a\nfriendly match", GameRival::Friends},
        {"any friend", {{"Friends", true}}, "CreateFriendGame", "Looking for a\nfriendly match", GameRival::Friends},
        {"friends false", {{"Friends", false}}, "CreateOrJoinPublicGame", "Looking for an\nopen match",
         GameRival::Anyone},
        {"no arguments", {}, "CreateOrJoinPublicGame", "Looking for an\nopen match", GameRival::Anyone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wait(c.arguments);
        Connected();
        // Comparing the whole list shows that one room call and one connection were made, in that
        // order, and nothing else.
        EXPECT_EQ(rooms->Calls, (std::vector<std::string>{c.call, "RemoteObject room/42"}));
        EXPECT_EQ(Match().SearchingMessage(), c.message);
        EXPECT_EQ(Match().Rival(), c.rival);
        EXPECT_EQ(Match().RoomId(), 42);
        // SecondsLeft is read in the same frame as the text, so the comparison does not depend on
        // how long the set-up took.
        EXPECT_EQ(Message(), MatchScene::WaitingText(c.message, Match().SecondsLeft()));
        EXPECT_TRUE(Match().IsMatchmaking());
        ExpectNoFailures();
        ClearStage();
        application.reset();
        rooms = nullptr;
    }
}

TEST_F(MatchScreen, TheMessageCountsTheWaitDownAndIsTranslated) {
    preferences.SetString("Language", "S:tr");
    Wait({{"Friends", true}});
    Connected();
    // Only the part before the time is compared. Its length is taken from the literal because
    // size() counts bytes, and the Turkish letters take more than one.
    EXPECT_EQ(TextOf("MatchScene.MessageText").substr(0, std::string("Dostluk maçı\naranıyor\n").size()),
              "Dostluk maçı\naranıyor\n");
    EXPECT_EQ(Match().GetComponentInChildren<engine::Text>("Text - Quit")->GetText(), "ÇIK");
    RunSeconds(30);
    EXPECT_EQ(Message(), MatchScene::WaitingText("Dostluk maçı\naranıyor", Match().SecondsLeft()));
    // 31 seconds should remain; the half second allows for the frames spent connecting.
    EXPECT_NEAR(Match().SecondsLeft(), 61 - 30, 0.5);
    // The language changes in the middle of the wait, and one frame later the text must follow
    // without the screen being reopened.
    application->SetLanguage("en");
    Frame();
    EXPECT_EQ(Message(), MatchScene::WaitingText("Looking for a\nfriendly match", Match().SecondsLeft()));
    ExpectNoFailures();
}

TEST_F(MatchScreen, EachFrameAsksDeclinedThenEmptiedThenStartedInThatOrder) {
    struct Case {
        const char* name;
        std::function<Json()> room;
        const char* message;  // null: the match opens
    };
    // Wraps a change into a factory that builds the room when its case runs, so finishTime is
    // counted from that moment and not from the building of the table.
    const auto with = [](std::function<void(Json&)> change) {
        return [change] {
            Json room = TwoPlayers(true);
            change(room);
            return room;
        };
    };
    // Each row starts from a started room with both players, which would open the match, and
    // changes one thing. The first row is declined, empty and started at once, so its message
    // shows which question is asked first.
    const std::vector<Case> cases = {
        {"declined beats everything", with([](Json& r) {
             r["isDeclined"] = true;
             r["players"] = Json::object();
         }),
         "Friend not available\nTry again later"},
        {"no players beats started", with([](Json& r) { r["players"] = Json::object(); }), "Game Cancelled"},
        {"players gone", with([](Json& r) { r.erase("players"); }), "Game Cancelled"},
        {"players of another kind", with([](Json& r) { r["players"] = "none"; }), "Game Cancelled"},
        {"a declined flag that is no boolean is no decline", with([](Json& r) { r["isDeclined"] = "yes"; }), nullptr},
        {"started", with([](Json&) {}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wait({{"Friends", true}});
        Connected();
        std::shared_ptr<TavrinRemoteObject> remote = rooms->Remote;
        remote->Value() = c.room();
        Frame();
        if (c.message) {
            EXPECT_EQ(Manager().ActiveSceneName(), "MatchScene");
            EXPECT_EQ(Match().ErrorMessage(), c.message);
            EXPECT_EQ(Message(), c.message);
            EXPECT_EQ(Match().SecondsLeft(), 0);
            EXPECT_FALSE(Match().IsMatchmaking());
            // A room that was declined or emptied is not left again by the screen.
            EXPECT_EQ(rooms->Count("LeaveGame 42"), 0);
            // The screen stays with the message.
            RunSeconds(2);
            EXPECT_EQ(Message(), c.message);
        } else {
            ASSERT_TRUE(WaitForScene("PlayScene"));
            const TavrinSceneArguments& arguments = *Manager().CurrentEntry().Arguments;
            EXPECT_EQ(arguments.GetValue<GameStyle>("Style"), GameStyle::Match);
            EXPECT_EQ(arguments.GetValue<GameRival>("Rival"), GameRival::Friends);
            // The very same object must arrive: the play screen takes over the live connection and
            // does not open its own.
            EXPECT_EQ(arguments.GetValue<std::shared_ptr<TavrinRemoteObject>>("Remote"), remote);
            EXPECT_FALSE(remote->IsDisposed()) << "the play screen has it now";
            ASSERT_EQ(Manager().History().size(), 1u);
            EXPECT_EQ(Manager().History().back().Name, "MainScene") << "the wait is not remembered";
        }
        ExpectNoFailures();
        ClearStage();
        application.reset();
        rooms = nullptr;
    }
}

TEST_F(MatchScreen, AStartedRoomWithoutThePlayersEntryKeepsWaiting) {
    Wait({});
    Connected();
    Json room = TwoPlayers(true);
    // The room is started and not empty, yet holds only ids 9 and 11. None of the verdicts
    // applies, so the wait goes on.
    room["players"].erase(std::to_string(Own));
    room["players"]["11"] = Entry("Cem");
    rooms->Remote->Value() = room;
    RunSeconds(1);
    EXPECT_EQ(Manager().ActiveSceneName(), "MatchScene");
    EXPECT_TRUE(Match().IsMatchmaking());

    // A room the server dropped ends the wait as an emptied one.
    rooms->Remote->Dispose();
    Frame();
    EXPECT_EQ(Match().ErrorMessage(), "Game Cancelled");
    ExpectNoFailures();
}

TEST_F(MatchScreen, AfterSixtyOneSecondsTheRoomIsLeftAndTheTimeOutShown) {
    Wait({});
    Connected();
    // The wait lasts 61 seconds, so about half a second is left here: the text already reads 0:00
    // but the room is still held. The next second passes the expiry.
    RunSeconds(60.5);
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 0);
    // The two lines of the message with their line breaks are 26 characters: 14 + 1 + 10 + 1.
    EXPECT_EQ(Message().substr(0, 26), "Looking for an\nopen match\n");
    EXPECT_EQ(Message().substr(26), "0:00");
    RunSeconds(1);
    EXPECT_TRUE(rooms->ConnectToken.IsCancellationRequested()) << "the cancellation fires at the expiry";
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 1);
    EXPECT_FALSE(Match().IsMatchmaking());
    EXPECT_EQ(Message(), "Matchmaking timed-out\nTry again later");
    EXPECT_EQ(Manager().ActiveSceneName(), "MatchScene");
    ExpectNoFailures();
}

TEST_F(MatchScreen, AConnectionStillPendingAtTheExpiryTimesOutToo) {
    // Connected is not called, as Remote stays null. The expiry cancels the token, the double
    // throws "connection cancelled", and the screen must show the time-out text in its place. The
    // room had been opened, so it is left once.
    Wait({}, [](RoomService& r) { r.ConnectHangs = true; });
    RunSeconds(62);
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 1);
    EXPECT_EQ(Message(), "Matchmaking timed-out\nTry again later");
    ExpectNoFailures();
}

TEST_F(MatchScreen, AFailureShowsItsOwnMessageAtOnce) {
    struct Case {
        const char* name;
        std::function<void(RoomService&)> prepare;
        const char* message;
        int connects;
    };
    // Angle brackets are dropped from a server's reason while the text between them stays, so
    // "<b>No</b> room" becomes "bNo/b room". The last column tells how far the screen got: a
    // refused room call makes no connection attempt.
    const std::vector<Case> cases = {
        {"a refused join", [](RoomService& r) { r.Refusal = "Room is full"; }, "Room is full", 0},
        {"markup in the reason", [](RoomService& r) { r.Refusal = "<b>No</b> room"; }, "bNo/b room", 0},
        {"a refused connection", [](RoomService& r) { r.ConnectRefusal = "Invalid response."; }, "Invalid response.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Wait({{"RoomId", 42}, {"JoinToken", std::string("t")}}, c.prepare);
        Frame();
        EXPECT_EQ(Message(), c.message);
        EXPECT_EQ(Match().SecondsLeft(), 0);
        EXPECT_FALSE(Match().IsMatchmaking());
        EXPECT_EQ(rooms->Count("RemoteObject room/42"), c.connects);
        EXPECT_EQ(rooms->Count("LeaveGame 42"), 0);
        ExpectNoFailures();
        ClearStage();
        application.reset();
        rooms = nullptr;
    }
}

TEST_F(MatchScreen, TheQuitButtonLeavesTheRoomWhateverTheAnswerAndGoesToTheMenu) {
    for (const auto leaving : {RoomService::Leave::Yes, RoomService::Leave::No, RoomService::Leave::Throws}) {
        SCOPED_TRACE(static_cast<int>(leaving));
        Wait({{"Friends", true}}, [leaving](RoomService& r) { r.Leaving = leaving; });
        Connected();
        // Held here so the object can still be asked whether it was disposed after the screen has
        // gone.
        std::shared_ptr<TavrinRemoteObject> remote = rooms->Remote;
        Tap("@OnQuitClicked");
        ASSERT_TRUE(WaitForScene("MainScene"));
        EXPECT_EQ(rooms->Count("LeaveGame 42"), 1);
        EXPECT_TRUE(remote->IsDisposed());
        EXPECT_TRUE(Manager().History().empty()) << "back at the menu the wait came from";
        // Also covers the throwing answer: the exception from LeaveGame must not surface as
        // unhandled.
        ExpectNoFailures();
        ClearStage();
        application.reset();
        rooms = nullptr;
    }
}

TEST_F(MatchScreen, TheBackKeyQuitsLikeTheButtonAndASecondQuitCountsOnce) {
    Wait({});
    Connected();
    driver.Press(platform::Key::Escape);
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 1);
    ClearStage();
    application.reset();

    Wait({});
    Connected();
    Match().OnQuitClicked();
    // No frame passes between the two calls, so the second comes while the first is still under
    // way and must not leave the room again.
    Match().OnQuitClicked();
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 1);
    ExpectNoFailures();
}

TEST_F(MatchScreen, QuittingBeforeTheRoomIsKnownLeavesNothingBehindAndEndsTheTask) {
    // The room call is still counting its 30 frames at the tap. No id is known, so there is no
    // room to leave, and the late answer must not start a connection.
    Wait({}, [](RoomService& r) { r.OpenFrames = 30; });
    Tap("@OnQuitClicked");
    ASSERT_TRUE(WaitForScene("MainScene"));
    RunSeconds(1);  // the room's answer arrives after the screen has gone
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 0);
    EXPECT_EQ(rooms->Count("RemoteObject room/42"), 0);
    ExpectNoFailures();
}

TEST_F(MatchScreen, LeavingTheScreenMidWaitEndsTheTaskAndClosesTheObject) {
    Wait({});
    Connected();
    std::shared_ptr<TavrinRemoteObject> remote = rooms->Remote;
    TavrinSceneManager& manager = Manager();
    TavrinAsync::Run([&manager]() { return manager.Go("MainScene", {}, false); });
    ASSERT_TRUE(WaitForScene("MainScene"));
    RunSeconds(1);  // the screen fades out and goes
    EXPECT_TRUE(remote->IsDisposed());
    // The time the wait would have ended passes without a trace of it.
    remote->Value() = TwoPlayers(true);
    RunSeconds(62);
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    // Navigating away closes the object but, unlike the quit button, does not call LeaveGame.
    EXPECT_EQ(rooms->Count("LeaveGame 42"), 0);
    ExpectNoFailures();
}

TEST_F(MatchScreen, TheBannerShowsWhenAdvertisementsAreOn) {
    for (const bool ads : {false, true}) {
        SCOPED_TRACE(ads);
        // Stored before Wait, as the screen must find the setting when it opens. The banner object
        // exists in both cases and only its active state differs.
        preferences.SetString("WantsToShowAds", ads ? "B:True" : "B:False");
        Wait({});
        ASSERT_NE(Match().BannerView, nullptr);
        EXPECT_EQ(Match().BannerView->ActiveSelf(), ads);
        ClearStage();
        application.reset();
        rooms = nullptr;
    }
}

TEST_F(MatchScreen, TheBackgroundPulsesTowardsLightBlueAndBackEachSecond) {
    Wait({});
    auto* background = Match().GetComponentInChildren<engine::Image>("Image - BG");
    ASSERT_NE(background, nullptr);
    const engine::Color start = background->Tint;
    // Sums the differences of the three colour channels, so being off by 0.01, 0.02 and 0.03 gives
    // 0.06. Alpha is left out and checked separately.
    const auto distance = [&](float r, float g, float b) {
        return std::abs(background->Tint.R - r) + std::abs(background->Tint.G - g) + std::abs(background->Tint.B - b);
    };
    // The scene's first frame started the pulse; a second later it is at the far end, a second more back.
    bool reached = false;
    // The far end is searched frame by frame because the pulse began before this loop; 90 frames
    // is the limit for finding it.
    for (int i = 0; i < 90 && !reached; ++i) {
        Frame();
        reached = distance(MatchScene::PulseRed, MatchScene::PulseGreen, MatchScene::PulseBlue) < 0.01f;
    }
    EXPECT_TRUE(reached);
    RunSeconds(1);
    // Wider than the 0.01 above, since a whole second lands near the starting colour and not
    // exactly on it.
    EXPECT_LT(distance(start.R, start.G, start.B), 0.05f);
    EXPECT_FLOAT_EQ(background->Tint.A, start.A) << "only the colour pulses";
}

TEST_F(MatchScreen, AStartedRoomOpensAUserMatchOnThePlayScreen) {
    Wait({{"UserId", std::int64_t{Other}}});
    Connected();
    rooms->Remote->Value() = TwoPlayers(true);
    ASSERT_TRUE(WaitForScene("PlayScene"));
    // The scene becomes active before its game is there, so both are waited for ahead of the cast.
    ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().IsStarted() && Scene<PlayScene>().CurrentGame(); }));
    auto* game = dynamic_cast<UserMatchGame*>(Scene<PlayScene>().CurrentGame());
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->Type, "UserMatchGame");
    EXPECT_EQ(game->Rival, GameRival::Friends);
    EXPECT_EQ(game->RivalUserId, Other);
    EXPECT_EQ(game->UserId, Own);
    RunSeconds(0.2);
    EXPECT_EQ(rooms->Remote->Value()["players"][std::to_string(Own)]["tryCount"], 0);
    EXPECT_EQ(TextOf("PlayScene.RightPlayerName"), "Bob");

    // The rival leaves: the match is won and the report offers the same rival again.
    rooms->Remote->Value()["players"][std::to_string(Other)]["isQuit"] = true;
    ASSERT_TRUE(RunUntil([&] { return Manager().ActiveSceneName() == "ReportScene"; }));
    const TavrinSceneArguments& report = *Manager().CurrentEntry().Arguments;
    EXPECT_TRUE(report.GetValue<bool>("IsWon"));
    EXPECT_EQ(report.GetValue<std::int64_t>("RivalUserId"), Other);
    EXPECT_EQ(report.GetValue<GameEndReason>("Reason"), GameEndReason::RivalQuit);
    ExpectNoFailures();
}

TEST_F(MatchScreen, AUserMatchWithoutItsRoomGoesBackAndSaysWhy) {
    // Opened without Wait, so there is no RoomService here and rooms stays null.
    Open("", {});
    TavrinSceneManager& manager = Manager();
    // The arguments of a user match, with "Remote" left out.
    TavrinSceneArguments arguments{{"Style", GameStyle::Match}, {"Rival", GameRival::Anyone}};
    TavrinAsync::Run([&manager, arguments]() { return manager.Go("PlayScene", arguments, true); });
    // Waits for the popup and not for the scene name, because the main menu was active before the
    // navigation and its name alone would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return Manager().ActivePopup() != nullptr; }));
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"), "Rival user not found");
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
    ExpectNoFailures();
}

}  // namespace
