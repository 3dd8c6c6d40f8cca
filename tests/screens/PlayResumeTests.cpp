// The play screen kept in memory while its game runs: the menus bring it back only for a game of
// the same style and rival; any other kept game is ended and a new one starts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/EnumNames.h"
#include "game/GameEnums.h"
#include "screens/MainScene.h"
#include "screens/PlayScene.h"
#include "support/ScreenFixture.h"

namespace {

struct Kind {
    GameStyle Style;
    GameRival Rival;
};

std::string Name(Kind kind) {
    return std::string(base::EnumToString(kind.Style)) + std::string(base::EnumToString(kind.Rival));
}

struct ResumeCase {
    Kind First, Second;
    bool Resumed;
};

class PlayResume : public ScreenFixture, public ::testing::WithParamInterface<ResumeCase> {
protected:
    // The menu without its first-visit panel over it.
    PlayResume() { preferences.SetString("ShowTutorial", "I:-1"); }
    // Starts a game of `kind` the way a player does: PLAY for a solo game in the style option's
    // style, the style screen's bot button for the word-bot match.
    void StartFromMenu(Kind kind) {
        ASSERT_TRUE(WaitForScene("MainScene"));
        if (kind.Rival == GameRival::Solo) {
            application->SetUserOptionValue<std::string>("GameStyle", std::string(base::EnumToString(kind.Style)));
            Tap("@OnPlayClick");
        } else {
            ASSERT_EQ(kind.Style, GameStyle::Match);
            Tap("@OnPVPClick");
            ASSERT_TRUE(WaitForScene("StyleScene"));
            Tap("@OnBotGameClick");
        }
        ASSERT_TRUE(WaitForScene("PlayScene"));
        ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().IsStarted() && Scene<PlayScene>().CurrentGame(); }));
    }
    // Back to the menu with the back key; the play screen stays in memory with its game.
    void LeaveForMenu() {
        driver.Press(platform::Key::Escape);
        ASSERT_TRUE(WaitForScene("MainScene"));
        ASSERT_NE(Manager().KeptScene("PlayScene"), nullptr);
    }
};

TEST_P(PlayResume, TheKeptGameComesBackOnlyForItsOwnStyleAndRival) {
    const ResumeCase& c = GetParam();
    Open();
    StartFromMenu(c.First);
    PlayScene* first = &Scene<PlayScene>();
    const std::string firstId = first->CurrentGame()->Id;
    const std::weak_ptr<char> firstLife = first->Liveness();
    LeaveForMenu();

    StartFromMenu(c.Second);
    PlayScene& shown = Scene<PlayScene>();
    const Game& game = *shown.CurrentGame();
    EXPECT_EQ(game.Style, c.Second.Style);
    EXPECT_EQ(game.Rival, c.Second.Rival);
    if (c.Resumed) {
        EXPECT_EQ(&shown, first);
        EXPECT_EQ(game.Id, firstId);
    } else {
        EXPECT_NE(game.Id, firstId);
        RunSeconds(0.1);
        EXPECT_TRUE(firstLife.expired()) << "the kept screen of the other game is still there";
    }
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), &shown);
    // The names on the board are the shown game's: the word bot is named only in its match.
    RunSeconds(0.1);
    const bool botNamed = shown.RightPlayerName && shown.RightPlayerName->GetText() == TavrinLocalizer::Localize("WordBot");
    EXPECT_EQ(botNamed, c.Second.Rival == GameRival::WordBot);
    EXPECT_EQ(Manager().KeptScene("PlayScene"), nullptr) << "a second play screen is kept";
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

constexpr Kind PacedSolo{GameStyle::Paced, GameRival::Solo};
constexpr Kind CasualSolo{GameStyle::Casual, GameRival::Solo};
constexpr Kind Bot{GameStyle::Match, GameRival::WordBot};

INSTANTIATE_TEST_SUITE_P(StyleAndRival, PlayResume,
                         ::testing::Values(ResumeCase{PacedSolo, PacedSolo, true}, ResumeCase{PacedSolo, CasualSolo, false},
                                           ResumeCase{PacedSolo, Bot, false}, ResumeCase{Bot, Bot, true},
                                           ResumeCase{Bot, PacedSolo, false}),
                         [](const auto& info) { return Name(info.param.First) + "Then" + Name(info.param.Second); });

// The menu's PLAY says RESUME exactly while PLAY would bring back a waiting game.
class PlayLabel : public PlayResume {
protected:
    std::string Label() { return Scene<MainScene>().PlayText->GetText(); }
};

TEST_F(PlayLabel, PlaySaysResumeWhileAGameOfTheChosenStyleWaits) {
    Open();
    EXPECT_EQ(Label(), "PLAY");
    StartFromMenu(PacedSolo);
    LeaveForMenu();
    EXPECT_EQ(Label(), "RESUME");
    EXPECT_TRUE(Scene<MainScene>().PlayResumes());

    TavrinLocalizer::SetCurrentLanguage("tr");
    Manager().Localize();
    EXPECT_EQ(Label(), "DEVAM ET");
    TavrinLocalizer::SetCurrentLanguage("en");
    Manager().Localize();

    // Another style chosen: PLAY starts a new game, and says so.
    application->SetUserOptionValue<std::string>("GameStyle", "Casual");
    Manager().Localize();
    EXPECT_EQ(Label(), "PLAY");
    application->SetUserOptionValue<std::string>("GameStyle", "Paced");
    Manager().Localize();
    EXPECT_EQ(Label(), "RESUME");

    // A waiting match is not resumed by PLAY.
    StartFromMenu(Bot);
    LeaveForMenu();
    EXPECT_EQ(Label(), "PLAY");
    EXPECT_FALSE(Scene<MainScene>().PlayResumes());

    // A game that has ended waits no more.
    Tap("@OnPlayClick");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().IsStarted() && Scene<PlayScene>().CurrentGame(); }));
    Scene<PlayScene>().Quit();
    ASSERT_TRUE(WaitForScene("ReportScene"));
    RunSeconds(1.2);
    Tap("ReportScene.MenuText");
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_EQ(Label(), "PLAY");
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

}  // namespace
