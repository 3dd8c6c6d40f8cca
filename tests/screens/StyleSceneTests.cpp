// The match-kind screen headless: its labels, the word-bot match it opens without remembering
// itself, and the two user matches, which go to the match screen.
#include <gtest/gtest.h>

#include <string>

#include "game/GameEnums.h"
#include "screens/StyleScene.h"
#include "support/ScreenFixture.h"

namespace {

class StyleScreen : public ScreenFixture {
protected:
    // The style screen opened from the main menu, as its match button does.
    void OpenFromMenu(const std::string& language = "en") {
        preferences.SetString("Language", "S:" + language);
        Open();
        TavrinSceneManager& manager = Manager();
        TavrinAsync::Run([&manager]() { return manager.Go("StyleScene", {}, true); });
        ASSERT_TRUE(WaitForScene("StyleScene"));
        ASSERT_TRUE(RunUntil([&] { return Scene<StyleScene>().IsStarted(); }));
    }
    // The live top bar's title (a path would find the loaded template's first).
    std::string Title() {
        auto* title = Scene<StyleScene>().GetComponentInChildren<engine::Text>("Text - Title");
        return title ? title->GetText() : "(none)";
    }
    void ExpectNoFailures() { EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front(); }
};

TEST_F(StyleScreen, TheLabelsShowEachKindWithItsWinPoints) {
    OpenFromMenu();
    EXPECT_EQ(TextOf("StyleScene.BotGameText"),
              "Bot\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>10 Points</color></size>");
    EXPECT_EQ(TextOf("StyleScene.FriendlyGameText"),
              "Friendly\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>20 Points</color></size>");
    EXPECT_EQ(TextOf("StyleScene.AnyoneGameText"),
              "Anyone\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>20 Points</color></size>");
    EXPECT_EQ(Title(), "MATCH");

    // Written once at the start: a later language change leaves them as they are.
    application->SetLanguage("tr");
    Frame();
    EXPECT_EQ(TextOf("StyleScene.BotGameText"),
              "Bot\n<size=35><color=#69FFD4>Free Game</color></size>\n<size=35><color=#69FFD4>10 Points</color></size>");
}

TEST_F(StyleScreen, TheLabelsAreInTheLanguageTheScreenOpensIn) {
    OpenFromMenu("tr");
    EXPECT_EQ(TextOf("StyleScene.FriendlyGameText"),
              "Dostluk\n<size=35><color=#69FFD4>Ücretsiz Oyun</color></size>\n<size=35><color=#69FFD4>20 Puan</color></size>");
    EXPECT_EQ(Title(), "MAÇ");
}

TEST_F(StyleScreen, TheBotMatchOpensThePlayScreenWithoutRememberingTheStyleScreen) {
    OpenFromMenu();
    Tap("@OnBotGameClick");
    ASSERT_TRUE(WaitForScene("PlayScene"));
    const auto& arguments = *Manager().CurrentEntry().Arguments;
    EXPECT_EQ(arguments.GetValue<GameStyle>("Style"), GameStyle::Match);
    EXPECT_EQ(arguments.GetValue<GameRival>("Rival"), GameRival::WordBot);
    ASSERT_EQ(Manager().History().size(), 1u);
    EXPECT_EQ(Manager().History().back().Name, "MainScene");
    ExpectNoFailures();
}

TEST_F(StyleScreen, UserMatchesGoToTheMatchScreen) {
    OpenFromMenu();
    // Each kind goes to the match screen and the style screen is remembered.
    Tap("@OnFriendlyGameClick");
    ASSERT_TRUE(WaitForScene("MatchScene"));
    EXPECT_TRUE(Manager().CurrentEntry().Arguments->GetValue<bool>("Friends"));
    EXPECT_EQ(Manager().History().back().Name, "StyleScene");

    TavrinSceneManager& manager = Manager();
    TavrinAsync::Run([&manager]() { return manager.Back(); });
    ASSERT_TRUE(WaitForScene("StyleScene"));
    ASSERT_TRUE(RunUntil([&] { return Scene<StyleScene>().IsStarted(); }));
    Tap("@OnAnyoneGameClick");
    ASSERT_TRUE(WaitForScene("MatchScene"));
    EXPECT_FALSE(Manager().CurrentEntry().Arguments->Has("Friends"));
    ExpectNoFailures();
}

}  // namespace
