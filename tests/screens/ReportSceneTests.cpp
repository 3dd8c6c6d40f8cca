// The report screen headless, reached from a real play screen so that its way back is the real one,
// and the interstitial's five-minute spacing on a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/EnumNames.h"
#include "base/Task.h"
#include "engine/Button.h"
#include "frame/TavrinAudioManager.h"
#include "game/GameEnums.h"
#include "screens/InterstitialAdPopupScene.h"
#include "screens/ReportScene.h"
#include "support/ScreenFixture.h"

namespace {

using namespace std::chrono_literals;

// Opens the report over a play screen, then checks its texts, sounds and button locks and where
// its buttons lead. Show builds the typed arguments a finished game would pass and returns while
// the buttons are still locked; Unlock then runs frames until the screen has started, and the
// tests tap and read the scene manager's current entry. The interstitial's clock is static state
// shared by the whole process, so each fixture puts in its own and takes it out again. Further
// down, other fixtures test that spacing without a screen and open the report directly from text
// arguments.
class ReportScreen : public ScreenFixture {
protected:
    // Setting a clock also forgets the earlier first use, so the spacing starts afresh for each
    // test whatever ran before it.
    ReportScreen() {
        InterstitialAdPopupScene::SetClock([this] { return now; });
    }
    // The clock's lambda reads `now` through `this`, so it must be gone before the fixture is.
    ~ReportScreen() override { InterstitialAdPopupScene::SetClock({}); }

    // A report of a game of `style` against `rival`, opened from a play screen of that game.
    void Show(GameStyle style, GameRival rival, bool won, std::int64_t rivalUserId = 0,
              const std::function<void()>& beforeReport = {}) {
        // User matches are played on the match screen, which comes later: a solo game stands in for it.
        const bool userMatch = rival == GameRival::Friends || rival == GameRival::Anyone;
        // These are text arguments, as on a command line. For a user match only the play screen
        // gets Practice and Solo; the report's own arguments below keep the real style and rival.
        Open("PlayScene", {"Style=" + std::string(base::EnumToString(userMatch ? GameStyle::Practice : style)),
                           "Rival=" + std::string(base::EnumToString(userMatch ? GameRival::Solo : rival))});
        // Runs at this point because it needs the application and the loaded templates, which
        // exist once the play screen is open, and must take effect before the report starts and
        // decides about the advertisement.
        if (beforeReport) beforeReport();
        TavrinSceneArguments arguments;
        arguments.Set("Sprite", std::string(won ? "Report/Welldone" : "Report/Fail"));
        arguments.Set("IsWon", won);
        if (won) arguments.Set("Stats", std::string("+50"));
        arguments.Set("Style", style);
        arguments.Set("Rival", rival);
        arguments.Set("RivalUserId", rivalUserId);
        TavrinSceneManager& manager = Manager();
        TavrinAsync::Run([&manager, arguments]() { return manager.Go("ReportScene", arguments, true); });
        // A scene can be active while input is still off, and a tap would then prove nothing about
        // the report's own lock, so both are waited for. ASSERT_ macros return from the enclosing
        // function, which is why these helpers are void.
        ASSERT_TRUE(RunUntil([&] { return Manager().ActiveSceneName() == "ReportScene" && Manager().IsInputEnabled(); }));
        // The scene's first frame: its start step has run, its lock has not ended.
        Frame();
        Frame();
    }
    ReportScene& Screen() { return Scene<ReportScene>(); }
    // Past the one-second lock, with the per-frame step running.
    void Unlock() {
        ASSERT_TRUE(RunUntil([&] { return Screen().IsStarted(); }, 3));
    }
    // Makes a loaded scene of `model`'s template available as `name` too (a screen not built yet).
    void AddStandIn(const std::string& model, const std::string& name) {
        engine::DisplayObject* templates = stage.Root().FindInChildren("Scenes", true);
        ASSERT_NE(templates, nullptr);
        engine::DisplayObject* original = templates->FindInChildren(model, true);
        ASSERT_NE(original, nullptr);
        // The copy keeps the model's component and layout, so it behaves as the model does under
        // another name.
        engine::DisplayObject& copy = original->Instantiate(*templates);
        copy.SetName(name);
        // The object's name and the scene's name are separate; the advertisement test recognises
        // its popup by SceneName(), so both are changed.
        if (auto* scene = copy.GetComponentInChildren<TavrinScene>(true)) scene->SetSceneName(name);
    }
    // Looks through the clips playing at the moment of the call. The same clip on another channel
    // or with another priority does not count as an effect.
    bool PlayedEffect(const std::string& clip) {
        for (const auto& playing : application->AudioManager().PlayingClips())
            if (playing.ClipName == clip && playing.ChannelId == 1 && playing.Priority == 0) return true;
        return false;
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    void ExpectNoFailures() { EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front(); }

    // Moves only when a test adds to it: frames run by RunSeconds do not bring an advertisement
    // any nearer.
    std::chrono::steady_clock::time_point now{};
};

TEST_F(ReportScreen, AWonSoloGameShowsItsGoldAndNextStartsTheSameStyleAgain) {
    Show(GameStyle::Paced, GameRival::Solo, true);
    EXPECT_EQ(TextOf("ReportScene.ResultText"), "WELLDONE!");
    EXPECT_EQ(TextOf("ReportScene.NextText"), "NEXT");
    EXPECT_EQ(TextOf("ReportScene.StatsText"), "+50 Golds");
    EXPECT_TRUE(driver.IsActive("ReportScene.StatsText"));
    EXPECT_EQ(TextOf("ReportScene.MenuText"), "MENU");
    EXPECT_EQ(Screen().MainImage->Sprite, "Report/Welldone");
    // No time has passed on the test's clock, so no interstitial comes first and the sound has
    // begun by the time Show returns.
    EXPECT_TRUE(PlayedEffect("Welldone"));

    Unlock();
    Tap("ReportScene.NextText");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    const auto& arguments = *Manager().CurrentEntry().Arguments;
    EXPECT_EQ(arguments.GetValue<GameStyle>("Style"), GameStyle::Paced);
    EXPECT_EQ(arguments.GetValue<GameRival>("Rival"), GameRival::Solo);
    ExpectNoFailures();
}

TEST_F(ReportScreen, TheButtonsAreLockedForTheFirstSecond) {
    Show(GameStyle::Casual, GameRival::Solo, true);
    ASSERT_NE(Screen().NextButton(), nullptr);
    ASSERT_NE(Screen().MenuButton(), nullptr);
    EXPECT_FALSE(Screen().NextButton()->Interactable);
    EXPECT_FALSE(Screen().MenuButton()->Interactable);
    // Taps made during the lock must be dropped, not kept for later: half a second on, the report
    // is still the active scene.
    Tap("ReportScene.MenuText");
    Tap("ReportScene.NextText");
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "ReportScene");
    EXPECT_FALSE(Screen().NextButton()->Interactable);

