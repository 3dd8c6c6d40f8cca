// The how-to-play screen headless: the real start-up over a small scene set, with a service and a
// login that never reach a server, and the real resources (or a trimmed copy of them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiDriver.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinLoginManager.h"
#include "platform/NullAudioDevice.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixApplication.h"
#include "screens/LettrixScenes.h"
#include "screens/RootScene.h"
#include "screens/TutorialScene.h"
#include "support/HeadlessLoop.h"
#include "support/OfflineApplication.h"
#include "support/TempFolder.h"

namespace {

// Which tutorial folders a trimmed resource copy keeps.
enum class Pictures { All, EnglishOnly, EmptyTurkishFolder };

// Fixture that runs the real start-up against a private scene folder. UsePictures, when a test
// needs it, goes before Start, because it moves the resource root the screen will read from.
// Manager and Scene work only after Start, which is what fills `application`.
class Tutorial : public TempFolderTest {
protected:
    // The real root is taken before a test can move it. The scene copies, the links and the
    // restore in the destructor all rely on this value.
    Tutorial() : TempFolderTest("tutorial"), _realRoot(engine::Resources::Root()) {
        loop.Attach(&stage, &tweens, &audio);
        // The registry is global while the fixture is built anew for each test, so the static
        // initializer makes the registration happen once per process.
        static bool registered = [] {
            RegisterLettrixScenes(engine::SceneRegistry::Global());
            TutorialScene::Register(engine::SceneRegistry::Global());
            return true;
        }();
        (void)registered;
        // Five scenes are copied, and the set written below names the same five. A scene added to
        // one list has to be added to the other as well.
        std::filesystem::create_directories(folder / "scenes");
        for (const char* name : {"RootScene", "IntroScene", "MainScene", "InfoPopupScene", "TutorialScene"})
            std::filesystem::copy_file(_realRoot / "scenes" / (std::string(name) + ".json"),
                                       folder / "scenes" / (std::string(name) + ".json"));
        std::ofstream(folder / "scenes" / "SceneSet.json")
            << R"({"scenes": ["RootScene", "IntroScene", "MainScene", "InfoPopupScene", "TutorialScene"]})";
    }
    ~Tutorial() override {
        // The scenes go before the application they refer to, as in the program.
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
        // Reset by hand so that the application is already gone when the localizer is reset and
        // the resource root put back. Both are process-wide, and a later test would otherwise
        // inherit this one's language or trimmed pictures.
        application.reset();
        TavrinLocalizer::Reset();
        engine::Resources::SetRoot(_realRoot);
    }

    // Points the resources at a copy of the real ones (links) whose tutorial folders are as asked.
    void UsePictures(Pictures pictures) {
        // With nothing to trim the real root stays in use and no links are made.
        if (pictures == Pictures::All) return;
        const auto root = folder / "resources";
        std::filesystem::create_directories(root / "TutorialImages");
        // Every top-level entry is linked except TutorialImages, which has to be a real directory
        // here: a link to the whole of it would bring the Turkish pictures back.
        for (const auto& entry : std::filesystem::directory_iterator(_realRoot))
            if (entry.path().filename() != "TutorialImages")
                std::filesystem::create_directory_symlink(entry.path(), root / entry.path().filename());
        // English is linked in both trimmed copies. They differ only in "tr", which is absent for
        // EnglishOnly and present without files for EmptyTurkishFolder.
        std::filesystem::create_directory_symlink(_realRoot / "TutorialImages" / "en", root / "TutorialImages" / "en");
        if (pictures == Pictures::EmptyTurkishFolder) std::filesystem::create_directories(root / "TutorialImages" / "tr");
        engine::Resources::SetRoot(root);
    }

