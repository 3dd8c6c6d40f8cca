// The main menu headless: texts from the profile, the rewarded-ad button against a fixed clock, the
// tutorial panel, the social badge, play and the ways out, over the real start-up and assets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "services/scripted/ScriptedAdvertising.h"
#include "services/AnalyticsService.h"
#include "services/scripted/RecordingAnalytics.h"
#include "engine/Button.h"
#include "engine/Resources.h"
#include "game/ProfileService.h"
#include "screens/MainScene.h"
#include "screens/PlayScene.h"
#include "support/ScreenFixture.h"

namespace {

using namespace std::chrono_literals;
using SystemTime = std::chrono::system_clock::time_point;
using Json = nlohmann::ordered_json;

// 14-03-2026 10:05:09 UTC.
const SystemTime AdTime = std::chrono::sys_days(std::chrono::year(2026) / 3 / 14) + 10h + 5min + 9s;

class MainMenu : public ScreenFixture {
protected:
    MainMenu() {
        // The lambda reads `now` at every call, so a test moves the menu's time by assigning to
        // it. Running frames does not move it.
        MainScene::SetClock([this] { return now; });
        // -1 means the tutorial panel has been seen. Without it the panel would cover the menu and
        // take the taps; a test that wants the panel stores 0 before opening.
        preferences.SetString("ShowTutorial", "I:-1");
    }
    ~MainMenu() override {
        // The scenes go before the network they may hold.
        ClearStage();
        // The clock and the chat source are static and outlive the fixture, and the clock's lambda
        // holds `this`. Empty functions put the real clock back and leave no chat source for the
        // next test.
        MainScene::SetClock({});
        MainScene::SetUnreadChatSource({});
    }

    // Starts on the how-to screen, lets `setUp` change the profile and options, then shows the menu
    // (so its start steps see the changes).
    void OpenMenu(const std::function<void()>& setUp = {}) {
        // The profile folder and the platform are handed over while the application is being set
        // up, so `profileFolder` has to be chosen before OpenMenu. `reachable` is read through the
        // lambda at each question, so a test can cut the connection later on.
        Open("TutorialScene", {}, [this](OfflineApplication& app) {
            app.ProfileFolder = profileFolder;
            LettrixPlatform platform;
            platform.Analytics = &analytics;
            platform.IsInternetReachable = [this] { return reachable; };
            platform.Advertising = &ads;
            app.SetPlatform(std::move(platform));
        });
        if (setUp) setUp();
        auto go = Manager().Go("MainScene");
        // An active scene may not have run its start steps yet, and taps need input to be enabled,
        // so all three are waited for.
        ASSERT_TRUE(RunUntil([&] { return Manager().ActiveSceneName() == "MainScene" && Manager().ActiveScene()->IsStarted() &&
                                          Manager().IsInputEnabled(); }));
        // One more frame lets the started menu update itself before a test reads its texts.
        Frame();
    }
    // The path points into the profile's JSON, and a refused update is reported as a test failure,
    // not as an escaped exception.
    void SetProfile(const std::string& path, Json value) { ASSERT_NO_THROW(Service().UpdateProfile(path, std::move(value))); }
    // For text options. Number options such as Dictionary go straight to SetUserOptionValue, so
    // that the value keeps its kind.
    void SetOption(const std::string& name, const std::string& value) { application->SetUserOptionValue(name, value); }