    // 0.5 s and 0.6 s make 1.1 s, just past the one-second lock.
    RunSeconds(0.6);
    EXPECT_TRUE(Screen().NextButton()->Interactable);
    EXPECT_TRUE(Screen().MenuButton()->Interactable);
    Tap("ReportScene.MenuText");
    ASSERT_TRUE(WaitForScene("MainScene"));
    ExpectNoFailures();
}

// One finished game and what its report should show: `stats` says whether the gold line is
// visible, `sound` names the clip played.
struct AgainCase {
    GameStyle style;
    GameRival rival;
    bool won;
    const char* result;
    bool stats;
    const char* sound;
};

// The fixture is already a test class, so the parameter comes in through WithParamInterface rather
// than TestWithParam.
class ReportAgain : public ReportScreen, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(ReportAgain, LostGamesAndMatchesOfferTheSameGameAgain) {
    const AgainCase& c = GetParam();
    Show(c.style, c.rival, c.won);
    EXPECT_EQ(TextOf("ReportScene.ResultText"), c.result);
    EXPECT_EQ(TextOf("ReportScene.NextText"), "AGAIN");
    EXPECT_EQ(driver.IsActive("ReportScene.StatsText"), c.stats);
    EXPECT_EQ(Screen().MainImage->Sprite, c.won ? "Report/Welldone" : "Report/Fail");
    EXPECT_TRUE(PlayedEffect(c.sound));
    // The label alone would not show which handler a click runs, so the binding is checked as
    // well.
    EXPECT_TRUE(Screen().NextButton()->OnClick.IsBoundTo("OnAgainClicked"));