    // Runs the start-up with `language` as the stored option and waits for `firstScene`.
    void Start(const std::string& language, const std::string& firstScene = "TutorialScene") {
        // Stored values carry their kind as a prefix, "B:" for a boolean and "S:" for a string.
        preferences.SetString("TermsHasAccepted", "B:True");
        preferences.SetString("Language", "S:" + language);
        RootSceneEnvironment environment;
        // The root scene calls this during start-up. Until then the optional is empty, so nothing
        // may reach for the scene manager before the frames below have run.
        environment.CreateApplication = [this]() -> LettrixApplication& {
            application.emplace(preferences);
            application->SetDeployment(LettrixDeployment::LoadDefault());
            return *application;
        };
        environment.Stage = &stage;
        environment.SceneHost.SceneFolder = folder / "scenes";
        environment.Audio = &audio;
        // The menu is where start-up ends by itself, so only another screen has to be named as the
        // first one.
        if (firstScene != "MainScene") environment.FirstScene = firstScene;
        auto& object = stage.Root().AddChild(engine::SceneTemplate::Load("RootScene").Instantiate());
        object.AddComponent<RootScene>(std::move(environment));
        RunSeconds(3.5);
        // A failed ASSERT leaves only this helper, not the test that called it. The test then goes
        // on, and Scene() throws if the tutorial is not the active screen.
        ASSERT_EQ(Manager().ActiveSceneName(), firstScene);
    }
    void Frame() { loop.RunFrames(1); }
    void RunSeconds(double seconds) {
        // Sixty frames make a second, and the added half rounds to the nearest frame: 3.5 s gives
        // 210.5, cut to 210 frames, and 0.5 s gives 30.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) Frame();
    }
    TavrinSceneManager& Manager() { return application->SceneManager(); }
    TutorialScene& Scene() {
        auto* scene = dynamic_cast<TutorialScene*>(Manager().ActiveScene());
        // Throwing ends the test with a readable message instead of a null dereference. The
        // reference returned holds only while this screen is the active one.
        if (!scene) throw std::runtime_error("the tutorial screen is not shown");
        return *scene;
    }
    std::vector<std::string> ItemTexts() {
        std::vector<std::string> texts;
        for (const auto* text : Scene().ItemTexts) texts.push_back(text->String);
        return texts;
    }
    static std::vector<std::string> PictureNames(const std::string& language) {
        std::vector<std::string> names;
        // Numbers are padded to two digits, so item 2 in English is "TutorialImages/en/02" and
        // item 12 would end in "/12".
        for (int i = 0; i < TutorialScene::ItemCount; ++i)
            names.push_back("TutorialImages/" + language + "/" + (i < 10 ? "0" : "") + std::to_string(i));
        return names;
    }
    bool ListShown() { return Scene().TutorialScrollView->ActiveSelf() && !Scene().TutorialInfo->ActiveSelf(); }