    // Looked up at each call, since leaving the menu destroys its scene and a reference kept from
    // an earlier visit would dangle.
    MainScene& Menu() { return Scene<MainScene>(); }
    bool reachable = true;  // what the device reports
    // The button sits on the same object as the icon, so it is reached through the icon's owner.
    engine::Button& AdButton() { return *Menu().WatchAdIcon->Owner().GetComponent<engine::Button>(); }
    std::string AdCaption() { return Menu().RewardedAdText->GetText(); }
    // The popup open now, or "none".
    std::string PopupName() { return Manager().ActivePopup() ? Manager().ActivePopup()->SceneName() : "none"; }
    // Needs an open popup, as the pointer is not checked; wait for PopupName to give the expected
    // name first.
    std::string PopupMessage() { return Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"); }

    SystemTime now = AdTime;
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
    engine::RecordingAnalytics analytics;
    // The name given here is the placement that the ad events carry, which is why the expected
    // events say "Rewards".
    engine::ScriptedAdvertising ads{"Rewards"};
};

// --- the ad date ---

TEST(MainSceneAdDate, ReadsExactlyTheDayMonthYearForm) {
    EXPECT_EQ(MainScene::ParseAdDate("14-03-2026 10:05:09"), AdTime);
    EXPECT_EQ(MainScene::ParseAdDate("29-02-2024 23:59:59"),
              std::chrono::sys_days(std::chrono::year(2024) / 2 / 29) + 23h + 59min + 59s);
    // The form is strict: two digits for day and month, no blanks around, no sign, no wide digits,
    // and a date that exists. 29-02 passes for the leap year 2024 above and fails for 2026, and
    // hour 24, second 60 and year 0 are refused as well.
    for (const char* bad : {"", "2026-03-14 10:05:09", "14/03/2026 10:05:09", "14-03-2026T10:05:09", "4-03-2026 10:05:09",
                            "14-03-2026 10:05:09 ", " 14-03-2026 10:05:09", "14-03-2026 10:05", "31-04-2026 10:05:09",
                            "29-02-2026 10:05:09", "00-03-2026 10:05:09", "14-13-2026 10:05:09", "14-03-2026 24:00:00",
                            "14-03-2026 10:60:00", "14-03-2026 10:05:60", "14-03-0000 10:05:09", "1a-03-2026 10:05:09",
                            "14-03-2026 +1:05:09", "14-03-２026 10:05:09"})
        EXPECT_EQ(MainScene::ParseAdDate(bad), std::nullopt) << bad;
}

TEST(MainSceneAdDate, WritesWhatItReadsInWholeSeconds) {
    // Parts of a second are cut, not rounded: 9.999 seconds are still written as 09.
    EXPECT_EQ(MainScene::FormatAdDate(AdTime + 999ms), "14-03-2026 10:05:09");
    EXPECT_EQ(MainScene::FormatAdDate(std::chrono::sys_days(std::chrono::year(2027) / 1 / 2) + 3h + 4min + 5s),
              "02-01-2027 03:04:05");
    // The option's default is written by the application in the same form.
    TavrinApplicationConfiguration configuration;
    // 10:05:09.3 less 100 minutes is 08:25:09.3, written as 08:25:09. That is exactly 100 minutes
    // before AdTime, which has no fraction.
    LettrixApplication::DeclareUserOptions(configuration, 0, AdTime + 300ms);
    const auto stored = CastOptionValue<std::string>(*configuration.UserOptions.Find("LastWatchRewardedAdDate"), "x");
    EXPECT_EQ(MainScene::ParseAdDate(stored), AdTime - 100min);
}

// --- texts ---

struct TextsCase {
    // The first two are the numbers as the profile holds them, the last two the texts expected on
    // the card. A negative number shows as 0, so -3 lives give "0", and gold is grouped by
    // thousands, so 1234567 gives "1,234,567" while 999 stays as it is.
    int life;
    int gold;
    const char* lives;
    const char* golds;
};

class MainMenuTexts : public MainMenu, public testing::WithParamInterface<TextsCase> {};

TEST_P(MainMenuTexts, TheCardShowsTheProfileInTheChosenStyle) {
    const TextsCase& c = GetParam();
    OpenMenu([&] {
        SetOption("GameStyle", "Pro");
        SetProfile("$.user.displayName", "Ada_9");
        // The two levels differ on purpose: a card that ignored the chosen style could show 2 in
        // place of 7.
        SetProfile("$.user.levels.pro", 7);
        SetProfile("$.user.levels.paced", 2);
        SetProfile("$.user.life", c.life);
        SetProfile("$.user.gold", c.gold);
        SetProfile("$.user.avatar", "Fox");
    });
    EXPECT_EQ(Menu().NameText->GetText(), "Ada_9");
    EXPECT_EQ(Menu().LevelText->GetText(), "Level - 7");
    EXPECT_EQ(Menu().LivesText->GetText(), c.lives);
    EXPECT_EQ(Menu().GoldsText->GetText(), c.golds);
    EXPECT_EQ(Menu().AvatarImage->Sprite, "Avatar/Fox");
    EXPECT_EQ(Menu().StyleText->GetText(), "Pro");
    EXPECT_EQ(Menu().CurrentStyle(), GameStyle::Pro);
}

INSTANTIATE_TEST_SUITE_P(LivesAndGold, MainMenuTexts,
                         testing::Values(TextsCase{-3, 1234567, "0", "1,234,567"}, TextsCase{0, -20, "0", "0"},
                                         TextsCase{7, 999, "7", "999"}));

// A stored name of any length shows as at most a valid name's characters and a cut mark, on the menu
// and to the game (which draws the player's name every frame).
class MainMenuLongName : public MainMenu, public testing::WithParamInterface<std::size_t> {};

TEST_P(MainMenuLongName, AStoredNameIsCutToANamesLength) {
    const std::size_t length = GetParam();
    constexpr std::size_t bound = ProfileService::MaximumDisplayNameLength;
    OpenMenu([&] { SetProfile("$.user.displayName", std::string(length, 'W')); });
    // The mark is one ellipsis character, three bytes in UTF-8, and comes on top of the bound. A
    // name one character too long therefore loses that character and gains the mark, while a name
    // of exactly the bound stays whole.
    const std::string expected = length <= bound ? std::string(length, 'W') : std::string(bound, 'W') + "\xE2\x80\xA6";
    EXPECT_EQ(Menu().NameText->GetText(), expected);
    EXPECT_EQ(Service().UserDisplayName(), expected) << "what the game takes as the player's name";
}

INSTANTIATE_TEST_SUITE_P(Lengths, MainMenuLongName,
                         testing::Values(std::size_t{100000}, ProfileService::MaximumDisplayNameLength + 1,
                                         ProfileService::MaximumDisplayNameLength));

TEST_F(MainMenu, TurkishTextsAndAnUnknownStyleFallsBackToPaced) {
    preferences.SetString("Language", "S:tr");
    // The option's default follows the real clock while the menu reads the fixed `now`, so a test
    // that needs the ad on offer sets the date itself. Two hours are well past the cool-down of 30
    // minutes.
    preferences.SetString("LastWatchRewardedAdDate", "S:" + MainScene::FormatAdDate(AdTime - 2h));
    OpenMenu([&] {
        // No style has this name. The menu then takes Paced for the level as well as for the style
        // text, hence level 3 below. Storage would refuse the name, so it is set from code.
        SetOption("GameStyle", "Blitz");
        SetProfile("$.user.levels.paced", 3);
    });
    EXPECT_EQ(Menu().CurrentStyle(), GameStyle::Paced);
    EXPECT_EQ(Menu().LevelText->GetText(), "Seviye - 3");
    EXPECT_EQ(Menu().StyleText->GetText(), "Tempolu");
    EXPECT_EQ(Menu().PlayText->GetText(), "OYNA");
    EXPECT_EQ(AdCaption(), "20 Altın\nKazan");
}

// --- the rewarded-ad button ---

TEST_F(MainMenu, AFirstStartOffersTheAdAtOnce) {
    // The default date is 100 minutes before the real start, so measure on the real clock.
    MainScene::SetClock({});
    OpenMenu();
    EXPECT_EQ(Menu().RewardedAdFrequency(), 30);
    EXPECT_EQ(Menu().RewardedAdPrize(), 20);
    EXPECT_EQ(AdCaption(), "Earn\n20 Golds");
    EXPECT_TRUE(AdButton().Interactable);
    ASSERT_TRUE(Menu().WatchAdSequence());
    EXPECT_TRUE(Menu().WatchAdSequence()->IsPlaying());
}

TEST_F(MainMenu, RightAfterAnAdTheButtonCountsDownUntilTheNextOne) {
    preferences.SetString("LastWatchRewardedAdDate", "S:" + MainScene::FormatAdDate(AdTime));
    now = AdTime + 500ms;
    // The frequency is in minutes. It is set before the menu shows, so the cool-down of 60 already
    // holds at the menu's first check.
    OpenMenu([&] { SetProfile("$.consts.rewardedAdFrequency", 60); });
    // 59 minutes and 59.5 seconds are left, and the half second is cut.
    EXPECT_EQ(AdCaption(), "Next Ad in\n00:59:59");
    EXPECT_FALSE(AdButton().Interactable);
    EXPECT_FALSE(Menu().WatchAdSequence()->IsPlaying()) << "paused at start during the cool-down";

    // 58:01 of the 60 minutes have passed, so 1:59 are left.
    now = AdTime + 58min + 1s;
    Frame();
    EXPECT_EQ(AdCaption(), "Next Ad in\n00:01:59");
    // The boundary counts as ready: with exactly 60 minutes gone the offer is back, and the paused
    // icon moves again.
    now = AdTime + 60min;
    Frame();
    EXPECT_EQ(AdCaption(), "Earn\n20 Golds");
    EXPECT_TRUE(AdButton().Interactable);
    EXPECT_TRUE(Menu().WatchAdSequence()->IsPlaying());
}

TEST_F(MainMenu, AWatchedAdGrantsThePrizeAndStartsTheCoolDown) {
    OpenMenu([&] {
        SetProfile("$.user.gold", 5);
        SetOption("LastWatchRewardedAdDate", MainScene::FormatAdDate(AdTime - 2h));
    });
    ASSERT_TRUE(AdButton().Interactable);
    RunSeconds(1.5);  // the icon is in its first loop
    ASSERT_TRUE(Menu().WatchAdSequence()->IsPlaying());

    // The argument is the outcome of the ad: 1 pays the prize, while 0 pays nothing, as the next
    // test shows. The task is kept so that its end can be checked after the notice has gone.
    auto granted = Menu().HandleRewardedAdResult(1);
    // Half of the second for which the result stays. The gold and the date are already in place by
    // then: 5 and the prize of 20 make 25.
    RunSeconds(0.5);
    EXPECT_EQ(Service().UserGold(), 25);
    EXPECT_EQ(Menu().GoldsText->GetText(), "25");
    // The date comes from the menu's clock, not from the system's, so it equals AdTime exactly.
    EXPECT_EQ(application->GetUserOptionValue<std::string>("LastWatchRewardedAdDate"), "14-03-2026 10:05:09");
    EXPECT_EQ(AdCaption(), "Earned\n20 Golds") << "the result stays for a second";
    EXPECT_FALSE(AdButton().Interactable);
    ASSERT_EQ(analytics.AdEvents().size(), 1u);
    EXPECT_EQ(analytics.AdEvents()[0], (engine::AdEvent{engine::AdAction::RewardReceived, engine::AdType::RewardedVideo,
                                                        "Rewards", "earn_reward_ad"}));

    // The clock has to be moved by hand. The frames add up to 1.1 seconds, just past the notice,
    // and one second of the 30 minutes is gone, which leaves 29:59.
    now = AdTime + 1s;
    RunSeconds(0.6);
    EXPECT_TRUE(granted.IsCompleted());
    EXPECT_EQ(AdCaption(), "Next Ad in\n00:29:59");
    // The icon finishes its loop step, rewinds smoothly and rests at its start.
    RunSeconds(6);
    EXPECT_FALSE(Menu().WatchAdSequence()->IsPlaying());
    // The elapsed time has to be back at zero, so an icon merely paused halfway would fail here.
    EXPECT_EQ(Menu().WatchAdSequence()->Elapsed(), 0.0);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(MainMenu, ARefusedAdGrantsNothing) {
    OpenMenu([&] { SetOption("LastWatchRewardedAdDate", MainScene::FormatAdDate(AdTime - 2h)); });
    auto refused = Menu().HandleRewardedAdResult(0);
    Frame();
    EXPECT_EQ(AdCaption(), "Not Eligible\nfor Reward");
    RunSeconds(1.1);
    EXPECT_TRUE(refused.IsCompleted());
    // The offer returns instead of a countdown, so a refused ad does not start the cool-down.
    EXPECT_EQ(AdCaption(), "Earn\n20 Golds");
    EXPECT_EQ(Service().UserGold(), 0);
    EXPECT_TRUE(analytics.AdEvents().empty());
}

TEST_F(MainMenu, AnUnreadableDateLeavesTheButtonAlone) {
    // Storage refuses such a date as it loads, so it can only come from code.
    OpenMenu([&] { SetOption("LastWatchRewardedAdDate", "2026-03-14 10:05:09"); });
    // Both values are markers set by hand. The menu refreshes the button frame by frame, so any
    // refresh in the next half second would overwrite them.
    Menu().RewardedAdText->SetText("as it was");
    AdButton().SetInteractable(false);
    RunSeconds(0.5);
    EXPECT_EQ(AdCaption(), "as it was");
    EXPECT_FALSE(AdButton().Interactable);
    EXPECT_TRUE(Menu().WatchAdSequence()->IsPlaying()) << "not paused";
}

TEST_F(MainMenu, WithoutInternetTheAdButtonSaysSoAndGrantsNothing) {
    OpenMenu([&] { SetOption("LastWatchRewardedAdDate", MainScene::FormatAdDate(AdTime - 2h)); });
    // The connection goes only after the menu has opened, so it is the tap that has to notice.
    reachable = false;
    Tap("@OnWatchAdClick");
    EXPECT_EQ(AdCaption(), "No Internet");
    EXPECT_EQ(PopupName(), "none");
    ASSERT_EQ(analytics.AdEvents().size(), 1u);
    // The wish to show an ad is recorded even though no video could be played.
    EXPECT_EQ(analytics.AdEvents()[0], (engine::AdEvent{engine::AdAction::Show, engine::AdType::RewardedVideo,
                                                        "Rewards", "show_rewarded_ad"}));
    RunSeconds(0.8);
    EXPECT_EQ(AdCaption(), "No Internet") << "for a whole second";
    // 0.8 and 0.3 make 1.1 seconds, just past the second for which the notice stays.
    RunSeconds(0.3);
    EXPECT_EQ(AdCaption(), "Earn\n20 Golds");
    EXPECT_EQ(Service().UserGold(), 0);
    EXPECT_TRUE(application->unhandled.empty());
}

struct RewardedCase {
    // One row says how the scripted video ends, which caption follows and how much gold the player
    // then has, starting from none. The name becomes part of the test's name.
    const char* name;
    engine::ScriptedAdOutcome outcome;
    const char* caption;
    int gold;
};

class MainMenuRewarded : public MainMenu, public ::testing::WithParamInterface<RewardedCase> {};

TEST_P(MainMenuRewarded, TheButtonPlaysTheVideoAndPaysOnlyForOneWatchedToTheEnd) {
    const RewardedCase& c = GetParam();
    ads.Initialize("key", {engine::AdType::RewardedVideo}, false);
    // The outcome is fixed before the menu opens, so the tap below runs through the whole path,
    // from request to payment, without a real video.
    ads.Script(engine::AdType::RewardedVideo, c.outcome);
    OpenMenu([&] { SetOption("LastWatchRewardedAdDate", MainScene::FormatAdDate(AdTime - 2h)); });
    driver.Tap("@OnWatchAdClick");
    // The result caption is replaced after a second, so it is polled for and not looked up after a
    // fixed time. If it never comes, the failure prints the caption found instead.
    ASSERT_TRUE(RunUntil([&] { return AdCaption() == c.caption; }, 2)) << AdCaption();
    EXPECT_EQ(PopupName(), "none");
    // One tap makes one request; a failed load is not tried again on its own.
    EXPECT_EQ(ads.RequestCount(engine::AdType::RewardedVideo), 1);
    EXPECT_EQ(Service().UserGold(), c.gold);
    EXPECT_FALSE(application->AudioManager().Mute()) << "the sound is back";
    EXPECT_TRUE(application->unhandled.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, MainMenuRewarded,
    ::testing::Values(RewardedCase{"Watched", engine::ScriptedAdOutcome::WatchedToEnd, "Earned\n20 Golds", 20},
                      RewardedCase{"ClosedEarly", engine::ScriptedAdOutcome::ClosedEarly, "Not Eligible\nfor Reward", 0},
                      RewardedCase{"FailedToLoad", engine::ScriptedAdOutcome::FailsToLoad, "Not Eligible\nfor Reward", 0}),
    [](const ::testing::TestParamInfo<RewardedCase>& info) { return std::string(info.param.name); });

// --- tutorial ---

TEST_F(MainMenu, TheTutorialPanelShowsOnTheFirstVisitOnly) {
    preferences.SetString("ShowTutorial", "I:0");
    OpenMenu();
    // The texts are hidden while the panel shows, and passing `true` still finds them. The pointer
    // belongs to this visit, so the second visit below looks them up again.
    engine::DisplayObject* texts = Menu().Owner().FindInChildren("Texts", true);
    ASSERT_NE(texts, nullptr);
    EXPECT_TRUE(Menu().TutorialInfo->ActiveSelf());
    EXPECT_FALSE(texts->ActiveSelf());
    // The option changes as the panel appears, not when it is closed, so a player who quits with
    // the panel open will not see it again.
    EXPECT_EQ(application->GetUserOptionValue<int>("ShowTutorial"), -1);
    EXPECT_EQ(preferences.GetString("ShowTutorial"), "I:-1");
    // The veil takes the taps meant for the menu below.
    Tap("@OnShopClick");
    EXPECT_EQ(PopupName(), "none");

    Tap("@OnTutorialCloseClicked");
    EXPECT_FALSE(Menu().TutorialInfo->ActiveSelf());
    EXPECT_TRUE(texts->ActiveSelf());

    // Another visit.
    auto away = Manager().Go("TutorialScene");
    ASSERT_TRUE(WaitForScene("TutorialScene"));
    auto back = Manager().Go("MainScene");
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_FALSE(Menu().TutorialInfo->ActiveSelf());
    EXPECT_TRUE(Menu().Owner().FindInChildren("Texts", true)->ActiveSelf());
    // A direct call must not open the panel either, because the option already says it was seen.
    Menu().ShowTutorialInfo();
    EXPECT_FALSE(Menu().TutorialInfo->ActiveSelf()) << "shown once, ever";
}

// --- social badge ---

struct BadgeCase {
    // `friends` is the JSON of the profile's friend list and `unread` holds the ids of players
    // with unread chats. An entry with status T lights the badge alone, one with F only if its id
    // is among the unread ones, and B1 does not light it even then.
    const char* what;
    const char* friends;
    std::vector<std::int32_t> unread;
    bool lit;
};

class MainMenuBadge : public MainMenu, public testing::WithParamInterface<BadgeCase> {};

TEST_P(MainMenuBadge, TheBadgeLightsForARequestOrAFriendsUnreadChat) {
    const BadgeCase& c = GetParam();
    const auto unread = c.unread;
    // The coroutine reads `unread` out of the lambda object, so that object has to live for as
    // long as the task runs. The lambda holds its own copy of the list.
    MainScene::SetUnreadChatSource([unread]() -> base::Task<std::vector<std::int32_t>> { co_return unread; });
    OpenMenu([&] { SetProfile("$.friends", Json::parse(c.friends)); });
    // Gives the badge's task time to finish; the badge is not expected to be right in the first
    // frame.
    RunSeconds(0.2);
    EXPECT_EQ(Menu().SocialBadge->ActiveSelf(), c.lit);
    // An unlit badge has no animation at all, rather than a paused one.
    EXPECT_EQ(static_cast<bool>(Menu().BadgeSequence()), c.lit);
    if (c.lit) {
        // The animation has to repeat: it is still running after a second and a half.
        RunSeconds(1.5);
        EXPECT_TRUE(Menu().BadgeSequence()->IsPlaying());
    }
    EXPECT_TRUE(application->unhandled.empty());
}

INSTANTIATE_TEST_SUITE_P(
    FriendsAndChats, MainMenuBadge,
    testing::Values(BadgeCase{"NoFriends", "[]", {}, false},
                    BadgeCase{"ARequestAlone", R"([{"id": 11, "status": "T"}])", {}, true},
                    BadgeCase{"AFriendAlone", R"([{"id": 12, "status": "F"}])", {}, false},
                    BadgeCase{"AFriendWrote", R"([{"id": 12, "status": "F"}])", {12}, true},
                    BadgeCase{"ABlockedPlayerWrote", R"([{"id": 12, "status": "F"}, {"id": 13, "status": "B1"}])", {13}, false},
                    BadgeCase{"OddEntries", R"([{"status": "F"}, 7, {"id": "12", "status": "F"}])", {12}, false}),
    [](const testing::TestParamInfo<BadgeCase>& info) { return std::string(info.param.what); });

TEST_F(MainMenu, WithoutAChatStoreAFriendAloneLeavesTheBadgeOff) {
    // No chat source is set here, so the friend list alone decides, and a friend without a request
    // does not light the badge.
    OpenMenu([&] { SetProfile("$.friends", Json::parse(R"([{"id": 12, "status": "F"}])")); });
    RunSeconds(0.2);
    EXPECT_FALSE(Menu().SocialBadge->ActiveSelf());
}

// --- play and the ways out ---

TEST_F(MainMenu, PlayStartsASoloGameInTheOptionsStyleAndResumesAKeptOne) {
    OpenMenu([&] {
        SetOption("GameStyle", "Casual");
        SetProfile("$.user.life", 0);  // no lives do not stop a game
    });
    // Changed after the menu has opened: a style remembered from the opening would start a Casual
    // game.
    SetOption("GameStyle", "Veteran");  // read again on the tap
    Tap("@OnPlayClick");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    auto& play = Scene<PlayScene>();
    EXPECT_EQ(play.Arguments().GetValue<GameStyle>("Style"), GameStyle::Veteran);
    EXPECT_EQ(play.Arguments().GetValue<GameRival>("Rival"), GameRival::Solo);
    // The scene becomes active before its game exists, so the game is waited for separately.
    ASSERT_TRUE(RunUntil([&] { return play.CurrentGame() != nullptr; }));
    Game* game = play.CurrentGame();
    ASSERT_FALSE(Manager().History().empty());
    EXPECT_EQ(Manager().History().back().Name, "MainScene");

    // Going to the menu this way keeps the play scene alive, so `play` and `game` stay valid, and
    // comparing addresses below shows that the same game came back and not an equal one.
    play.OnMenuClicked();
    ASSERT_TRUE(WaitForScene("MainScene"));
    ASSERT_EQ(PlayScene::ActiveSceneInstance(), &play);
    Tap("@OnPlayClick");  // the style of the kept game: it comes back
    ASSERT_TRUE(WaitForScene("PlayScene"));
    EXPECT_EQ(&Scene<PlayScene>(), &play);
    EXPECT_EQ(play.CurrentGame(), game);

    // Another style ends the kept game and starts one of its own (see PlayResumeTests.cpp).
    const std::string keptId = game->Id;
    play.OnMenuClicked();
    ASSERT_TRUE(WaitForScene("MainScene"));
    SetOption("GameStyle", "Pro");
    Tap("@OnPlayClick");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    // The scene is fetched again here, since `play` refers to the one that held the ended game.
    ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().CurrentGame() != nullptr; }));
    EXPECT_EQ(Scene<PlayScene>().CurrentGame()->Style, GameStyle::Pro);
    EXPECT_NE(Scene<PlayScene>().CurrentGame()->Id, keptId);
    EXPECT_TRUE(application->unhandled.empty());
}

// --- a game that cannot start ---

// The program's resource folder but for word list `resource`, which holds `text`, while it lives.
class ResourceOverlay {
public:
    // Builds a folder of links to the real resources, with Dictionary as a real folder so that one
    // of its entries can differ. `at` has to be fresh, as creating a link over an existing name
    // throws.
    ResourceOverlay(const std::filesystem::path& at, const std::string& resource, const std::string& text)
        : _previous(engine::Resources::Root()) {
        namespace fs = std::filesystem;
        fs::create_directories(at / "Dictionary");
        for (const auto& entry : fs::directory_iterator(_previous))
            if (entry.path().filename() != "Dictionary") fs::create_symlink(entry.path(), at / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(_previous / "Dictionary"))
            if (entry.path().stem() != resource)
                fs::create_symlink(entry.path(), at / "Dictionary" / entry.path().filename());
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the new root is used.
        std::ofstream(at / "Dictionary" / (resource + ".txt"), std::ios::binary) << text;
        engine::Resources::SetRoot(at);
    }
    // The root is shared by the whole process, so it has to go back even if the test ends early.
    // The folder itself is left where it is.
    ~ResourceOverlay() { engine::Resources::SetRoot(_previous); }

private:
    std::filesystem::path _previous;
};

// The reasons for a refused start: the profile cannot be written, no word of the list fits the
// board, or the chosen dictionary does not exist.
enum class PlayProblem { SaveFails, NoWordFits, UnknownDictionary };

struct RefusedPlayCase {
    const char* name;
    PlayProblem problem;
    std::string language;
    std::string message;
};

// GoogleTest finds this function by the type's namespace and then prints a case by its name in
// place of its raw bytes.
void PrintTo(const RefusedPlayCase& c, std::ostream* out) { *out << c.name; }

class RefusedPlay : public MainMenu, public ::testing::WithParamInterface<RefusedPlayCase> {};

// Play that cannot start leaves the player on the menu, as it was, with the reason in a popup:
// no blank play screen, nothing recorded, no gold or level.
TEST_P(RefusedPlay, ThePlayerStaysOnTheMenuAsItWasAndIsToldWhy) {
    const RefusedPlayCase& c = GetParam();
    // Optional, so that only the word list case swaps the resources, and so that the swap can be
    // undone halfway through the test.
    std::optional<ResourceOverlay> overlay;
    if (c.problem == PlayProblem::NoWordFits)
        overlay.emplace(folder / "resources", "English", "ABC\nWAYTOOLONGFORTHEBOARD\n\n");
    profileFolder = folder / "data";
    // The profile file's place is taken by a folder: the profile loads as the default, no save succeeds.
    if (c.problem == PlayProblem::SaveFails) std::filesystem::create_directories(*profileFolder / "Profile.json" / "blocked");
    OpenMenu([&] {
        SetOption("GameStyle", "Paced");
        SetOption("Language", c.language);
        // 42 names no dictionary. The other cases keep 1, so that their own problem is the one
        // that stops the start.
        application->SetUserOptionValue("Dictionary", c.problem == PlayProblem::UnknownDictionary ? 42 : 1);
    });
    // These are copies taken before the tap, so the later checks compare with the state as it was
    // and not with the live profile.
    const Json before = Service().Profile();
    const std::string gold = Menu().GoldsText->GetText();
    const std::string level = Menu().LevelText->GetText();
    const std::size_t remembered = Manager().History().size();

    Tap("@OnPlayClick");
    // Waiting for input as well matters for the tap on OK further down, which needs it enabled.
    ASSERT_TRUE(RunUntil([&] { return PopupName() == "InfoPopupScene" && Manager().IsInputEnabled(); }));
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_EQ(PopupMessage(), c.message);
    EXPECT_EQ(Service().Profile(), before);
    // An equal profile is not enough: the start must not leave a transaction behind either.
    EXPECT_EQ(Service().LocalProfile().Transactions().Size(), 0u);
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
    EXPECT_EQ(Manager().History().size(), remembered) << "the way back is as it was";
    EXPECT_TRUE(analytics.ProgressionEvents().empty()) << "a game that never started is not reported as started";
    // The text after `<<` is evaluated only if the check fails, and then the list has a first
    // entry, so front() is valid.
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();

    Tap("@OnOkClick");
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_EQ(PopupName(), "none");
    EXPECT_EQ(Menu().GoldsText->GetText(), gold);
    EXPECT_EQ(Menu().LevelText->GetText(), level);

    // Once the problem has gone, play starts as usual.
    if (c.problem == PlayProblem::SaveFails) std::filesystem::remove_all(*profileFolder / "Profile.json");
    // Destroys the overlay, which puts the real resources back. In the other cases it is empty and
    // nothing happens.
    overlay.reset();
    application->SetUserOptionValue("Dictionary", 1);
    Tap("@OnPlayClick");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().IsStarted() && Scene<PlayScene>().CurrentGame(); }));
    // Play was tapped twice, yet there is one transaction and one start event, so the refused
    // attempt left no trace that shows up later.
    EXPECT_EQ(Service().LocalProfile().Transactions().Size(), 1u);
    ASSERT_EQ(analytics.ProgressionEvents().size(), 1u);
    EXPECT_EQ(analytics.ProgressionEvents()[0].Status, engine::ProgressionStatus::Start);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, RefusedPlay,
    ::testing::Values(
        RefusedPlayCase{"SaveFails", PlayProblem::SaveFails, "en", "Your progress could not be saved,\nso nothing was changed."},
        RefusedPlayCase{"SaveFailsInTurkish", PlayProblem::SaveFails, "tr", "İlerlemeniz kaydedilemedi,\nbu yüzden hiçbir şey değişmedi."},
        RefusedPlayCase{"NoWordFits", PlayProblem::NoWordFits, "en",
                        "No word of this dictionary fits the board.\nChoose another dictionary in the settings."},
        RefusedPlayCase{"NoWordFitsInTurkish", PlayProblem::NoWordFits, "tr",
                        "Bu sözlüğün hiçbir kelimesi tahtaya sığmıyor.\nAyarlardan başka bir sözlük seçin."},
        RefusedPlayCase{"UnknownDictionary", PlayProblem::UnknownDictionary, "en", "The game could not start."}),
    [](const auto& info) { return std::string(info.param.name); });