    // Solo and word-bot games start again from the play screen's own arguments.
    Unlock();
    Tap("@OnAgainClicked");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    EXPECT_EQ(Manager().CurrentEntry().Arguments->GetValue<GameStyle>("Style"), c.style);
    EXPECT_EQ(Manager().CurrentEntry().Arguments->GetValue<GameRival>("Rival"), c.rival);
    ExpectNoFailures();
}

// The middle case is a win that still offers AGAIN, unlike a won solo game, which offers NEXT. The
// gold line follows `won`, because Show passes Stats only for a win.
INSTANTIATE_TEST_SUITE_P(ReportResults, ReportAgain,
                         ::testing::Values(AgainCase{GameStyle::Veteran, GameRival::Solo, false, "TRY AGAIN", false, "Fail"},
                                           AgainCase{GameStyle::Match, GameRival::WordBot, true, "WELLDONE!", true, "Welldone"},
                                           AgainCase{GameStyle::Match, GameRival::WordBot, false, "TRY AGAIN", false, "Fail"}));

// The play screen underneath is a solo Practice game, so the id 4242 can reach the match screen
// only through the report's RivalUserId.
TEST_F(ReportScreen, AgainAfterAUserMatchChallengesTheSameRival) {
    Show(GameStyle::Match, GameRival::Friends, false, 4242);
    Unlock();
    // The rival is challenged by id, and the report is remembered.
    Tap("@OnAgainClicked");
    ASSERT_TRUE(WaitForScene("MatchScene"));
    EXPECT_EQ(Manager().CurrentEntry().Arguments->GetValue<std::int64_t>("UserId"), 4242);
    // An ASSERT, because back() on an empty history is undefined.
    ASSERT_FALSE(Manager().History().empty());
    EXPECT_EQ(Manager().History().back().Name, "ReportScene");
    ExpectNoFailures();
}

TEST_F(ReportScreen, TheMenuWaitsWhileAPopupIsOpen) {
    Show(GameStyle::Pro, GameRival::Solo, false);
    Unlock();
    TavrinSceneManager& manager = Manager();
    TavrinAsync::Run([&manager]() -> base::Task<> {
        TavrinSceneArguments message{{"Message", std::string("Hello")}};
        co_await manager.Popup("InfoPopupScene", message);
    });
    ASSERT_TRUE(WaitForScene("InfoPopupScene"));
    // Both buttons are switched off by hand so that the refused menu click can be seen switching
    // them on again.
    Screen().NextButton()->SetInteractable(false);
    Screen().MenuButton()->SetInteractable(false);
    // Called directly, since the button has just been made uninteractable.
    Screen().OnMenuClicked();
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "ReportScene");
    EXPECT_TRUE(Screen().NextButton()->Interactable);
    EXPECT_TRUE(Screen().MenuButton()->Interactable);

    // The click was used up: closing the popup does not go to the menu by itself.
    Tap("@OnOkClick");
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "ReportScene");
    Tap("@OnMenuClicked");
    ASSERT_TRUE(WaitForScene("MainScene"));
    ExpectNoFailures();
}

// `name` becomes part of the test's name, so it must be unique and made of letters and digits.
struct AdCase {
    const char* name;
    bool adsOn;
    bool popupLoaded;
    std::chrono::seconds sinceFirstUse;
    bool shown;
};

class ReportAd : public ReportScreen, public ::testing::WithParamInterface<AdCase> {};

TEST_P(ReportAd, TheInterstitialOpensFirstOnlyWhenAdsAreOnAndItIsTime) {
    const AdCase& c = GetParam();
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());  // the spacing starts at the first use
    // Has to come after the first use above, which fixes the start, and before Show, during which
    // the report asks whether it is time.
    now += c.sinceFirstUse;
    Show(GameStyle::Casual, GameRival::Solo, true, 0, [&] {
        application->SetUserOptionValue("WantsToShowAds", c.adsOn);
        if (c.popupLoaded) AddStandIn("InfoPopupScene", "InterstitialAdPopupScene");
    });
    RunSeconds(0.2);
    // There may be no popup, so the pointer is tested before its name is read.
    const bool shown = Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == "InterstitialAdPopupScene";
    EXPECT_EQ(shown, c.shown);
    if (shown) {
        // The sound and the lock wait for the advertisement.
        EXPECT_FALSE(PlayedEffect("Welldone"));
        // Longer than the one-second lock: a button still locked now shows that the lock has not
        // begun to count while the popup is open.
        RunSeconds(1.5);
        EXPECT_FALSE(Screen().NextButton()->Interactable);
        Manager().ClosePopup(0);
        RunSeconds(0.1);
        EXPECT_TRUE(PlayedEffect("Welldone"));
    }
    Unlock();
    EXPECT_TRUE(Screen().NextButton()->Interactable);
    ExpectNoFailures();
}

// 300 s is exactly five minutes and still too soon; 301 s is enough. AdsOff also uses 301 s, so
// the option alone holds the advertisement back.
INSTANTIATE_TEST_SUITE_P(ReportInterstitial, ReportAd,
                         ::testing::Values(AdCase{"AdsOff", false, true, 301s, false},
                                           AdCase{"TooSoon", true, true, 300s, false},
                                           AdCase{"TimeForOne", true, true, 301s, true}),
                         [](const ::testing::TestParamInfo<AdCase>& info) { return std::string(info.param.name); });

