// A game file that cannot be read stops the start on the fatal-error screen, which names the file
// and the reason, whichever file it is (a scene asset, the splash's own, the scene set, the texts,
// the catalogues); the log names it too, and the player can still quit.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "game/GameConsts.h"
#include "platform/Quit.h"
#include "screens/FatalErrorScene.h"
#include "support/ScreenFixture.h"

namespace {

namespace fs = std::filesystem;

// What one broken file does to the start.
struct BrokenFile {
    const char* name;
    const char* file;     // relative to the resource folder
    const char* content;  // null: the file is missing
    const char* asset;    // the name the screen and the log give
    std::vector<const char*> reason;  // pieces of the reason shown
};

// A copy of the resources whose files are links to the real ones, except the one broken here.
class BrokenGameFiles : public ScreenFixture {
protected:
    BrokenGameFiles() : _realRoot(engine::Resources::Root()) {
        _sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(_log);
        spdlog::default_logger()->sinks().push_back(_sink);
    }
    ~BrokenGameFiles() override {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
        ClearStage();
        application.reset();
        engine::Resources::SetRoot(_realRoot);
        TavrinSettings::SetInstance(std::nullopt);
    }

    // Points the resources at a copy in which `file` has `content` (or is missing).
    void Break(const std::string& file, const char* content) {
        const fs::path root = folder / "resources";
        const fs::path broken = root / file;
        // Every folder on the way to the broken file is a real one; everything else links to the original.
        Mirror(_realRoot, root, broken);
        if (content) std::ofstream(broken, std::ios::binary) << content;
        engine::Resources::SetRoot(root);
        TavrinSettings::SetInstance(std::nullopt);
    }

    // Starts the game as the program does, failures taking the program's path.
    void Start() {
        RootSceneEnvironment environment;
        environment.CreateApplication = [this]() -> LettrixApplication& {
            application.emplace(preferences);
            application->ShowsFailures = true;
            application->SetDeployment(LettrixDeployment::LoadDefault());
            return *application;
        };
        environment.Stage = &stage;
        environment.SceneHost.SceneFolder = engine::Resources::Root() / "scenes";
        environment.Audio = &audio;
        auto& object = stage.Root().AddChild(engine::SceneTemplate::Load("RootScene").Instantiate());
        object.AddComponent<RootScene>(std::move(environment));
        Frame();
    }

    // The shown fatal-error scene, after at most 10 s of start-up; null when it never showed.
    FatalErrorScene* WaitForFatalError() {
        RunUntil([&] { return application && Manager().IsFatalErrorSceneShown() && Fatal() && Fatal()->IsStarted(); }, 10);
        return application ? Fatal() : nullptr;
    }
    FatalErrorScene* Fatal() { return dynamic_cast<FatalErrorScene*>(Manager().FatalErrorScene()); }
    std::string Log() const { return _log.str(); }

private:
    static void Mirror(const fs::path& from, const fs::path& to, const fs::path& broken) {
        fs::create_directories(to);
        for (const auto& entry : fs::directory_iterator(from)) {
            const fs::path target = to / entry.path().filename();
            const auto brokenPart = broken.lexically_relative(target);
            const bool onTheWay = !brokenPart.empty() && *brokenPart.begin() != "..";
            if (target == broken) continue;
            if (onTheWay && entry.is_directory())
                Mirror(entry.path(), target, broken);
            else
                fs::create_symlink(entry.path(), target);
        }
    }

    fs::path _realRoot;
    std::ostringstream _log;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> _sink;
};

class EachBrokenFile : public BrokenGameFiles, public ::testing::WithParamInterface<BrokenFile> {};

}  // namespace

TEST_P(EachBrokenFile, StopsTheStartOnTheFatalErrorScreenNamingItAndWhy) {
    const BrokenFile& c = GetParam();
    Break(c.file, c.content);
    Start();
    FatalErrorScene* fatal = WaitForFatalError();
    ASSERT_TRUE(fatal) << "no fatal-error screen; log:\n" << Log();
    EXPECT_EQ(fatal->TitleText->GetText(), "Something is wrong with the game files");
    EXPECT_EQ(fatal->AssetText->GetText(), std::string("File: ") + c.asset);
    for (const char* piece : c.reason)
        EXPECT_NE(fatal->ReasonText->GetText().find(piece), std::string::npos) << fatal->ReasonText->GetText();
    EXPECT_EQ(fatal->QuitText->GetText(), "Quit");
    EXPECT_TRUE(fatal->Owner().ActiveInHierarchy());
    EXPECT_EQ(fatal->Owner().Parent()->SiblingIndex(), stage.Root().ChildCount() - 1) << "over everything";

    // The splash no longer waits, and the game does not go on behind the screen.
    RunSeconds(4);
    auto* splash = stage.Root().Find("Scenes/IntroScene");
    EXPECT_TRUE(!splash || !splash->ActiveInHierarchy());
    EXPECT_FALSE(Manager().IsWelcomeSceneShown());
    EXPECT_FALSE(Manager().ActiveSceneName());
    EXPECT_EQ(Fatal(), fatal);

    const std::string line = "something is wrong with the game files: " + std::string(c.asset) + ": ";
    EXPECT_NE(Log().find(line), std::string::npos) << Log();
}

