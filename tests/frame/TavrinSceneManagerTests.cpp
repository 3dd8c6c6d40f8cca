/*
 * Runs a TavrinSceneManager on a headless loop with small probe scenes and checks loading,
 * navigation, popups, failures, the back key and the input block. The probe scenes, the faders and
 * the recording manager write lines into one shared log, so the order of events can be compared as
 * a list. The fixture configures an application, whose loading proceeds in the frames that follow,
 * and most tests begin from the welcome scene with an empty log. Navigation and popups return
 * tasks, which finish only as frames are run, so each test decides how far a transition gets
 * before it looks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "engine/Stage.h"
#include "engine/UiDriver.h"
#include "engine/Resources.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinScene.h"
#include "frame/TavrinSceneManager.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"

namespace {

// Points to the log of the running test. The scenes are created by the manager and cannot be
// handed a log, so they reach it from here. It is null outside a test, and lines that scenes write
// while being torn down after that are dropped.
std::vector<std::string>* g_log = nullptr;

void Log(const std::string& line) {
    if (g_log) g_log->push_back(line);
}

// With 0 frames it finishes without waiting at all, which is what a scene gets that leaves
// StartFrames at its default.
base::Task<> WaitFrames(int frames) {
    for (int i = 0; i < frames; ++i) co_await base::NextFrame();
}

// Records its hooks as "<scene>.<hook>".
struct ProbeFrameScene : TavrinFrameScene {
    // The first three are set by name from the scene asset, through the fields named in Registry
    // below. One class can so play scenes that are kept, slow to start or failing.
    bool Keep = false;
    int StartFrames = 0;
    bool FailStart = false;
    int updates = 0;

    bool KeepInMemory() const override { return Keep; }
    void Record(const char* hook) const { Log(SceneName() + "." + hook); }
    void OnAwake() override { Record("OnAwake"); }
    void OnStart() override { Record("OnStart"); }
    void OnLocalize() override { Record("OnLocalize"); }
    // Writes the first update only. Otherwise the log would grow with each frame and a comparison
    // of the whole list would depend on how many frames were run.
    void OnUpdate() override {
        if (updates++ == 0) Record("OnUpdate");
    }
    void OnScreenSizeChanged() override { Record("OnScreenSizeChanged"); }
    base::Task<> OnStartAsync() override {
        Record("OnStartAsync");
        co_await WaitFrames(StartFrames);
        // The failure comes after the wait, so the scene has already been shown when it happens
        // and the error no longer belongs to the navigation that brought it up.
        if (FailStart) throw base::Exception("start failed");
    }
    // Templates are woken during loading, while LoadInactive is set, and leave no "Awake" line. A
    // line therefore stands for an instance made to be shown, whereas "OnAwake" counts the
    // templates.
    void Awake() override {
        if (!LoadInactive) Record("Awake");
        TavrinFrameScene::Awake();
    }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
    void OnNext() {
        // The lambda holds on to the manager and not to the scene, because the transition it
        // starts takes this very scene off the stage.
        TavrinSceneManager& manager = Application().SceneManager();
        TavrinAsync::Run([&manager] { return manager.GoForward("Beta"); }, true);
    }
};

struct ProbeSkyScene : Tavrin3DFrameScene {};

// Has its own per-frame routine: it runs from the first frame on, in place of OnUpdate.
struct OwnLoopScene : TavrinFrameScene {
    int frames = 0;
    void OnUpdate() override { Log("OwnLoop.OnUpdate"); }
    void OnScreenSizeChanged() override { Log("OwnLoop.OnScreenSizeChanged"); }
    // Long enough for a navigation to finish while the start is still waiting, so that updates
    // before the end of the start can be observed.
    base::Task<> OnStartAsync() override { co_await WaitFrames(5); }
    // Replaces the base routine, which is what calls OnUpdate and notices a new screen size.
    // Neither hook runs for this scene, and the log would show it if one did.
    void Update(double) override { ++frames; }
};

struct ProbeSplashScene : TavrinSplashScene {
    // These are static because the manager creates the splash itself and tests need the values
    // without holding the instance. They outlive a test, so the fixture's destructor has to put
    // them back.
    static inline std::vector<float> progress;
    static inline std::vector<std::string> texts;
    static inline bool mayEnd = true;
    void LoadingProgress(float value) override { progress.push_back(value); }
    void LoadingText(const std::string& text) override { texts.push_back(text); }
    // Keeps the splash up for as long as a test holds mayEnd at false, which freezes the moment
    // between the end of loading and the welcome scene.
    base::Task<> LoadingComplete() override { co_await base::Until([] { return mayEnd; }); }
};

struct ProbePopupScene : TavrinPopupScene {
    // What the back key answers; none leaves it to TavrinPopupScene.
    std::optional<int> BackAnswer;
    void OnAnswer(int answer) { Close(answer); }
    void OnBackClick() override {
        if (BackAnswer)
            Close(*BackAnswer);
        else
            TavrinPopupScene::OnBackClick();
    }
};

// Leaves a mark in place of the base reaction, so a test can tell that the key arrived here and
// nowhere else.
struct ProbeFatalScene : TavrinFatalErrorScene {
    void OnBackClick() override { Log("fatal back"); }
};

// Built once, on first use, and shared by all tests. The names given here are the ones the assets
// use for component types, fields and handlers, so both sides have to be changed together.
engine::SceneRegistry& Registry() {
    static engine::SceneRegistry registry = [] {
        engine::SceneRegistry r;
        TavrinRegisterScene<ProbeFrameScene>(r, "ProbeFrameScene")
            .Field("Keep", &ProbeFrameScene::Keep)
            .Field("StartFrames", &ProbeFrameScene::StartFrames)
            .Field("FailStart", &ProbeFrameScene::FailStart)
            .Handler("OnNext", &ProbeFrameScene::OnNext);
        TavrinRegisterScene<ProbeSkyScene>(r, "ProbeSkyScene");
        TavrinRegisterScene<OwnLoopScene>(r, "OwnLoopScene");
        TavrinRegisterScene<ProbeSplashScene>(r, "ProbeSplashScene");
        TavrinRegisterScene<ProbePopupScene>(r, "ProbePopupScene").Handler("OnAnswer", &ProbePopupScene::OnAnswer);
        TavrinRegisterScene<ProbeFatalScene>(r, "ProbeFatalScene");
        // Fatal-error scenes built from their class: one whose asset is broken, one without asset.
        TavrinRegisterScene<ProbeFatalScene>(r, "BrokenFatal");
        // The same class stands under several names. A registered name also serves as the scene to
        // fall back on, so a fatal-error scene can be built even where its asset cannot be read or
        // does not exist.
        TavrinRegisterScene<ProbeFatalScene>(r, "CodeFatal");
        return r;
    }();
    return registry;
}

struct PlainManager : TavrinManager {
    using TavrinManager::TavrinManager;
};

struct RecordingSceneManager : TavrinSceneManager {
    using TavrinSceneManager::TavrinSceneManager;
    // Shows in the log when the manager regards a scene change as done, which comes after the old
    // scene is gone.
    void OnSceneActivated(engine::DisplayObject& root) override { Log("activated " + root.Name()); }
};

struct TestApplication : TavrinApplication {
    TestApplication(platform::PreferencesStore& preferences, engine::Stage& stage, TavrinSceneHost host)
        : TavrinApplication(preferences), _stage(stage), _host(std::move(host)) {}
    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override {
        // Without a stage the manager starts empty and a test has to attach one. The flag is
        // static so that it can be set before the application is created, and the manager is made
        // accordingly.
        if (attachLater) return std::make_unique<RecordingSceneManager>(*this);
        return std::make_unique<RecordingSceneManager>(*this, _stage, _host);
    }
    static inline bool attachLater = false;
    std::unique_ptr<TavrinManager> CreateService() override { return std::make_unique<PlainManager>(*this); }
    std::unique_ptr<TavrinManager> CreateLoginManager() override { return std::make_unique<PlainManager>(*this); }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return std::make_unique<PlainManager>(*this); }
    // Keeps the message for the tests and then passes the failure on. The call to the base class
    // is needed: it is what closes an open popup and brings up the fatal-error scene.
    void UnhandledException(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        }
        TavrinApplication::UnhandledException(failure);
    }
    std::vector<std::string> unhandled;

private:
    engine::Stage& _stage;
    TavrinSceneHost _host;
};

// Writes its line when the fade begins, not when it ends. In a log, whatever happens during the
// fade comes after that line.
base::Task<> Fade(const char* what, int frames) {
    Log(what);
    co_await WaitFrames(frames);
}

// An application on a headless loop showing the test scenes in tests/frame/scenes.
class SceneManager : public ::testing::Test {
protected:
    SceneManager() {
        g_log = &log;
        loop.Attach(&stage);
    }
    // Undoes what is shared between tests: the log pointer, the localizer and the static members
    // of the probe classes. The pointer is cleared before the members are destroyed.
    ~SceneManager() override {
        g_log = nullptr;
        TavrinLocalizer::Reset();
        ProbeSplashScene::progress.clear();
        ProbeSplashScene::texts.clear();
        ProbeSplashScene::mayEnd = true;
        TestApplication::attachLater = false;
    }

    // The scene folder is taken relative to this source file. The set's name can be changed to try
    // one that is broken or does not exist.
    TavrinSceneHost Host(std::string sceneSet = "SceneSet") {
        TavrinSceneHost host;
        host.SceneFolder = std::filesystem::path(__FILE__).parent_path() / "scenes";
        host.SceneSet = std::move(sceneSet);
        host.Registry = &Registry();
        // The area is asked for through a function that reads the fixture's field, so a test can
        // change the field later and the manager sees the new value.
        host.SafeArea = [this] { return safeArea; };
        // The fades ignore the object and the duration and take a fixed number of frames, which
        // makes the length of a transition predictable.
        host.Fader.FadeOut = [](engine::DisplayObject&, float) { return Fade("fade out", FadeFrames); };
        host.Fader.FadeIn = [](engine::DisplayObject&, float) { return Fade("fade in", FadeFrames); };
        host.Fader.Attach = [](engine::DisplayObject& object) { Log("fader on " + object.Name()); };
        host.ApplySkybox = [](const std::string& sky) { Log("sky " + sky); };
        host.ScenesIgnoringBackKey = {"Gamma"};
        return host;
    }

    // Configures the application; loading runs in the frames that follow.
    TestApplication& Configure(TavrinSceneHost host, std::string fatalErrorScene = "FatalError") {
        application.emplace(preferences, stage, std::move(host));
        TavrinApplicationConfiguration configuration;
        configuration.ExcludeScene("RootScene");
        configuration.SplashScene = "Splash";
        configuration.WelcomeScene = "Home";
        configuration.FatalErrorScene = std::move(fatalErrorScene);
        configuration.InputBlockerObject = &blocker;
        configuration.InGameDebugConsoleObject = &console;
        application->Configure(std::move(configuration));
        return *application;
    }
    // Configures and runs frames until the welcome scene is shown.
    TavrinSceneManager& Start() {
        Configure(Host());
        // Enough frames for the whole set and the welcome scene. The log is emptied afterwards, so
        // a test sees only the lines it causes itself.
        Frames(40);
        EXPECT_EQ(Manager().ActiveSceneName(), "Home");
        log.clear();
        return Manager();
    }
    TavrinSceneManager& Manager() { return application->SceneManager(); }

    void Frame() { loop.RunFrames(1); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }
    // Runs `task` to its end, frame by frame.
    template <class T>
    decltype(auto) Finish(base::Task<T>& task, int frames = 60) {
        for (int i = 0; i < frames && !task.IsCompleted(); ++i) Frame();
        EXPECT_TRUE(task.IsCompleted());
        return task.Result();
    }
    void Run(base::Task<> task) { Finish(task); }
    // Needs a shown scene of the probe class; for a scene of another class the cast to a reference
    // throws std::bad_cast.
    ProbeFrameScene& Active() { return dynamic_cast<ProbeFrameScene&>(*Manager().ActiveScene()); }
    std::vector<std::string> HistoryNames() {
        std::vector<std::string> names;
        for (auto& entry : Manager().History()) names.push_back(entry.Name);
        return names;
    }

    // A transition is a fade out and a fade in, so 8 frames of fading. Tests wait 2 * FadeFrames
    // plus a few more, for instance 10 or 12 frames, to see it through.
    static constexpr int FadeFrames = 4;
    std::vector<std::string> log;
    // The members are ordered by need: the stage comes before the two objects hung on its root,
    // and the application after the stage and the preferences it refers to.
    platform::SafeArea safeArea{0, 0, 1080, 1920};
    engine::Stage stage{1080, 1920};
    engine::DisplayObject& blocker = stage.Root().AddChild("InputBlocker");
    engine::DisplayObject& console = stage.Root().AddChild("LogConsole");
    engine::UiDriver ui{loop.frames};  // used only once the loop below is built
    platform::MemoryPreferences preferences;
    std::optional<TestApplication> application;
    HeadlessLoop loop;  // destroyed first: waits still pending unwind while everything else exists
};

}  // namespace

// --- loading ---

TEST_F(SceneManager, LoadingShowsTheSplashWithProgressThenTheWelcomeScene) {
    // Holds the splash after the last scene is loaded, so the state between loading and welcome
    // scene can be checked without hitting an exact frame.
    ProbeSplashScene::mayEnd = false;
    Configure(Host());
    Frames(30);
    auto& manager = Manager();
    EXPECT_FALSE(manager.IsWelcomeSceneShown());
    EXPECT_FALSE(manager.ActiveSceneName());
    EXPECT_TRUE(stage.Root().Find("Scenes/Splash")->ActiveSelf());
    // Splash and fatal-error scene first, then the rest; 13 names once the excluded and blank ones are gone.
    EXPECT_EQ(ProbeSplashScene::texts,
              (std::vector<std::string>{"Loading Home", "Loading Alpha", "Loading Beta", "Loading Gamma", "Loading Kept",
                                        "Loading Sky", "Loading AskPopup", "Loading ProcessingPopup", "Loading Failing",
                                        "Loading Slow", "Loading OwnLoop"}));
    // One 0 at the beginning, eleven values for the scenes named above, and a closing 1. The
    // splash and the fatal-error scene are already there when the first text appears, so Home is
    // the third of 13 names and gives 3/13, and the last scene gives 13/13.
    ASSERT_EQ(ProbeSplashScene::progress.size(), 13u);
    EXPECT_EQ(ProbeSplashScene::progress.front(), 0.0f);
    EXPECT_FLOAT_EQ(ProbeSplashScene::progress[1], 3.0f / 13.0f);
    EXPECT_FLOAT_EQ(ProbeSplashScene::progress[11], 1.0f);
    EXPECT_EQ(ProbeSplashScene::progress.back(), 1.0f);
    EXPECT_FALSE(TavrinScene::LoadInactive);
    EXPECT_FALSE(stage.Root().Find("Scenes/RootScene"));

    ProbeSplashScene::mayEnd = true;
    Frames(3);
    EXPECT_FALSE(stage.Root().Find("Scenes/Splash")->ActiveSelf());
    EXPECT_TRUE(manager.IsWelcomeSceneShown());
    EXPECT_EQ(manager.ActiveSceneName(), "Home");
    // The cookie goes up by one with each scene shown, and the welcome scene is the first.
    EXPECT_EQ(manager.ActiveSceneCookie(), 1);
    EXPECT_TRUE(manager.IsInputEnabled());
    EXPECT_TRUE(manager.IsPhysicalBackEnabled());
    // Every template was woken once, hidden, and stays inactive under its holder.
    int awakened = 0;
    // Adds 1 for each line that ends with the hook's name, because a bool converts to 0 or 1.
    for (auto& line : log) awakened += line.ends_with(".OnAwake");
    EXPECT_EQ(awakened, 7);  // the ProbeFrameScene assets: Home, Alpha, Beta, Gamma, Kept, Failing, Slow
    auto& scenes = *stage.Root().Find("Scenes");
    for (std::size_t i = 0; i < scenes.ChildCount(); ++i) EXPECT_FALSE(scenes.Child(i).ActiveSelf()) << scenes.Child(i).Name();
    EXPECT_EQ(log.front(), "fader on FadeInOut");
    // The first scene after a reset comes without a fade.
    EXPECT_EQ(std::count(log.begin(), log.end(), "fade out"), 0);
    // A second loading is refused through the returned task, so the exception shows up when its
    // result is taken.
    auto again = manager.LoadScenes();
    EXPECT_THROW(again.Result(), base::InvalidOperationException) << "loading happens once";
}

TEST_F(SceneManager, AnAssetWithoutSceneComponentFailsTheLoading) {
    auto& application = Configure(Host("BrokenSet"));
    Frames(10);
    EXPECT_EQ(application.unhandled, (std::vector<std::string>{"'NoScene' is not a valid TavrinScene"}));
    // The flag is shared by all scenes and has to be lowered after a failure too. Left up, it
    // would mark instances made later as templates.
    EXPECT_FALSE(TavrinScene::LoadInactive);
    EXPECT_FALSE(Manager().IsWelcomeSceneShown());
}

TEST_F(SceneManager, AMissingSceneSetIsAClearError) {
    auto& application = Configure(Host("NoSuchSet"));
    Frames(2);
    ASSERT_EQ(application.unhandled.size(), 1u);
    // Only the end of the message is compared, as the path in front of the file name depends on
    // where the sources lie.
    EXPECT_NE(application.unhandled[0].find("NoSuchSet.json': not found"), std::string::npos);
}

// --- navigation ---

TEST_F(SceneManager, GoGoForwardAndBackFollowTheHistoryRules) {
    auto& manager = Start();
    struct Step {
        const char* action;
        const char* scene;
        std::string shown;
        std::vector<std::string> history;
    };
    // The history lists the scenes under the shown one. Going to a scene already in it cuts the
    // list at that scene: from Home, Alpha, Beta a go to Alpha leaves Home. A plain go otherwise
    // adds the scene being left, and so does forward, which never looks for the target in the
    // list.
    const std::vector<Step> steps = {
        {"go", "Alpha", "Alpha", {"Home"}},
        {"go", "Beta", "Beta", {"Home", "Alpha"}},
        {"go", "Gamma", "Gamma", {"Home", "Alpha", "Beta"}},
        {"go", "Alpha", "Alpha", {"Home"}},  // pops Beta and Alpha
        {"go-no-history", "Beta", "Beta", {"Home"}},
        {"back", "", "Home", {}},
        {"back", "", "Home", {}},  // nothing remembered: nothing happens
        {"forward", "Alpha", "Alpha", {"Home"}},
        {"forward", "Alpha", "Alpha", {"Home", "Alpha"}},  // no test for the current scene
        {"go", "Home", "Home", {}},
    };
    for (const auto& step : steps) {
        const std::string action = step.action;
        if (action == "go") Run(manager.Go(step.scene, {{"From", std::string("go")}}));
        // Without history the scene being left is not remembered. Beta is shown over Alpha here,
        // yet the next back leads to Home.
        if (action == "go-no-history") Run(manager.Go(step.scene, {}, false));
        if (action == "forward") Run(manager.GoForward(step.scene));
        if (action == "back") Run(manager.Back());
        EXPECT_EQ(manager.ActiveSceneName(), step.shown) << action << " " << step.scene;
        EXPECT_EQ(manager.CurrentEntry().Name, step.shown);
        EXPECT_EQ(HistoryNames(), step.history) << action << " " << step.scene;
    }
    EXPECT_TRUE(manager.IsInputEnabled());
}

TEST_F(SceneManager, GoToTheShownSceneDoesNothingEvenWithOtherArguments) {
    auto& manager = Start();
    Run(manager.Go("Alpha", {{"Level", 1}}));
    // The cookie and the instance both have to stay as they are. The arguments of the second call
    // are dropped with it, so Level is still 1.
    const int cookie = manager.ActiveSceneCookie();
    auto* scene = manager.ActiveScene();
    Run(manager.Go("Alpha", {{"Level", 2}}));
    EXPECT_EQ(manager.ActiveScene(), scene);
    EXPECT_EQ(manager.ActiveSceneCookie(), cookie);
    EXPECT_EQ(scene->Arguments().GetValue<int>("Level"), 1);
}

TEST_F(SceneManager, BackGivesTheVeryArgumentsObjectToAFreshInstance) {
    auto& manager = Start();
    Run(manager.Go("Alpha", {{"Level", 7}}));
    // The shared pointer is kept to compare identity: coming back must hand over this same object,
    // not an equal copy.
    const auto arguments = manager.ActiveScene()->SharedArguments();
    const auto* first = manager.ActiveScene();
    Run(manager.Go("Beta"));
    log.clear();
    Run(manager.Back());
    EXPECT_EQ(manager.ActiveSceneName(), "Alpha");
    EXPECT_EQ(manager.ActiveScene()->SharedArguments(), arguments);
    EXPECT_EQ(manager.ActiveScene()->Arguments().GetValue<int>("Level"), 7);
    // The address is only compared. The scene it belonged to was not kept and is gone since the
    // change to Beta.
    EXPECT_NE(manager.ActiveScene(), first);
    EXPECT_NE(std::find(log.begin(), log.end(), "Alpha.OnStart"), log.end());
}

TEST_F(SceneManager, AKeptSceneIsHiddenAndShownAgainWithoutAnotherStart) {
    auto& manager = Start();
    Run(manager.Go("Kept", {{"Round", 1}}));
    auto* kept = manager.ActiveScene();
    Run(manager.Go("Alpha"));
    // A kept scene moves to a holder of its own and is switched off there, apart from the
    // templates under "Scenes".
    ASSERT_TRUE(stage.Root().Find("InMemoryScenes/Kept"));
    EXPECT_FALSE(stage.Root().Find("InMemoryScenes/Kept")->ActiveSelf());
    log.clear();
    Run(manager.Go("Kept", {{"Round", 2}}));
    EXPECT_EQ(manager.ActiveScene(), kept);
    // The instance is the old one but it gets the new arguments. As OnStart does not run again, a
    // kept scene cannot count on that hook to read them.
    EXPECT_EQ(kept->Arguments().GetValue<int>("Round"), 2);
    EXPECT_FALSE(stage.Root().Find("InMemoryScenes/Kept"));
    for (const char* hook : {"Kept.OnStart", "Kept.OnLocalize", "Kept.OnStartAsync", "Kept.Awake"})
        EXPECT_EQ(std::find(log.begin(), log.end(), hook), log.end()) << hook;
}

TEST_F(SceneManager, ADiscardedKeptSceneEndsWithItsTasksAndTheNextGoShowsAFreshOne) {
    auto& manager = Start();
    EXPECT_FALSE(manager.KeptScene("Kept"));
    manager.DiscardKeptScene("Kept");  // none kept: nothing happens
    Run(manager.Go("Kept", {{"Round", 1}}));
    auto* kept = manager.ActiveScene();
    bool taskEnded = false;
    // The task belongs to the kept scene and would run forever. Its end therefore has to come from
    // the owner's end, which shows as OwnerGoneException at the wait. The exception is thrown on,
    // and the empty list of unhandled failures at the end of the test shows that it is not
    // reported.
    TavrinAsync::Run(*kept, [&taskEnded]() -> base::Task<> {
        try {
            for (;;) co_await base::NextFrame();
        } catch (const base::OwnerGoneException&) {
            taskEnded = true;
            throw;
        }
    });
    Run(manager.Go("Alpha"));
    EXPECT_EQ(manager.KeptScene("Kept"), kept);
    EXPECT_FALSE(manager.KeptScene("Alpha"));
    Frames(3);
    EXPECT_FALSE(taskEnded) << "a kept scene's tasks go on while it waits";

    log.clear();
    manager.DiscardKeptScene("Kept");
    // The manager forgets the scene at once, while the object and its tasks end in the frames that
    // follow.
    EXPECT_FALSE(manager.KeptScene("Kept"));
    Frames(2);
    EXPECT_TRUE(taskEnded);
    EXPECT_NE(std::find(log.begin(), log.end(), "Kept.OnDestroy"), log.end());
    EXPECT_FALSE(stage.Root().Find("InMemoryScenes/Kept"));

    log.clear();
    Run(manager.Go("Kept", {{"Round", 2}}));
    EXPECT_NE(std::find(log.begin(), log.end(), "Kept.OnStart"), log.end()) << "the discarded one came back";
    EXPECT_EQ(manager.ActiveScene()->Arguments().GetValue<int>("Round"), 2);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(SceneManager, AKeptSceneDiscardedInTheFrameItIsShownAgainIsNotTheOneShown) {
    auto& manager = Start();
    Run(manager.Go("Kept"));
    auto* first = manager.ActiveScene();
    Run(manager.Go("Alpha"));
    // The raw pointer must not be followed once the scene is destroyed, so its life is watched
    // through this handle. Comparing addresses would prove little, as a new instance may get the
    // old one's place in memory.
    const auto life = first->Liveness();
    manager.DiscardKeptScene("Kept");
    Run(manager.Go("Kept"));  // still on the stage until the end of the frame, and not shown
    EXPECT_TRUE(life.expired());
    EXPECT_NE(manager.ActiveScene(), nullptr);
    EXPECT_EQ(manager.ActiveSceneName(), "Kept");
}

TEST_F(SceneManager, ASceneChangeRunsTheHooksInTheirOrder) {
    auto& manager = Start();
    Run(manager.Go("Alpha"));
    log.clear();
    auto go = manager.Go("Beta");
    // The two fades take 8 frames, and the four extra ones cover the start of Beta, its first
    // update and the removal of Alpha.
    Frames(2 * FadeFrames + 4);
    ASSERT_TRUE(go.IsCompleted());
    // The old scene is switched off before the new one wakes, and the start hooks run once the
    // fade in has begun. Alpha is destroyed only after Beta's first update, so for a short while
    // both exist. The activation comes last.
    EXPECT_EQ(log, (std::vector<std::string>{"fade out", "Alpha.OnDisable", "Beta.Awake", "fade in", "Beta.OnStart",
                                             "Beta.OnLocalize", "Beta.OnStartAsync", "Beta.OnUpdate",
                                             "Alpha.OnDestroy", "activated Beta"}));
    // Home was 1, Alpha 2 and Beta is 3.
    EXPECT_EQ(manager.ActiveSceneCookie(), 3);
}

TEST_F(SceneManager, InputIsBlockedDuringATransitionAndAfterwardsAgainFree) {
    auto& manager = Start();
    auto go = manager.Go("Alpha");
    // The block is up as soon as the call returns, before any frame. A tap in the same frame can
    // therefore not start a second transition.
    EXPECT_FALSE(manager.IsInputEnabled());
    EXPECT_TRUE(blocker.ActiveSelf());
    EXPECT_TRUE(stage.Input().IsBlocked());
    Finish(go);
    EXPECT_TRUE(manager.IsInputEnabled());
    EXPECT_FALSE(blocker.ActiveSelf());
    EXPECT_FALSE(stage.Input().IsBlocked());
}

TEST_F(SceneManager, AFailedShowLeavesInputFreeAndTheCurrentEntry) {
    auto& manager = Start();
    struct Case {
        const char* scene;
        const char* message;
    };
    // The first name has no scene at all. The second is loaded, but it is a popup and cannot be
    // shown as a frame scene, hence the other message.
    for (const Case& c : {Case{"Nope", "'Nope' scene is not found"},
                          Case{"AskPopup", "'AskPopup' is not a valid TavrinScene"}}) {
        auto go = manager.Go(c.scene);
        Frames(2 * FadeFrames + 2);
        ASSERT_TRUE(go.IsFaulted());
        try {
            go.Result();
        } catch (const base::Exception& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(manager.IsInputEnabled()) << c.scene;
        // The entry has to be put back along with the input. Otherwise the next navigation would
        // remember a scene that was never shown.
        EXPECT_EQ(manager.CurrentEntry().Name, "Home");
        EXPECT_EQ(manager.ActiveSceneName(), "Home") << "the shown scene stays";
    }
}

TEST_F(SceneManager, AFailingFadeReleasesTheInputBlock) {
    auto host = Host();
    // The welcome scene comes without a fade, so loading gets past this fader and the failure
    // first appears with the navigation below. It is thrown one frame in, when input is already
    // blocked.
    host.Fader.FadeOut = [](engine::DisplayObject&, float) -> base::Task<> {
        co_await base::NextFrame();
        throw base::Exception("no fade");
    };
    Configure(std::move(host));
    Frames(40);
    auto& manager = Manager();
    auto go = manager.Go("Alpha");
    Frames(3);
    EXPECT_TRUE(go.IsFaulted());
    EXPECT_TRUE(manager.IsInputEnabled());
    EXPECT_EQ(manager.CurrentEntry().Name, "Home");
}

TEST_F(SceneManager, ATapStartsATransitionThatSwallowsFurtherTaps) {
    auto& manager = Start();
    ui.Tap("Next");  // GoForward("Beta") with input blocked
    EXPECT_FALSE(manager.IsInputEnabled());
    // The history is read right after the tap and already holds Home, so the step is recorded when
    // the transition starts. A second tap let through would add another entry, since forward does
    // not check the current scene.
    const auto before = manager.History().size();
    ui.Tap("Next");  // swallowed by the blocked input
    Frames(2 * FadeFrames + 2);
    EXPECT_EQ(manager.ActiveSceneName(), "Beta");
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{"Home"}));
    EXPECT_EQ(before, 1u);
    EXPECT_TRUE(manager.IsInputEnabled());
}

// --- popups ---

TEST_F(SceneManager, APopupGivesItsResultAndIsRemoved) {
    auto& manager = Start();
    // The task stands for the whole life of the popup and finishes with the answer, not when the
    // popup appears. It takes a frame or two until the popup is there.
    auto popup = manager.Popup("AskPopup", TavrinSceneArguments{{"Title", std::string("Sure?")}});
    Frames(2);
    ASSERT_TRUE(manager.ActivePopup());
    EXPECT_EQ(manager.ActivePopup()->Arguments().GetValue<std::string>("Title"), "Sure?");
    EXPECT_TRUE(manager.IsInputEnabled()) << "opening a popup neither blocks input nor fades";
    EXPECT_EQ(std::count(log.begin(), log.end(), "fade out"), 0);
    // The button's handler receives its number from the asset and passes it to Close, and that
    // number becomes the result of the task.
    ui.Tap("Yes");
    EXPECT_EQ(Finish(popup), 2);
    EXPECT_FALSE(manager.ActivePopup());
    EXPECT_FALSE(ui.IsActive("AskPopup/Yes"));
}

TEST_F(SceneManager, APopupWithoutArgumentsHasNone) {
    auto& manager = Start();
    auto popup = manager.Popup("AskPopup");
    Frames(2);
    ASSERT_TRUE(manager.ActivePopup());
    // No arguments is a state of its own, different from an empty set: asking for them throws, so
    // a popup that can be opened without any has to check first.
    EXPECT_FALSE(manager.ActivePopup()->HasArguments());
    EXPECT_THROW((void)manager.ActivePopup()->Arguments(), base::InvalidOperationException);
    manager.ClosePopup(5);
    EXPECT_EQ(Finish(popup), 5);
}

TEST_F(SceneManager, OnlyOnePopupAtATimeEvenWhenTwoOpenInOneFrame) {
    auto& manager = Start();
    auto first = manager.Popup("AskPopup");
    // Both calls come before any frame, when no popup is up yet. The second still has to lose, and
    // the first must not be disturbed by it.
    auto second = manager.Popup("AskPopup");
    Frames(2);
    ASSERT_TRUE(second.IsFaulted());
    try {
        second.Result();
    } catch (const base::NotSupportedException& e) {
        EXPECT_STREQ(e.what(), "Multiple popup scenes are not supported");
    }
    auto third = manager.Popup("AskPopup");
    // With a popup already open the refusal is immediate, without a frame in between.
    EXPECT_TRUE(third.IsFaulted());
    EXPECT_THROW(third.Result(), base::NotSupportedException);
    ASSERT_TRUE(manager.ActivePopup());
    manager.ClosePopup(1);
    EXPECT_EQ(Finish(first), 1);
}

TEST_F(SceneManager, APopupClosedFromOutsideGivesMinusOne) {
    auto& manager = Start();
    // The rounds build on each other: nothing resets the manager after the second, so the third
    // opens its popup with the fatal-error scene still up. In all three the waiting caller gets -1
    // instead of being left hanging.
    for (const char* how : {"reset", "fatal", "unhandled"}) {
        auto popup = manager.Popup("AskPopup");
        Frames(2);
        ASSERT_TRUE(manager.ActivePopup()) << how;
        const std::string what = how;
        if (what == "reset") Run(manager.Reset());
        if (what == "fatal") manager.GoToFatalErrorScene(std::make_exception_ptr(base::Exception("x")));
        if (what == "unhandled") application->UnhandledException(std::make_exception_ptr(base::Exception("y")));
        EXPECT_EQ(Finish(popup), -1) << how;
        EXPECT_FALSE(manager.ActivePopup());
    }
}

TEST_F(SceneManager, NavigationLeavesThePopupOpen) {
    auto& manager = Start();
    auto popup = manager.Popup("AskPopup");
    Frames(2);
    // The popup is not part of the frame scene. Changing the scene neither closes it nor finishes
    // its task, and it can still be answered over the new scene.
    Run(manager.Go("Alpha"));
    EXPECT_TRUE(manager.ActivePopup());
    manager.ClosePopup(3);
    EXPECT_EQ(Finish(popup), 3);
}

TEST_F(SceneManager, AProcessingPopupIsClosedByDisposingItsContext) {
    auto& manager = Start();
    auto opening = manager.ProcessingPopup("Working");
    // There are two tasks here. This one finishes when the popup is up and gives the context; the
    // context's own task finishes when the popup closes.
    auto context = Finish(opening);
    ASSERT_TRUE(context);
    EXPECT_EQ(manager.ActivePopup(), context->Scene());
    EXPECT_EQ(context->Scene()->Arguments().GetValue<std::string>("Message"), "Working");
    EXPECT_TRUE(context->SceneRoot()->ActiveInHierarchy());
    // Closing takes effect within the call. Nobody answered, so the task gives -1, as with a popup
    // closed from outside.
    context->Dispose();
    EXPECT_FALSE(manager.ActivePopup());
    EXPECT_EQ(Finish(context->Task()), -1);
}

TEST_F(SceneManager, DisposingAStaleContextLeavesTheNextPopupOpen) {
    auto& manager = Start();
    auto opening = manager.ProcessingPopup("One");
    auto stale = Finish(opening);
    manager.ClosePopup(4);
    EXPECT_EQ(Finish(stale->Task()), 4);
    auto popup = manager.Popup("AskPopup");
    Frames(2);
    // Destroying the context disposes it. Its own popup is closed already, so it must do nothing
    // now: closing whatever popup is active would take away the wrong one.
    stale.reset();
    EXPECT_TRUE(manager.ActivePopup());
    manager.ClosePopup(0);
    EXPECT_EQ(Finish(popup), 0);
}

// --- failures ---

TEST_F(SceneManager, AFailingSceneStartShowsTheFatalErrorScene) {
    auto& manager = Start();
    auto popup = manager.Popup("AskPopup");
    Frames(2);
    // The navigation itself succeeds, because the scene is shown before its start fails. The
    // failure therefore goes to the application and not to the caller of Go.
    Run(manager.Go("Failing"));
    auto& failing = Active();
    Frames(4);
    EXPECT_EQ(application->unhandled, (std::vector<std::string>{"start failed"}));
    EXPECT_FALSE(failing.IsStarted());
    EXPECT_EQ(Finish(popup), -1);
    auto* fatal = stage.Root().Find("FatalError");
    ASSERT_TRUE(fatal);
    EXPECT_TRUE(fatal->ActiveInHierarchy());
    // The last child of the root is drawn over its siblings, so the scene has to be moved to the
    // end when it is shown.
    EXPECT_EQ(fatal->SiblingIndex(), stage.Root().ChildCount() - 1) << "over everything";
    auto* scene = fatal->GetComponentInChildren<TavrinFatalErrorScene>(true);
    ASSERT_TRUE(scene && scene->Exception);
    EXPECT_THROW(std::rethrow_exception(scene->Exception), base::Exception);
    // The frame scene and the history stay.
    EXPECT_EQ(manager.ActiveSceneName(), "Failing");
    EXPECT_EQ(HistoryNames(), (std::vector<std::string>{"Home"}));
    Run(manager.Reset());
    // A reset hides the object but does not remove it, so it can be shown again for a later
    // failure.
    EXPECT_FALSE(fatal->ActiveSelf());
}

namespace {

// One broken scene set per case. splashLoaded tells whether loading got as far as the splash: when
// the list of scenes itself cannot be read, it is never made.
struct FailedLoadingCase {
    const char* sceneSet;
    const char* asset;   // the end of the file name the failure gives
    const char* reason;  // a piece of the reason
    bool splashLoaded;
};

class FailedLoading : public SceneManager, public ::testing::WithParamInterface<FailedLoadingCase> {};

// Empty when no fatal-error scene is shown and also when the failure shown is not about a file, so
// a caller has to test it before use.
std::optional<TavrinFatalErrorScene::BrokenFile> ShownFile(TavrinSceneManager& manager) {
    auto* scene = manager.FatalErrorScene();
    return scene ? TavrinFatalErrorScene::BrokenFileOf(scene->Exception) : std::nullopt;
}

}  // namespace

TEST_P(FailedLoading, EndsOnTheFatalErrorSceneNamingTheFileAndTheSplashGoes) {
    const auto& c = GetParam();
    auto& application = Configure(Host(c.sceneSet));
    Frames(40);
    auto& manager = Manager();
    // Exactly one report: ending the loading early must not produce further failures on top of the
    // first.
    EXPECT_EQ(application.unhandled.size(), 1u);
    ASSERT_TRUE(manager.IsFatalErrorSceneShown());
    const auto file = ShownFile(manager);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Asset.ends_with(c.asset)) << file->Asset;
    EXPECT_NE(file->Reason.find(c.reason), std::string::npos) << file->Reason;
    EXPECT_TRUE(stage.Root().Find("FatalError")->ActiveInHierarchy());
    // The splash waits for nothing any more, and no scene of the set is shown behind the failure.
    auto* splash = stage.Root().Find("Scenes/Splash");
    EXPECT_EQ(splash != nullptr, c.splashLoaded);
    if (splash) {
        // The splash normally waits in LoadingComplete before it goes. After a failure it has to
        // disappear all the same, or it would stay on behind the error.
        EXPECT_FALSE(splash->ActiveSelf());
    }
    EXPECT_FALSE(manager.IsWelcomeSceneShown());
    EXPECT_FALSE(manager.ActiveSceneName());
    EXPECT_FALSE(stage.Root().Find("Scenes/Alpha")) << "loading stops at the failure";
    EXPECT_FALSE(TavrinScene::LoadInactive);
}

// The last argument names each case after its scene set. GoogleTest requires these names to be
// unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Sets, FailedLoading,
    ::testing::Values(FailedLoadingCase{"BrokenSet", "NoScene.json", "it has no scene component", true},
                      FailedLoadingCase{"MissingSet", "Nowhere.json", "not found", true},
                      FailedLoadingCase{"TruncatedSet", "Truncated.json", "bad JSON: parse error at line 1, column 55", true},
                      FailedLoadingCase{"NoSuchSet", "NoSuchSet.json", "not found", false}),
    [](const auto& info) { return std::string(info.param.sceneSet); });

TEST_F(SceneManager, AFailureBeforeTheFatalErrorSceneIsThereIsShownOnceItIsAndEndsTheLoading) {
    ProbeSplashScene::mayEnd = false;
    Configure(Host());
    auto& manager = Manager();
    // No frame has run, so there is no fatal-error scene to show yet. The manager has to remember
    // the failure and bring it up once that scene is loaded.
    manager.GoToFatalErrorScene(std::make_exception_ptr(engine::ResourceException("Texts.json", "bad JSON")));
    manager.GoToFatalErrorScene(std::make_exception_ptr(base::Exception("a consequence")));
    EXPECT_FALSE(manager.IsFatalErrorSceneShown());
    Frames(40);
    ASSERT_TRUE(manager.IsFatalErrorSceneShown());
    EXPECT_EQ(ShownFile(manager)->Asset, "Texts.json") << "the first failure is the one shown";
    EXPECT_FALSE(stage.Root().Find("Scenes/Splash")) << "the splash is not even loaded";
    EXPECT_TRUE(ProbeSplashScene::texts.empty());
    EXPECT_FALSE(manager.IsWelcomeSceneShown());
    // The failures were given straight to the manager, so the application's handler has nothing to
    // record.
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(SceneManager, AnUnreadableFatalErrorAssetGivesWayToItsSceneClassOnAPlainObject) {
    auto& application = Configure(Host(), "BrokenFatal");
    Frames(40);
    auto& manager = Manager();
    ASSERT_TRUE(manager.IsFatalErrorSceneShown());
    // The class was registered under the asset's name, and that is enough to build the scene
    // without its asset. The asset's own parse error becomes the failure shown.
    EXPECT_TRUE(dynamic_cast<ProbeFatalScene*>(manager.FatalErrorScene()));
    const auto file = ShownFile(manager);
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Asset.ends_with("BrokenFatal.json")) << file->Asset;
    EXPECT_NE(file->Reason.find("bad JSON: parse error at line 1, column"), std::string::npos) << file->Reason;
    EXPECT_EQ(application.unhandled.size(), 1u);
    EXPECT_FALSE(manager.IsWelcomeSceneShown());
}

TEST_F(SceneManager, AFatalErrorSceneWithoutAssetIsBuiltFromItsClassWithoutComplaint) {
    auto& application = Configure(Host(), "CodeFatal");
    Frames(40);
    auto& manager = Manager();
    EXPECT_EQ(manager.ActiveSceneName(), "Home");
    // A fatal-error scene with no asset at all is allowed, unlike one whose asset is damaged.
    // Loading goes on to the welcome scene.
    EXPECT_TRUE(application.unhandled.empty());
    EXPECT_FALSE(manager.IsFatalErrorSceneShown());
    EXPECT_FALSE(manager.FatalErrorScene());
    // The scene is available directly after this call, with no frame run, and knows its name
    // although no asset gave it one.
    manager.GoToFatalErrorScene(std::make_exception_ptr(base::Exception("late")));
    auto* scene = dynamic_cast<ProbeFatalScene*>(manager.FatalErrorScene());
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->SceneName(), "CodeFatal");
    EXPECT_FALSE(TavrinFatalErrorScene::BrokenFileOf(scene->Exception)) << "not a file failure";
}

TEST_F(SceneManager, TheFatalErrorSceneTakesTapsAndTheBackKeyWhateverBlocksTheRest) {
    auto& manager = Start();
    Run(manager.Go("Alpha"));
    // Raises the count before the failure, as a transition under way would. The error scene has to
    // be usable all the same.
    manager.DisableInput();
    ASSERT_TRUE(stage.Input().IsBlocked());
    const auto first = std::make_exception_ptr(base::Exception("first"));
    manager.GoToFatalErrorScene(first);
    manager.GoToFatalErrorScene(std::make_exception_ptr(base::Exception("second")));
    EXPECT_EQ(manager.FatalErrorScene()->Exception, first) << "the first failure stays on screen";
    EXPECT_FALSE(stage.Input().IsBlocked());
    EXPECT_FALSE(blocker.ActiveSelf());
    // Showing the error lifts the block on the stage but leaves the manager's count alone, so the
    // two differ until Reset brings the count back to zero.
    EXPECT_FALSE(manager.IsInputEnabled()) << "the count is kept";
    log.clear();
    ui.Press(platform::Key::Escape);
    Frames(2 * FadeFrames + 2);
    EXPECT_EQ(log, (std::vector<std::string>{"fatal back"}));
    EXPECT_EQ(manager.ActiveSceneName(), "Alpha") << "no navigation under the fatal-error scene";
    Run(manager.Reset());
    EXPECT_FALSE(manager.IsFatalErrorSceneShown());
    EXPECT_FALSE(manager.FatalErrorScene());
    EXPECT_TRUE(manager.IsInputEnabled());
}

TEST_F(SceneManager, ASceneSafeWaitFailsWhenTheSceneChangesUnderIt) {
    auto& manager = Start();
    // A wait that is already over passes its result through, as the scene had no chance to change.
    auto unchanged = manager.SceneSafe(base::FromResult(5));
    EXPECT_EQ(Finish(unchanged), 5);

    // The scene is noted when the wait begins and compared after it. Go replaces Home with Alpha
    // meanwhile, and 20 more frames make sure that the inner wait has ended before the task is
    // checked.
    auto changed = manager.SceneSafe(WaitFrames(20));
    Run(manager.Go("Alpha"));
    Frames(20);
    ASSERT_TRUE(changed.IsFaulted());
    EXPECT_THROW(changed.Result(), TavrinSceneIsChangedException);

    // Under TavrinAsync.Run the rest of the handler is dropped without report.
    bool reached = false;
    TavrinAsync::Run([&manager, &reached]() -> base::Task<> {
        co_await manager.SceneSafe(WaitFrames(20));
        reached = true;
    });
    Run(manager.Go("Beta"));
    Frames(20);
    // The line after the wait never runs, so a handler does not go on working for a scene that has
    // left. The exception ends quietly and is not listed as unhandled.
    EXPECT_FALSE(reached);
    EXPECT_TRUE(application->unhandled.empty());
}

// --- back key, safe area, screen size ---

TEST_F(SceneManager, EscapeIsTheBackSwitch) {
    auto& manager = Start();
    Run(manager.Go("Alpha"));
    struct Case {
        const char* why;
        std::function<void()> arrange;
        std::function<void()> undo;
        bool goesBack;
    };
    // The order matters: the first two cases must leave Alpha on screen for the next one, and the
    // last one goes back to Home.
    const std::vector<Case> cases = {
        {"switch off", [&] { manager.DisablePhysicalBack(); }, [&] { manager.EnablePhysicalBack(); }, false},
        {"input blocked", [&] { manager.DisableInput(); }, [&] { manager.EnableInput(); }, false},
        {"allowed", [] {}, [] {}, true},
    };
    for (const auto& c : cases) {
        c.arrange();
        ui.Press(platform::Key::Escape);
        // Runs long enough for a whole transition, so a step back that should not happen would be
        // seen. The switch is restored only afterwards, when the key has been dealt with.
        Frames(2 * FadeFrames + 2);
        c.undo();
        EXPECT_EQ(manager.ActiveSceneName(), c.goesBack ? "Home" : "Alpha") << c.why;
    }
    // Gamma stands in the host's list of scenes that ignore the back key.
    Run(manager.Go("Gamma"));
    ui.Press(platform::Key::Escape);
    Frames(2 * FadeFrames + 2);
    EXPECT_EQ(manager.ActiveSceneName(), "Gamma") << "a scene that ignores the back key";
}

TEST_F(SceneManager, WhileAPopupIsOpenTheBackKeyIsThePopupsNeverTheScreens) {
    auto& manager = Start();
    struct Case {
        const char* screen;          // Alpha goes back on the key, Gamma ignores it
        std::optional<int> answer;   // the popup's own answer to the key
        int result;
    };
    // The popup gives its own answer if it has one, and otherwise the base class closes it with
    // -1. Each variant runs over a screen that reacts to the key and over one that ignores it,
    // since neither may make a difference. Going to Alpha a second time does nothing, as it is
    // still shown.
    for (const Case& c : {Case{"Alpha", std::nullopt, -1}, Case{"Alpha", 0, 0}, Case{"Gamma", std::nullopt, -1},
                          Case{"Gamma", 1, 1}}) {
        SCOPED_TRACE(std::string(c.screen) + " answering " + (c.answer ? std::to_string(*c.answer) : "nothing"));
        Run(manager.Go(c.screen));
        auto popup = manager.Popup("AskPopup");
        Frames(2);
        auto* scene = dynamic_cast<ProbePopupScene*>(manager.ActivePopup());
        ASSERT_TRUE(scene);
        scene->BackAnswer = c.answer;
        ui.Press(platform::Key::Escape);
        EXPECT_EQ(Finish(popup), c.result);
        EXPECT_FALSE(manager.ActivePopup());
        // The popup closes first and the key must not be handled again by the screen, so a full
        // transition's time passes before the scene is compared.
        Frames(2 * FadeFrames + 2);
        EXPECT_EQ(manager.ActiveSceneName(), c.screen) << "the key reached the screen under the popup";
        EXPECT_TRUE(application->unhandled.empty());
    }
    // With the popup gone the key is the screen's again.
    Run(manager.Go("Alpha"));
    ui.Press(platform::Key::Escape);
    Frames(2 * FadeFrames + 2);
    EXPECT_EQ(manager.ActiveSceneName(), "Home");
}

TEST_F(SceneManager, APopupStillOpeningTakesTheBackKeyToo) {
    auto& manager = Start();
    Run(manager.Go("Alpha"));
    auto popup = manager.Popup("AskPopup");  // shown from the next frame, in which the key arrives
    ui.Press(platform::Key::Escape);
    Frames(2 * FadeFrames + 2);
    EXPECT_EQ(manager.ActiveSceneName(), "Alpha");
    ASSERT_TRUE(manager.ActivePopup()) << "a key pressed before the popup was up closed it";
    manager.ClosePopup(2);
    EXPECT_EQ(Finish(popup), 2);
}

TEST_F(SceneManager, TheSafeAreaIsAppliedAndAScreenSizeChangeNoticedOnce) {
    safeArea = {0, 100, 1080, 1700};
    Start();
    Frames(1);
    auto* rect = Active().SafeAreaTransform;
    ASSERT_TRUE(rect);
    // The area begins 100 above the lower edge and is 1700 high, so it ends at 1800. That is 120
    // below the top of the 1920 high screen and gives -120 for the upper offset.
    EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 100));
    EXPECT_EQ(rect->OffsetMax(), glm::vec2(0, -120));
    EXPECT_EQ(std::count(log.begin(), log.end(), "Home.OnScreenSizeChanged"), 0);

    // Half the pixels: the canvas is scaled by 0.5, so the same area is twice as many canvas units.
    stage.SetOutputSize(540, 960);
    safeArea = {0, 40, 540, 880};
    Frames(3);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Home.OnScreenSizeChanged"), 1);
    EXPECT_FLOAT_EQ(stage.Scale(), 0.5f);
    // The new area runs from 40 to 920 on a screen of 960 pixels, so 40 are left at either end.
    // Divided by the scale of 0.5 that makes 80 and -80.
    EXPECT_EQ(rect->OffsetMin(), glm::vec2(0, 80));
    EXPECT_EQ(rect->OffsetMax(), glm::vec2(0, -80));
}

TEST_F(SceneManager, AScreenSizeChangeIsNotNoticedBeforeTheSceneHasStarted) {
    auto& manager = Start();
    Run(manager.Go("Failing"));
    stage.SetOutputSize(720, 1280);
    Frames(4);
    // The start of this scene failed, so it never counts as started and is never told about the
    // new size.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Failing.OnScreenSizeChanged"), 0);
}

// --- counters, texts, sky ---

TEST_F(SceneManager, TheBlockerAndTheConsoleAreCounted) {
    auto& manager = Start();
    manager.DisableInput();
    manager.DisableInput();
    // Two blocks and one release leave the count at 1, so input stays blocked. Each DisableInput
    // needs its own EnableInput, which lets nested users block without knowing of each other.
    manager.EnableInput();
    EXPECT_FALSE(manager.IsInputEnabled());
    EXPECT_TRUE(blocker.ActiveSelf());
    manager.EnableInput();
    manager.EnableInput();  // no lower bound: -1 blocks as well
    EXPECT_FALSE(manager.IsInputEnabled());
    EXPECT_TRUE(blocker.ActiveSelf());
    // The count goes from -1 back to 0, the only value at which input is free.
    manager.DisableInput();
    EXPECT_TRUE(manager.IsInputEnabled());
    EXPECT_FALSE(blocker.ActiveSelf());

    // Switched off first, so that the change made by the next call can be seen.
    console.SetActive(false);
    manager.EnableInGameDebugger();
    EXPECT_TRUE(console.ActiveSelf());
    EXPECT_FALSE(manager.IsDebugConsoleEnabled());
    manager.DisableInGameDebugger();
    EXPECT_FALSE(console.ActiveSelf());
    EXPECT_TRUE(manager.IsDebugConsoleEnabled());
}

TEST_F(SceneManager, LocalizeReachesOnlyTheShownScenes) {
    auto& manager = Start();
    Run(manager.Go("Kept"));
    Run(manager.Go("Alpha"));
    log.clear();
    manager.Localize();
    // The templates and the kept scene waiting in memory are skipped, and the call is done before
    // it returns. A scene that is kept has to get its texts in the new language some other way
    // when it comes back.
    EXPECT_EQ(log, (std::vector<std::string>{"Alpha.OnLocalize"}));
}

TEST_F(SceneManager, A3DSceneSetsItsSkyWhenShown) {
    auto& manager = Start();
    Run(manager.Go("Sky"));
    EXPECT_EQ(std::count(log.begin(), log.end(), "sky Night"), 1);
}

TEST_F(SceneManager, AManagerAttachedLaterLoadsOnceItHasAStage) {
    TestApplication::attachLater = true;
    Configure(Host());
    // Loading has been asked for but cannot begin, and the passing frames must not turn that into
    // a failure. It goes on by itself once Attach supplies the stage.
    Frames(5);
    auto& manager = Manager();
    EXPECT_FALSE(manager.GetStage());
    EXPECT_FALSE(stage.Root().Find("Scenes"));
    manager.Attach(stage, Host());
    // The stage is given once. A second call throws and leaves the loading that was started alone.
    EXPECT_THROW(manager.Attach(stage, Host()), base::InvalidOperationException);
    Frames(40);
    EXPECT_EQ(manager.ActiveSceneName(), "Home");
}

TEST_F(SceneManager, HasSceneTellsWhichScenesTheSetLoaded) {
    TestApplication::attachLater = true;
    Configure(Host());
    Frames(2);
    auto& manager = Manager();
    EXPECT_FALSE(manager.HasScene("Home")) << "nothing is loaded before a stage";
    manager.Attach(stage, Host());
    Frames(40);
    for (const char* name : {"Home", "Alpha", "Kept", "AskPopup", "ProcessingPopup"}) EXPECT_TRUE(manager.HasScene(name)) << name;
    // Names are compared with case, and neither an empty name nor that of the object holding the
    // templates counts as a scene.
    for (const char* name : {"", "Nowhere", "alpha", "Scenes"}) EXPECT_FALSE(manager.HasScene(name)) << name;
    // A kept instance leaves its template in the set.
    Run(manager.Go("Kept"));
    Run(manager.Go("Alpha"));
    EXPECT_TRUE(manager.HasScene("Kept"));
}

TEST_F(SceneManager, GoingToAMissingSceneFailsAndKeepsTheWayBack) {
    auto& manager = Start();
    Run(manager.Go("Alpha"));
    const auto before = HistoryNames();
    auto go = manager.Go("Nowhere");
    // The result is taken without running a frame: the name is checked before the fade and before
    // the history is touched. Otherwise Alpha would be added and Back would lead to the wrong
    // place.
    EXPECT_THROW(go.Result(), base::ArgumentException);
    auto forward = manager.GoForward("Nowhere");
    EXPECT_THROW(forward.Result(), base::ArgumentException);
    EXPECT_EQ(HistoryNames(), before);
    EXPECT_EQ(manager.ActiveSceneName(), "Alpha");
    Run(manager.Back());
    EXPECT_EQ(manager.ActiveSceneName(), "Home") << "Back leads where it led before";
}

TEST_F(SceneManager, OnUpdateWaitsForTheEndOfOnStartAsync) {
    auto& manager = Start();
    log.clear();
    Run(manager.Go("Slow"));
    // The navigation ends while OnStartAsync is still waiting, so a shown scene is not necessarily
    // a started one.
    EXPECT_FALSE(Active().IsStarted());
    Frames(1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Slow.OnUpdate"), 0);
    // Once the start is over the updates begin. The probe writes its first one only, hence a count
    // of exactly 1 however many followed.
    Frames(4);
    EXPECT_TRUE(Active().IsStarted());
    EXPECT_EQ(std::count(log.begin(), log.end(), "Slow.OnUpdate"), 1);
}

TEST_F(SceneManager, AnOwnPerFrameRoutineRunsFromTheFirstFrameInsteadOfOnUpdate) {
    auto& manager = Start();
    Run(manager.Go("OwnLoop"));
    auto& scene = dynamic_cast<OwnLoopScene&>(*manager.ActiveScene());
    const int before = scene.frames;
    EXPECT_GT(before, 0) << "it ran while OnStartAsync was still waiting";
    Frames(10);
    stage.SetOutputSize(720, 1280);
    Frames(2);
    EXPECT_TRUE(scene.IsStarted());
    // One call per frame, 10 and then 2, without a gap where the start ended or the size changed.
    EXPECT_EQ(scene.frames, before + 12);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OwnLoop.OnUpdate"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OwnLoop.OnScreenSizeChanged"), 0);
}

TEST_F(SceneManager, AManagerGoneDuringATransitionIsNotTouchedAgain) {
    auto& manager = Start();
    auto go = manager.Go("Alpha");
    Frames(1);
    EXPECT_TRUE(stage.Input().IsBlocked());
    // Destroys the manager in the middle of the fade out. The reference taken above must not be
    // used from here on; only the stage and the task may still be looked at.
    application.reset();
    EXPECT_FALSE(stage.Input().IsBlocked()) << "the manager gives the input back when it goes";
    Frames(2 * FadeFrames + 2);
    ASSERT_TRUE(go.IsCompleted());
    // The task does not stay open: it ends with a cancellation, so whoever waits for it is
    // released.
    EXPECT_THROW(go.Result(), base::OperationCanceledException);
}