// Tests the static spacing functions alone, with no application or screen.
class InterstitialAdSpacing : public ::testing::Test {
protected:
    InterstitialAdSpacing() { InterstitialAdPopupScene::SetClock([this] { return now; }); }
    ~InterstitialAdSpacing() override { InterstitialAdPopupScene::SetClock({}); }
    // Starts far from zero on purpose: a spacing counted from the clock's zero, not from the first
    // use, would allow an advertisement at once and fail the first check.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + 1000h;
};

TEST_F(InterstitialAdSpacing, NoInterstitialInTheFirstFiveMinutesOfAProcessNorWithinFiveMinutesOfTheLast) {
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
    now += 5min;
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());  // more than five minutes, not five
    now += 1s;
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());  // asking does not count as showing

    // Shown at 5:01 after the start, so the count begins again there: 4:59 later is too soon, and
    // 2 s more makes 5:01, which is enough.
    InterstitialAdPopupScene::MarkShown();
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
    now += 4min + 59s;
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
    now += 2s;
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());
}

TEST_F(InterstitialAdSpacing, TheFirstUseStartsTheSpacingWhateverItIs) {
    // Marking first, asking later: both count from the same start.
    InterstitialAdPopupScene::MarkShown();
    now += 5min + 1s;
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());
    // A new process forgets the last show and starts again.
    InterstitialAdPopupScene::SetClock([this] { return now; });
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
}

}  // namespace

// --- why the game ended, its words and scores ---

class ReportContents : public ScreenFixture {
protected:
    // Opens the report straight from the command line's arguments, in `language`.
    void OpenReport(std::vector<std::string> arguments, const std::string& language = "en") {
        // Set before Open so that the report's texts are written in this language.
        preferences.SetString("Language", "S:" + language);
        Open("ReportScene", arguments);
    }
    // Takes the report and its application away, for another OpenReport.
    void Close() {
        // The stage is cleared and a few frames run while the application still exists, and only
        // then is it destroyed. The localizer is static, so without the reset its language could
        // carry over into the next OpenReport.
        ClearStage();
        RunSeconds(0.1);
        application.reset();
        TavrinLocalizer::Reset();
    }
    ReportScene& Screen() { return Scene<ReportScene>(); }
    // A missing text counts as not shown, and so does one whose parent is inactive.
    bool Shown(engine::Text* text) { return text && text->Owner().ActiveInHierarchy(); }
};

// An empty `rival` means that no RivalName is passed.
struct ReasonCase {
    const char* reason;
    const char* rival;
    const char* english;
    const char* turkish;
};

class ReportReasons : public ReportContents, public ::testing::WithParamInterface<ReasonCase> {};