INSTANTIATE_TEST_SUITE_P(
    Start, EachBrokenFile,
    ::testing::Values(
        BrokenFile{"TruncatedScene", "scenes/ShopScene.json", "{\n \"class\": \"ShopScene\",\n \"root\": {\n  \"name\": \"Sh",
                   "scenes/ShopScene.json", {"bad JSON", "line 4, column 14"}},
        BrokenFile{"SceneOfTheWrongShape", "scenes/ShopScene.json", "[1, 2, 3]", "scenes/ShopScene.json",
                   {"must be a JSON object"}},
        BrokenFile{"SceneWithAnUnknownPart", "scenes/AvatarsScene.json",
                   R"({"class": "AvatarsScene", "root": {"name": "A", "components": [{"type": "Hologram"}]}})",
                   "scenes/AvatarsScene.json", {"unknown component type \"Hologram\""}},
        BrokenFile{"MissingScene", "scenes/SettingsScene.json", nullptr, "scenes/SettingsScene.json", {"not found"}},
        BrokenFile{"TruncatedSplash", "scenes/IntroScene.json", "{\"class\": \"IntroScene\", \"ro", "scenes/IntroScene.json",
                   {"bad JSON", "line 1, column 28"}},
        BrokenFile{"BrokenSceneSet", "scenes/SceneSet.json", "{\"scenes\": [\"MainScene\",", "scenes/SceneSet.json",
                   {"bad JSON", "line 1"}},
        BrokenFile{"TruncatedTexts", "Localization.json", "[\n  {\"en\": \"English\", \"tr\": \"İngilizce\"},\n  {\"en\": \"Du",
                   "Localization.json", {"bad JSON", "line 3, column 13"}},
        BrokenFile{"TextsOfTheWrongShape", "Localization.json", R"([{"en": "Play", "tr": 5}])", "Localization.json",
                   {"entry 1 has a non-text \"tr\""}},
        BrokenFile{"MissingTexts", "Localization.json", nullptr, "Localization.json", {"not found"}},
        BrokenFile{"BrokenSettings", "TavrinSettings.json", "{\"Localize\": true,,}", "TavrinSettings.json",
                   {"bad JSON", "line 1, column 19"}},
        BrokenFile{"TruncatedCatalogue", "GameConsts.json", "{\n  \"avatars\": [\n    {\"name\": \"Owl\"", "GameConsts.json",
                   {"bad JSON", "line 3, column 19"}},
        BrokenFile{"CatalogueOfTheWrongShape", "GameConsts.json", R"({"avatars": {}, "backdrops": []})", "GameConsts.json",
                   {"no \"avatars\" array"}},
        BrokenFile{"CatalogueWithABadEntry", "GameConsts.json",
                   R"({"avatars": [{"name": "Owl", "modelName": "Owl", "cost": "free"}], "backdrops": []})", "GameConsts.json",
                   {"avatar 1 needs a whole number \"cost\""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BrokenGameFiles, TheScreenSpeaksThePlayersLanguageWhenTheTextsAreFine) {
    preferences.SetString("Language", "S:tr");
    Break("scenes/ShopScene.json", "{");
    Start();
    FatalErrorScene* fatal = WaitForFatalError();
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->TitleText->GetText(), "Oyun dosyalarında bir sorun var");
    EXPECT_EQ(fatal->AssetText->GetText(), "Dosya: scenes/ShopScene.json");
    EXPECT_EQ(fatal->QuitText->GetText(), "Çık");
}

TEST_F(BrokenGameFiles, TheScreenFallsBackToEnglishWhenTheTextsAreTheBrokenFile) {
    preferences.SetString("Language", "S:tr");
    Break("Localization.json", "[{");
    Start();
    FatalErrorScene* fatal = WaitForFatalError();
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->TitleText->GetText(), "Something is wrong with the game files");
    EXPECT_EQ(fatal->QuitText->GetText(), "Quit");
}

TEST_F(BrokenGameFiles, AnAssetOfTheFatalErrorSceneItselfGivesWayToTheBuiltOne) {
    Break("scenes/FatalErrorScene.json", "{\"class\": \"FatalErrorScene\", \"root\": {\"name\": ");
    Start();
    FatalErrorScene* fatal = WaitForFatalError();
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->AssetText->GetText(), "File: scenes/FatalErrorScene.json");
    EXPECT_NE(fatal->ReasonText->GetText().find("bad JSON"), std::string::npos);
}

TEST_F(BrokenGameFiles, QuitStaysPossibleEvenWithInputBlocked) {
    Break("scenes/ShopScene.json", "{");
    Start();
    ASSERT_TRUE(WaitForFatalError());
    // Even with input blocked (a transition under way when the failure came), the screen's button works.
    Manager().DisableInput();
    Frame();
    EXPECT_FALSE(stage.Input().IsBlocked());
    EXPECT_TRUE(driver.IsActive("@OnQuitClick"));
    driver.Tap("@OnQuitClick");
    Frame();
    EXPECT_TRUE(platform::IsQuitRequested());
}

TEST_F(BrokenGameFiles, TheGamesOwnFilesStartTheGameWithoutTheFatalErrorScreen) {
    Break("scenes/NoSuchFile.json", nullptr);
    Start();
    ASSERT_TRUE(RunUntil([&] { return Manager().ActiveSceneName() == "MainScene"; }, 10));
    EXPECT_FALSE(Manager().IsFatalErrorSceneShown());
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}