struct WayOutCase {
    // The handler is the name the menu gives to the button's click, tapped with an `@` in front;
    // `scene` is where it should lead.
    const char* handler;
    const char* scene;
};

TEST_F(MainMenu, EveryButtonLeadsToItsSceneOrSaysComingSoon) {
    Open("MainScene");
    for (const WayOutCase c : {WayOutCase{"OnProfileClick", "ProfileScene"}, WayOutCase{"OnSettingsClick", "SettingsScene"},
                               WayOutCase{"OnPVPClick", "StyleScene"}, WayOutCase{"OnSocialClick", "SocialScene"},
                               WayOutCase{"OnShopClick", "ShopScene"}, WayOutCase{"OnHowToClick", "TutorialScene"}}) {
        SCOPED_TRACE(c.handler);
        Tap(std::string("@") + c.handler);
        // The scene manager decides what is expected: a button whose scene is not registered has
        // to open the popup while the menu stays active. Once such a scene is registered, the same
        // row checks the visit instead.
        if (Manager().HasScene(c.scene)) {
            ASSERT_TRUE(WaitForScene(c.scene));
            // Back takes the menu's entry off the history again, so each round starts from an
            // empty one and finds exactly one entry here.
            ASSERT_EQ(Manager().History().size(), 1u);
            EXPECT_EQ(Manager().History().back().Name, "MainScene");
            auto back = Manager().Back();
            ASSERT_TRUE(WaitForScene("MainScene"));
        } else {
            ASSERT_TRUE(WaitForScene("InfoPopupScene"));
            // The popup is a scene of its own to WaitForScene, but it does not replace the active
            // scene, as the next check shows.
            EXPECT_EQ(PopupMessage(), "Coming soon");
            EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
            Manager().ClosePopup(0);
            ASSERT_TRUE(WaitForScene("MainScene"));
        }
    }
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(MainMenu, LeavingTheMenuKillsItsAnimations) {
    preferences.SetString("ShowTutorial", "I:0");
    // A friend request lights the badge; without it there would be no badge animation and the list
    // below would hold a null pointer.
    OpenMenu([&] { SetProfile("$.friends", Json::parse(R"([{"id": 11, "status": "T"}])")); });
    RunSeconds(0.2);
    // These shared pointers keep the tweens alive after their scene has gone, so they can still be
    // asked whether they run.
    const std::vector<std::shared_ptr<engine::Tween>> running = {Menu().WatchAdSequence(), Menu().HeartShake(),
                                                                  Menu().GoldGlow(), Menu().BadgeSequence()};
    for (const auto& tween : running) {
        ASSERT_TRUE(tween);
        EXPECT_TRUE(tween->IsActive());
    }
    // A weak handle that expires with the scene. It shows that the menu was really destroyed, and
    // not just hidden, when the tweens are checked.
    const auto life = Menu().Liveness();
    auto away = Manager().Go("TutorialScene");
    ASSERT_TRUE(WaitForScene("TutorialScene"));
    RunSeconds(0.1);
    EXPECT_TRUE(life.expired());
    for (const auto& tween : running) EXPECT_FALSE(tween->IsActive());
}

}  // namespace
