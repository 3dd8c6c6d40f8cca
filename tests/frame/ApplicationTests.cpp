/*
 * Runs an application subclass through start-up, options, language changes, update loops, timers
 * and fire-and-forget functions on a headless loop. The subclass overrides the factory methods so
 * that each creation is logged to one list, reached through a global pointer that the fixture
 * sets. A test prepares the preferences or settings first, calls Start, which configures the
 * application, and then steps frames by hand. Failures are read from two places: the messages kept
 * by the subclass and the count of fatal-error scenes asked for.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Scheduler.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"

using namespace std::chrono_literals;

namespace {

// Points to the current fixture's list. The recording classes use it without a null check, so it
// must be set before an application is configured.
std::vector<std::string>* g_events = nullptr;

// Logs its name on construction, which makes the order of creation visible.
struct RecordingManager : TavrinManager {
    RecordingManager(TavrinApplication& application, const char* name) : TavrinManager(application) {
        g_events->push_back(name);
    }
};

struct RecordingSceneManager : TavrinSceneManager {
    explicit RecordingSceneManager(TavrinApplication& application) : TavrinSceneManager(application) {
        g_events->push_back("scene manager");
    }
    // Finishes without waiting for a frame, so "load scenes" is in the log as soon as Start
    // returns.
    base::Task<> LoadScenes() override {
        g_events->push_back("load scenes");
        co_return;
    }
    // Counts the request and changes no scene, so a test can go on after a failure.
    void GoToFatalErrorScene(std::exception_ptr) override { ++fatal; }
    int fatal = 0;
};

struct TestApplication : TavrinApplication {
    using TavrinApplication::TavrinApplication;
    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override {
        return std::make_unique<RecordingSceneManager>(*this);
    }
    std::unique_ptr<TavrinManager> CreateService() override {
        return std::make_unique<RecordingManager>(*this, "service");
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override {
        return std::make_unique<RecordingManager>(*this, "login manager");
    }
    std::unique_ptr<TavrinManager> CreateChatManager() override {
        return std::make_unique<RecordingManager>(*this, "chat manager");
    }
    std::unique_ptr<TavrinAudioManager> CreateAudioManager() override {
        // Logged before the real audio manager is made; this is the one factory that still builds
        // the base class's object.
        g_events->push_back("audio manager");
        return TavrinApplication::CreateAudioManager();
    }
    void ApplyUserOptions() override {
        // Logs the value as the application sees it at this moment, which shows that an option is
        // already changed when it is applied. The entry is written even when failApply makes the
        // next step throw.
        g_events->push_back("apply Music=" + std::to_string(GetUserOptionValue<int>("Music")));
        if (failApply) throw base::Exception("cannot apply");
        SetLanguage(GetUserOptionValue<std::string>("Language"));
    }
    void UnhandledException(std::exception_ptr failure) override {
        try {
            // An exception_ptr has to be thrown again to get at its message. The failure then goes
            // on to the base class, which asks for the fatal-error scene.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        }
        TavrinApplication::UnhandledException(failure);
    }
    // The cast holds because CreateSceneManager makes this type and no other. Call it only after
    // Start, when the manager exists.
    RecordingSceneManager& Scenes() { return static_cast<RecordingSceneManager&>(SceneManager()); }
    std::vector<std::string> unhandled;
    bool failApply = false;
};

// A configured application on a headless frame loop with an in-memory preferences store.
class Application : public ::testing::Test, protected HeadlessLoop {
protected:
    // The body runs after the members are built, so the application's constructor has no list to
    // write to; the managers come later, in Configure.
    Application() { g_events = &events; }
    // The localizer and the settings are static and would carry over to the next test, so both are
    // cleared here.
    ~Application() override {
        g_events = nullptr;
        TavrinLocalizer::Reset();
        TavrinSettings::SetInstance(std::nullopt);
    }

    // Declares three options with the defaults 2, "en" and "guest". Stored preferences are read
    // during this call, so a test must write them before it.
    TestApplication& Start() {
        TavrinApplicationConfiguration configuration;
        configuration.UserOption("Music", 2);
        configuration.UserOption("Language", std::string("en"));
        configuration.UserOption("Name", std::string("guest"));
        application.Configure(std::move(configuration));
        return application;
    }
    std::vector<std::string> events;
    platform::MemoryPreferences preferences;
    // Declared after the store it is given, so it is destroyed first.
    TestApplication application{preferences};
};

}  // namespace

TEST_F(Application, ConfigureBuildsEverythingInItsOrder) {
    // Stored values carry their kind in front: I: for a whole number, S: for a string. The stored
    // 3 wins over the default 2, hence "apply Music=3" below.
    preferences.SetString("Music", "I:3");
    Start();
    EXPECT_EQ(events, (std::vector<std::string>{"service", "scene manager", "login manager", "chat manager",
                                                "audio manager", "apply Music=3", "load scenes"}));
    EXPECT_EQ(application.Language(), "en");
    EXPECT_EQ(&TavrinApplication::Instance(), &application);
}

// Options that cannot take effect, or texts that cannot be read, must not stop the start: the scenes
// still load, so that the fatal-error scene can show the failure.
TEST_F(Application, AFailureToApplyTheOptionsStillLoadsTheScenesAndReportsIt) {
    // Must be set before Start, because the options are applied during the start.
    application.failApply = true;
    Start();
    EXPECT_EQ(events.back(), "load scenes");
    // Reported exactly once, and the one fatal-error scene comes from that report.
    EXPECT_EQ(application.unhandled, std::vector<std::string>{"cannot apply"});
    EXPECT_EQ(application.Scenes().fatal, 1);
}

TEST_F(Application, UnreadableTextsStillLoadTheScenesAndAreReported) {
    TavrinSettings settings;
    settings.DictionaryName = "Texts.json";
    TavrinSettings::SetInstance(settings);
    Start();
    EXPECT_EQ(events.back(), "load scenes");
    EXPECT_EQ(application.unhandled, std::vector<std::string>{"Tavrin localization file is not found"});
    EXPECT_EQ(application.Scenes().fatal, 1);
    EXPECT_EQ(TavrinLocalizer::Localize("Play"), "!Play") << "no table";
}

TEST_F(Application, ASecondInstanceIsRefusedAndTheFirstStays) {
    try {
        // The constructor throws, so no destructor runs for the second application and it cannot
        // clear the first one's registration.
        TestApplication second(preferences);
        FAIL();
    } catch (const base::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "More than one application instance is not allowed");
    }
    EXPECT_EQ(TavrinApplication::TryInstance(), &application);
}

TEST_F(Application, OptionsAreReadWithoutRegardToCaseAndOnlyWhenDeclared) {
    Start();
    EXPECT_EQ(application.GetUserOptionValue<int>("music"), 2);
    EXPECT_EQ(application.GetUserOptionValue<int>("MUSIC"), 2);
    try {
        application.GetUserOptionValue<int>("Volume");
        FAIL();
    } catch (const base::ArgumentException& e) {
        EXPECT_STREQ(e.what(), "Option 'Volume' must be registered");
    }
    EXPECT_THROW(application.SetUserOptionValue("Volume", 1), base::ArgumentException);
    // A stored int is not converted to text: the type asked for must be the declared one.
    EXPECT_THROW(application.GetUserOptionValue<std::string>("Music"), base::InvalidCastException);
}

TEST_F(Application, SettingAnOptionStoresOnlyWhatDiffersFromItsDefault) {
    Start();
    // Drops the entries from the start, so that only what SetUserOptionValue causes is left.
    events.clear();
    application.SetUserOptionValue("Music", 2);  // the current value: nothing at all happens
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(preferences.HasKey("Music"));

    application.SetUserOptionValue("music", 1);
    EXPECT_EQ(preferences.GetString("Music"), "I:1");  // stored under the declared spelling
    EXPECT_EQ(events, std::vector<std::string>{"apply Music=1"});

    application.SetUserOptionValue("Music", 2);  // back to the default: the key goes away
    EXPECT_FALSE(preferences.HasKey("Music"));

    // An empty string differs from the default "guest", so it is stored as a bare "S:" and reads
    // back as empty rather than as the default.
    application.SetUserOptionValue("Name", std::string());
    EXPECT_EQ(preferences.GetString("Name"), "S:");
    EXPECT_EQ(application.GetUserOptionValue<std::string>("Name"), "");
}

TEST_F(Application, AnUnreadableStoredValueKeepsItsDefaultAndTheOthersLoad) {
    // Q is no known kind, so this value is passed over while the name beside it still loads.
    preferences.SetString("Music", "Q:whatever");
    preferences.SetString("Name", "S:Ada");
    Start();
    EXPECT_EQ(application.GetUserOptionValue<int>("Music"), 2);
    EXPECT_EQ(application.GetUserOptionValue<std::string>("Name"), "Ada");
    EXPECT_EQ(preferences.GetString("Music"), "Q:whatever") << "loading changes nothing in the store";
}

TEST_F(Application, SetLanguageActsOnlyOnAChange) {
    Start();
    // Taken after the start, so passes made while starting do not count.
    const int passes = application.SceneManager().LocalizePasses();
    application.SetLanguage("en");
    EXPECT_EQ(application.SceneManager().LocalizePasses(), passes);
    application.SetLanguage("tr");
    EXPECT_EQ(application.Language(), "tr");
    EXPECT_EQ(TavrinLocalizer::CurrentLanguage(), "tr");
    EXPECT_EQ(application.SceneManager().LocalizePasses(), passes + 1);
    // The refusal comes before anything changes: the language stays "tr".
    EXPECT_THROW(application.SetLanguage("xx"), base::NotSupportedException);
    EXPECT_EQ(application.Language(), "tr");
}

TEST_F(Application, AnUpdateLoopThatThrowsIsReportedOncePerFrameAndGoesOn) {
    Start();
    int calls = 0;
    application.UpdateLoop([&]() -> base::Task<> {
        ++calls;
        // The co_return after the throw is never reached but makes the lambda a coroutine. Without
        // it the exception would leave the call itself instead of being held by the task.
        throw base::Exception("broken loop");
        co_return;
    });
    // The first run happens inside UpdateLoop, before any frame; three more frames bring it to 4.
    EXPECT_EQ(calls, 1);
    RunFrames(3);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(application.unhandled, std::vector<std::string>(4, "broken loop"));
    EXPECT_EQ(application.Scenes().fatal, 4);
}

TEST_F(Application, AnUpdateLoopNeverOverlapsItself) {
    Start();
    std::vector<long> starts;
    application.UpdateLoop([&]() -> base::Task<> {
        starts.push_back(clock.FrameCount());
        // A run begun at frame 0 ends at frame 3 and the next starts at 4. The third starts at 8,
        // and nine frames are too few for one at 12.
        for (int i = 0; i < 3; ++i) co_await base::NextFrame();
    });
    RunFrames(9);
    // Three frames of work, then one more frame before the next run.
    EXPECT_EQ(starts, (std::vector<long>{0, 4, 8}));
}

TEST_F(Application, LoopsEndOnCancellationAndOnTheExitToken) {
    Start();
    int cancelled = 0;
    application.UpdateLoop([&]() -> base::Task<> {
        ++cancelled;
        throw base::OperationCanceledException();
        co_return;
    });
    int runs = 0;
    application.UpdateLoop([&]() -> base::Task<> {
        ++runs;
        co_return;
    });
    RunFrames(2);
    // Cancellation ends its own loop after a single call and is not reported, while the other loop
    // runs once at once and once in each of the two frames.
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(runs, 3);
    EXPECT_TRUE(application.unhandled.empty());
}

TEST_F(Application, TimersWaitTheirWholeMillisecondsThenTheNextFrame) {
    Start();
    std::vector<long> fast, slow;
    application.StartTimer(0.0004f, [&]() -> base::Task<> {  // 0 ms: only the next-frame wait remains
        fast.push_back(clock.FrameCount());
        co_return;
    });
    application.StartTimer(0.05f, [&]() -> base::Task<> {  // 50 ms = 3 frames of 1/60 s
        slow.push_back(clock.FrameCount());
        co_return;
    });
    RunFrames(8);
    // 0.4 ms is cut to 0, so the timer fires at once and then in every frame.
    EXPECT_EQ(fast, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // Three frames of delay reach frame 3. One next-frame wait and three more frames give 7, and
    // the next would be 11, past the end.
    EXPECT_EQ(slow, (std::vector<long>{3, 7}));
}

TEST_F(Application, RunRestoresTheInputBlockerWhateverTheFunctionDoes) {
    Start();
    auto& scenes = application.SceneManager();
    struct Case {
        const char* name;
        TavrinAsyncFunction function;
        // Whether the failure must reach UnhandledException; cancellation and a scene change end
        // the function quietly.
        bool reported;
    };
    const Case cases[] = {
        {"returns", []() -> base::Task<> { co_await base::NextFrame(); }, false},
        {"is cancelled", []() -> base::Task<> {
             co_await base::NextFrame();
             throw base::TaskCanceledException();
         }, false},
        {"scene changed", []() -> base::Task<> {
             co_await base::NextFrame();
             throw TavrinSceneIsChangedException();
         }, false},
        {"throws", []() -> base::Task<> {
             co_await base::NextFrame();
             throw base::Exception("boom");
         }, true},
        {"throws at once", []() -> base::Task<> { throw base::Exception("boom"); co_return; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        application.unhandled.clear();
        const int before = scenes.InputBlockCount();
        // The second argument asks for input to be blocked during the run. The last case fails
        // before its first wait, so the blocker must also be released when the function never
        // suspends.
        TavrinAsync::Run(c.function, true);
        RunFrames(2);
        EXPECT_EQ(scenes.InputBlockCount(), before);
        EXPECT_EQ(application.unhandled.size(), c.reported ? 1u : 0u);
    }
}

TEST_F(Application, RunKeepsInputBlockedWhileTheFunctionRuns) {
    Start();
    // 50 ms are three frames at 60 Hz. Input is already blocked when Run returns and free again
    // after the third frame.
    TavrinAsync::Run([]() -> base::Task<> { co_await base::Delay(50ms); }, true);
    EXPECT_FALSE(application.SceneManager().IsInputEnabled());
    RunFrames(3);
    EXPECT_TRUE(application.SceneManager().IsInputEnabled());
}

TEST_F(Application, AFireAndForgetFailureOutsideRunReachesUnhandledException) {
    Start();
    // The lambda object is gone at the end of this statement while its coroutine waits for a
    // frame, so it must capture nothing. Nobody awaits the detached task, so its exception can
    // surface only through the application.
    [](int) -> base::Task<> {
        co_await base::NextFrame();
        throw base::Exception("stray");
    }(0).Detach();
    RunFrames();
    EXPECT_EQ(application.unhandled, std::vector<std::string>{"stray"});
}