TEST_P(ReportReasons, TheReportSaysWhyTheGameEnded) {
    const ReasonCase& c = GetParam();
    for (const auto& [language, expected] : {std::pair{"en", c.english}, std::pair{"tr", c.turkish}}) {
        SCOPED_TRACE(language);
        std::vector<std::string> arguments{"Style=Match", "Rival=WordBot", "IsWon=false", std::string("Reason=") + c.reason};
        // Tests the first character, which is the terminating zero for "".
        if (*c.rival) arguments.push_back(std::string("RivalName=") + c.rival);
        OpenReport(arguments, language);
        ASSERT_NE(Screen().ReasonText, nullptr);
        EXPECT_TRUE(Shown(Screen().ReasonText));
        EXPECT_EQ(Screen().ReasonText->GetText(), expected);
        // Must run before Close, while the localizer still has this language. The "x" stands where
        // no rival is given; those lines do not use the name, so it must not appear in the text.
        EXPECT_EQ(Screen().ReasonText->GetText(),
                  ReportScene::ReasonLine(base::EnumFromString<GameEndReason>(c.reason).value(), *c.rival ? c.rival : "x"))
            << "the line for the same reason and rival";
        Close();
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndReasons, ReportReasons,
    ::testing::Values(ReasonCase{"AllWordsFound", "", "You found every word!", "Bütün kelimeleri buldun!"},
                      ReasonCase{"TimeUp", "", "Time is up.", "Süre doldu."},
                      ReasonCase{"OutOfTries", "", "You ran out of tries.", "Deneme hakkın bitti."},
                      ReasonCase{"RivalWon", "WordBot", "WordBot found every word first.",
                                 "WordBot bütün kelimeleri senden önce buldu."},
                      ReasonCase{"RivalOutOfTries", "WordBot", "WordBot ran out of tries.",
                                 "WordBot deneme hakkını bitirdi."},
                      ReasonCase{"Quit", "", "You quit the game.", "Oyundan çıktın."}),
    [](const auto& info) { return std::string(info.param.reason); });

TEST_F(ReportContents, TheBoardsWordsAreListedWithTheCaughtOnesMarked) {
    // WordsFound is a count from the front of Words: with 2 of three, KEDI and ELMA are marked and
    // ARMUT stays grey.
    OpenReport({"Style=Casual", "Rival=Solo", "IsWon=false", "Reason=Quit", "Words=KEDI,ELMA,ARMUT", "WordsFound=2"});
    ASSERT_NE(Screen().WordsText, nullptr);
    EXPECT_TRUE(Shown(Screen().WordsText));
    EXPECT_EQ(Screen().WordsTitleText->GetText(), "Words of the board");
    EXPECT_EQ(Screen().WordsText->GetText(),
              "<color=#2BB673><b>\u2713KEDI</b></color>   <color=#2BB673><b>\u2713ELMA</b></color>   "
              "<color=#8A94AB>ARMUT</color>");
    EXPECT_FALSE(Shown(Screen().ScoreText)) << "a solo game has no score line";
    EXPECT_FALSE(Shown(Screen().LevelText));
}

TEST(ReportWordList, MarksTheFirstFoundWordsAndKeepsTagsOut) {
    EXPECT_EQ(ReportScene::WordList({}, 3), "");
    EXPECT_EQ(ReportScene::WordList({"A"}, 0), "<color=#8A94AB>A</color>");
    // A count beyond the list, here 5 for two words, marks every word and goes no further.
    EXPECT_EQ(ReportScene::WordList({"A", "B"}, 5),
              "<color=#2BB673><b>\u2713A</b></color>   <color=#2BB673><b>\u2713B</b></color>");
    // Empty pieces between or after commas are dropped.
    EXPECT_EQ(ReportScene::SplitWords("KEDİ,,ÇİÇEK,"), (std::vector<std::string>{"KEDİ", "ÇİÇEK"}));
    // Angle brackets and spaces are removed from each word, so "<b>X</b>" becomes "bX/b" and
    // cannot act as a tag in the rich text that WordList builds.
    EXPECT_EQ(ReportScene::SplitWords("<b>X</b>,Y Z"), (std::vector<std::string>{"bX/b", "YZ"}));
    EXPECT_TRUE(ReportScene::SplitWords("").empty());
}

TEST_F(ReportContents, AMatchShowsBothScoresAndALevelReachedIsAnnounced) {
    OpenReport({"Style=Match", "Rival=WordBot", "IsWon=true", "Reason=TimeUp", "PlayerScore=6", "RivalScore=4",
                "RivalName=WordBot", "Words=AB,CD", "WordsFound=1"});
    EXPECT_TRUE(Shown(Screen().ScoreText));
    EXPECT_EQ(Screen().ScoreText->GetText(), "You 6 – 4 WordBot");
    EXPECT_FALSE(Shown(Screen().LevelText));
    // The second report needs an application of its own, in another language.
    Close();

    OpenReport({"Style=Paced", "Rival=Solo", "IsWon=true", "Stats=+50", "Reason=AllWordsFound", "LevelReached=4"}, "tr");
    EXPECT_TRUE(Shown(Screen().LevelText));
    EXPECT_EQ(Screen().LevelText->GetText(), "Yeni seviyen: 4!");
    EXPECT_FALSE(Shown(Screen().ScoreText));
    engine::DisplayObject* words = Screen().Owner().FindInChildren("Words", true);
    ASSERT_NE(words, nullptr);
    // ActiveSelf shows that the word list's own object is switched off, not merely hidden by a
    // parent.
    EXPECT_FALSE(words->ActiveSelf()) << "no words given, no word list";
}

// Arguments of the wrong kind leave their line out rather than stopping the report.
TEST_F(ReportContents, BadArgumentsLeaveTheirLinesOut) {
    // "Sideways" is no known reason and falls back to Quit; "many" is no number and counts as none
    // found, so AB is listed unmarked.
    OpenReport({"Style=Paced", "Rival=Solo", "IsWon=false", "Reason=Sideways", "WordsFound=many", "PlayerScore=x",
                "Words=AB"});
    EXPECT_TRUE(Shown(Screen().ReasonText)) << "an unreadable reason reads as quitting";
    EXPECT_EQ(Screen().ReasonText->GetText(), "You quit the game.");
    EXPECT_EQ(Screen().WordsText->GetText(), "<color=#8A94AB>AB</color>");
    EXPECT_FALSE(Shown(Screen().ScoreText));
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}
