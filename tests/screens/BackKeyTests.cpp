// The back key while a popup is open: the popup takes it, as its No, OK or Decline would, and the
// screen under it stays; with the popup gone the key is the screen's again.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Task.h"
#include "screens/GenericPopups.h"
#include "support/ScreenFixture.h"

namespace {

class BackKey : public ScreenFixture {
protected:
    // The menu without its first-visit panel over it.
    BackKey() { preferences.SetString("ShowTutorial", "I:-1"); }
    // The back key, then the frames any close or navigation it starts needs.
    void PressBack() {
        driver.Press(platform::Key::Escape);
        RunSeconds(0.5);
        RunUntil([&] { return Manager().IsInputEnabled(); });
    }
    std::string PopupName() { return Manager().ActivePopup() ? Manager().ActivePopup()->SceneName() : "none"; }
    void ExpectNoFailures() { EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front(); }
};

struct PopupCase {
    const char* name;
    std::string screen;
    std::vector<std::string> screenArguments;
    std::string popup;
    TavrinSceneArguments popupArguments;
    int answer;  // the popup's answer to the back key
};

class BackKeyOverPopup : public BackKey, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(BackKeyOverPopup, AnswersThePopupAndLeavesTheScreenUnderIt) {
    const PopupCase& c = GetParam();
    Open(c.screen, c.screenArguments);
    const TavrinFrameScene* screen = Manager().ActiveScene();
    std::optional<base::Task<int>> popup = Manager().Popup(c.popup, c.popupArguments);
    ASSERT_TRUE(WaitForScene(c.popup));
    PressBack();
    ASSERT_TRUE(popup->IsCompleted()) << "the popup is still open";
    EXPECT_EQ(popup->Result(), c.answer);
    EXPECT_EQ(PopupName(), "none");
    EXPECT_EQ(Manager().ActiveSceneName(), c.screen) << "the back key went on to the screen";
    EXPECT_EQ(Manager().ActiveScene(), screen);
    ExpectNoFailures();
}

TavrinSceneArguments Question() {
    return {{"Title", std::string("Sure?")},
            {"Message", std::string("Leave?")},
            {"YesText", std::string("Yes")},
            {"NoText", std::string("No")}};
}

TavrinSceneArguments Message() { return {{"Message", std::string("Hello")}}; }

INSTANTIATE_TEST_SUITE_P(
    Popups, BackKeyOverPopup,
    ::testing::Values(PopupCase{"YesNoOverTheMenu", "MainScene", {}, "YesNoPopupScene", Question(), 0},
                      PopupCase{"YesNoOverTheSettings", "SettingsScene", {}, "YesNoPopupScene", Question(), 0},
                      PopupCase{"YesNoOverAGame", "PlayScene", {"Style=Paced", "Rival=Solo"}, "YesNoPopupScene", Question(), 0},
                      PopupCase{"InfoOverTheMenu", "MainScene", {}, "InfoPopupScene", Message(), 0},
                      PopupCase{"InfoOverTheMatchKinds", "StyleScene", {}, "InfoPopupScene", Message(), 0},
                      PopupCase{"InfoOverTheShop", "ShopScene", {}, "InfoPopupScene", Message(), 0},
                      PopupCase{"InviteOverTheMenu", "MainScene", {}, "InvitePopupScene", {{"DisplayName", std::string("Ada")}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackKey, TheDictionaryQuestionIsAnsweredNoAndTheSettingsStay) {
    preferences.SetString("Language", "S:en");
    Open("MainScene");
    Tap("@OnSettingsClick");
    ASSERT_TRUE(WaitForScene("SettingsScene"));
    const int dictionary = application->GetUserOptionValue<int>("Dictionary");

    Tap("@OnLanguageClicked");
    ASSERT_TRUE(WaitForScene("YesNoPopupScene"));
    PressBack();
    EXPECT_EQ(PopupName(), "none") << "the question stayed open";
    EXPECT_EQ(Manager().ActiveSceneName(), "SettingsScene");
    RunSeconds(1);
    EXPECT_EQ(Manager().ActiveSceneName(), "SettingsScene") << "a No opens no dictionaries";
    EXPECT_EQ(application->GetUserOptionValue<std::string>("Language"), "tr") << "the language change is kept";
    EXPECT_EQ(application->GetUserOptionValue<int>("Dictionary"), dictionary);

    // The next question still works, and its Yes still leads on.
    Tap("@OnLanguageClicked");
    ASSERT_TRUE(WaitForScene("YesNoPopupScene"));
    Tap("@OnYesClick");
    ASSERT_TRUE(WaitForScene("DictionariesScene"));

    // Without a popup the key goes back as before.
    PressBack();
    EXPECT_EQ(Manager().ActiveSceneName(), "SettingsScene");
    PressBack();
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    ExpectNoFailures();
}

TEST_F(BackKey, ARefusalNoticeGoesAndTheScreenStays) {
    const auto data = folder / "data";
    Open("SocialScene", {}, [&](OfflineApplication& app) { app.ProfileFolder = data; });
    // Popups a screen opens itself, answered by its own task: the hub's life request that cannot be
    // saved (the profile file's place is taken by a folder) tells why in one.
    std::filesystem::remove(data / "Profile.json");
    std::filesystem::create_directories(data / "Profile.json" / "blocked");
    Tap("@OnRequestLive");
    ASSERT_TRUE(WaitForScene("InfoPopupScene"));
    PressBack();
    EXPECT_EQ(PopupName(), "none");
    EXPECT_EQ(Manager().ActiveSceneName(), "SocialScene");
    ExpectNoFailures();
}

}  // namespace