    // Declaration order matters: the driver is built from the loop's frames and the tween scope
    // from the tweens, so each follows what it uses. The application comes after the preferences
    // it is given, and so is destroyed before them.
    HeadlessLoop loop;
    engine::TweenManager tweens;
    engine::TweenManager::Scope tweenScope{tweens};
    engine::Stage stage;
    engine::UiDriver driver{loop.frames};
    platform::MemoryPreferences preferences;
    platform::NullAudioDevice audio;
    std::optional<OfflineApplication> application;

private:
    std::filesystem::path _realRoot;
};

struct PictureCase {
    const char* name;
    const char* language;
    Pictures pictures;
    const char* shown;  // the language whose pictures are used
};

class TutorialPictures : public Tutorial, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(TutorialPictures, ComeFromTheLanguagesFolderElseFromTheEnglishOne) {
    const auto& c = GetParam();
    UsePictures(c.pictures);
    Start(c.language);
    // The whole list is compared, so a fallback has to replace every picture and not just some of
    // them.
    EXPECT_EQ(Scene().TutorialImages(), PictureNames(c.shown));
    EXPECT_TRUE(application->unhandled.empty());
}

// The last two cases differ in whether the "tr" folder exists. Both must fall back to English:
// finding the folder is not enough if it has no pictures. The lambda turns each case's name into
// part of the test name, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tutorial, TutorialPictures,
    ::testing::Values(PictureCase{"English", "en", Pictures::All, "en"},
                      PictureCase{"Turkish", "tr", Pictures::All, "tr"},
                      PictureCase{"TurkishWithoutItsFolder", "tr", Pictures::EnglishOnly, "en"},
                      PictureCase{"TurkishWithAnEmptyFolder", "tr", Pictures::EmptyTurkishFolder, "en"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tutorial, EveryItemShowsItsOwnPictureInPlaceOfTheList) {
    Start("tr");
    ASSERT_TRUE(ListShown());
    const auto pictures = PictureNames("tr");
    for (int i = 0; i < TutorialScene::ItemCount; ++i) {
        SCOPED_TRACE(i);
        // The row's own binding, as a tap on it would call it.
        auto* row = Scene().Owner().FindInChildren("Button - Item " + std::to_string(i), true);
        ASSERT_NE(row, nullptr);
        row->GetComponent<engine::Button>()->Click();
        EXPECT_FALSE(Scene().TutorialScrollView->ActiveSelf());
        EXPECT_TRUE(Scene().TutorialInfo->ActiveSelf());
        EXPECT_EQ(Scene().TutorialImage->Sprite, pictures[static_cast<size_t>(i)]);
        // Closing brings the list back for the next round, so each item is opened from the same
        // state.
        Scene().OnTutorialCloseClicked();
        EXPECT_TRUE(ListShown());
    }
}

TEST_F(Tutorial, TapsOpenAndCloseThePictureThroughTheScreen) {
    Start("en");
    driver.Tap("Button - Item 2");
    EXPECT_TRUE(driver.IsActive("TutorialInfo"));
    EXPECT_FALSE(driver.IsActive("Scroll View"));
    EXPECT_EQ(Scene().TutorialImage->Sprite, "TutorialImages/en/02");
    driver.Tap("Button - Close");
    EXPECT_TRUE(ListShown());
}

TEST_F(Tutorial, AnItemWithoutAPictureLeavesTheListShown) {
    Start("en");
    // One below the first index, one past the last, and one far beyond. No item has been opened in
    // this test, so the sprite must still be empty after each call.
    for (int index : {-1, TutorialScene::ItemCount, 1000}) {
        SCOPED_TRACE(index);
        Scene().OnTutorialItemClicked(index);
        EXPECT_TRUE(ListShown());
        EXPECT_TRUE(Scene().TutorialImage->Sprite.empty());
    }
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Tutorial, TheTextsFollowALanguageSwitch) {
    Start("en");
    const auto& keys = TutorialScene::ItemKeys();
    ASSERT_EQ(keys.size(), static_cast<size_t>(TutorialScene::ItemCount));
    // The keys are themselves the English texts, which is why the English screen shows them
    // unchanged.
    EXPECT_EQ(ItemTexts(), keys);
    EXPECT_EQ(Scene().TitleText->String, "HOW TO PLAY");

    application->SetUserOptionValue("Language", std::string("tr"));
    Frame();
    const auto turkish = ItemTexts();
    EXPECT_EQ(turkish.front(), "Dili ve\nSözlüğü Değiştir");
    EXPECT_EQ(turkish.back(), "Altınları\nCana Çevir");
    for (size_t i = 0; i < turkish.size(); ++i) {
        SCOPED_TRACE(keys[i]);
        // A missing translation shows with a leading "!".
        EXPECT_NE(turkish[i].rfind('!', 0), 0u);
        // A text that ignored the switch would still equal its key, which the check for "!" alone
        // would not notice.
        EXPECT_NE(turkish[i], keys[i]);
    }
    EXPECT_EQ(Scene().TitleText->String, "NASIL OYNANIR");
    EXPECT_EQ(Scene().CloseText->String, "KAPAT");

    // Switching back shows that the texts are looked up from their keys again, and not from the
    // Turkish words on the screen.
    application->SetUserOptionValue("Language", std::string("en"));
    Frame();
    EXPECT_EQ(ItemTexts(), keys);
}

TEST_F(Tutorial, TheBackButtonReturnsToTheMenu) {
    // Starting at the menu gives the back button a screen to return to, which opening the tutorial
    // as the first scene would not.
    Start("en", "MainScene");
    auto forward = Manager().GoForward("TutorialScene");
    RunSeconds(0.5);
    ASSERT_EQ(Manager().ActiveSceneName(), "TutorialScene");
    driver.Tap("Button - Back");
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_TRUE(application->unhandled.empty());
}

}  // namespace
