/*
 * Starts the game's application on a headless frame loop and checks its options: their defaults,
 * what is accepted from storage, what is written back, and what a change sets off in sound,
 * language and server calls. The fixture's Start declares the options, hands them to Configure and
 * runs frames so that the start-up tasks can finish. Stored values therefore have to be in
 * `preferences` before Start. Server calls land in the list behind `g_calls`, which has to point
 * at a live list whenever the application may call its service.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameEnums.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixApplication.h"
#include "support/HeadlessLoop.h"

namespace {

// The application creates its own service, so a test cannot hand it a list; this non-owning
// pointer is the way in. It is set before an application starts and cleared when the test is over.
std::vector<std::string>* g_calls = nullptr;

struct RecordingService : LettrixService {
    using LettrixService::LettrixService;
    base::Task<> UpdateDeviceToken(std::string token) override {
        // The call is recorded before the wait below, so the list shows the order in which calls
        // began. The wait keeps this call unfinished for a frame, which makes visible whether the
        // language call waits for it.
        g_calls->push_back("token " + token);
        co_await base::NextFrame();
    }
    base::Task<> UpdateLanguage(std::string language) override {
        g_calls->push_back("language " + language);
        co_return;
    }
};

struct TestLettrix : LettrixApplication {
    using LettrixApplication::LettrixApplication;
    // Puts the recording service in the place of the real one, so a test sees the calls and no
    // server is needed.
    std::unique_ptr<TavrinManager> CreateService() override { return std::make_unique<RecordingService>(*this); }
};

// The game's application on a headless frame loop, started as on a device with `systemLanguage`.
class Lettrix : public ::testing::Test, protected HeadlessLoop {
protected:
    Lettrix() { g_calls = &calls; }
    ~Lettrix() override {
        g_calls = nullptr;
        TavrinLocalizer::Reset();
    }
    // With the default 10 the game starts in English. The current time is passed on because the
    // default date of the last rewarded ad is worked out from it.
    void Start(int systemLanguage = 10) {
        TavrinApplicationConfiguration configuration;
        LettrixApplication::DeclareUserOptions(configuration, systemLanguage, std::chrono::system_clock::now());
        application.Configure(std::move(configuration));
        RunFrames();
    }

    // Members are destroyed in reverse order, so the application goes first, while the preferences
    // and the call list still exist. The frame loop is a base class and outlives all three.
    std::vector<std::string> calls;
    platform::MemoryPreferences preferences;
    TestLettrix application{preferences};
};

}  // namespace

TEST_F(Lettrix, DeclaresTheGamesOptionsInOrderWithTheirDefaults) {
    Start();
    EXPECT_EQ(application.UserOptions().Names(),
              (std::vector<std::string>{"Dictionary", "SFX", "Music", "Colors", "RotationSpeed", "Notifications",
                                        "Language", "GameStyle", "DeviceToken", "Backdrop", "ShowTutorial",
                                        "LastWatchRewardedAdDate", "TermsHasAccepted", "WantsToShowAds",
                                        "ColorBlindPalette", "LargeLetters", "ReducedMotion"}));
    EXPECT_EQ(application.GetUserOptionValue<int>("Dictionary"), 1);
    EXPECT_FALSE(application.GetUserOptionValue<bool>("ColorBlindPalette"));
    EXPECT_FALSE(application.GetUserOptionValue<bool>("LargeLetters"));
    EXPECT_FALSE(application.GetUserOptionValue<bool>("ReducedMotion"));
    EXPECT_EQ(application.GetUserOptionValue<SoundLevel>("Music"), SoundLevel::Medium);
    EXPECT_EQ(application.GetUserOptionValue<std::string>("GameStyle"), "Paced");
    EXPECT_EQ(application.GetUserOptionValue<std::string>("Language"), "en");
    EXPECT_TRUE(preferences.Values().empty()) << "defaults are never stored";
}

// A stored value of the wrong kind, out of range or unsupported is logged by the option's name and the
// default stands; the stored text is left as it was. A fitting value of each checked option is taken.
TEST(LettrixOptions, StoredOptionsThatDoNotFitKeepTheirDefaultAndSayWhich) {
    std::vector<std::string> calls;
    g_calls = &calls;
    struct Case {
        // The stored text starts with a letter for its kind: `S:` for text, `I:` for a whole
        // number, `B:` for a yes or no, and `E:` for an enum written as its type name and value
        // name.
        const char* option;
        const char* stored;
        bool fits;
    };
    // Language codes are matched by case, so `EN` is refused. An enum value also has to be of the
    // option's own type: Music refuses a GameStyle value although its text is well formed.
    const std::vector<Case> cases = {
        {"Music", "I:3", false},
        {"SFX", "S:loud", false},
        {"Language", "I:5", false},
        {"Language", "S:EN", false},
        {"Language", "S:xx", false},
        {"TermsHasAccepted", "S:yes", false},
        {"Backdrop", "I:-3", false},
        {"Colors", "I:100", false},
        {"Colors", "F:3.5", false},
        {"Dictionary", "I:999", false},
        {"Dictionary", "I:-1", false},
        {"GameStyle", "S:Match", false},
        {"GameStyle", "S:Bogus", false},
        {"WantsToShowAds", "I:1", false},
        {"ColorBlindPalette", "S:yes", false},
        {"LargeLetters", "I:1", false},
        {"LargeLetters", "B:True", true},
        {"ShowTutorial", "S:x", false},
        {"LastWatchRewardedAdDate", "I:1", false},
        {"LastWatchRewardedAdDate", "S:yesterday", false},
        {"RotationSpeed", "I:0", false},
        {"Music", R"(E:["Lettrix.GameStyle","Pro"])", false},
        {"Colors", "I:7", true},
        {"Backdrop", "I:2", true},
        {"Dictionary", "I:2", true},
        {"GameStyle", "S:Pro", true},
        {"Language", "S:tr", true},
        {"ShowTutorial", "I:-1", true},
        {"LastWatchRewardedAdDate", "S:01-02-2026 03:04:05", true},
    };
    // The sink keeps the last 16 messages in memory. It joins the default logger, which the whole
    // process shares, so it has to be taken out again at the end.
    auto log = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    spdlog::default_logger()->sinks().push_back(log);
    for (const Case& c : cases) {
        const std::string what = std::string(c.option) + " = " + c.stored;
        // The localizer's state is static, so a language taken in one case would otherwise carry
        // over into the next.
        TavrinLocalizer::Reset();
        HeadlessLoop loop;  // one per application, as the application's tasks end with it
        platform::MemoryPreferences stored;
        stored.SetString(c.option, c.stored);
        TestLettrix app{stored};
        TavrinApplicationConfiguration configuration;
        LettrixApplication::DeclareUserOptions(configuration, 10, std::chrono::system_clock::now());
        // Copied before the configuration is moved away. The default of the ad date depends on the
        // clock, so it cannot be written as a constant in the table.
        const TavrinOptionValue declared = *configuration.UserOptions.Find(c.option);
        ASSERT_NO_THROW(app.Configure(std::move(configuration))) << what;
        loop.RunFrames();
        const TavrinOptionValue& now = *app.UserOptions().Find(c.option);
        if (c.fits) {
            EXPECT_EQ(now, DecodeOptionValue(c.stored)) << what;
        } else {
            EXPECT_EQ(now, declared) << what;
            // Asks for the newest message alone, so the refusal has to be the last thing logged
            // during the start.
            const auto lines = log->last_formatted(1);
            ASSERT_FALSE(lines.empty()) << what;
            EXPECT_NE(lines.back().find("'" + std::string(c.option) + "'"), std::string::npos) << what << ": " << lines.back();
        }
        EXPECT_EQ(stored.GetString(c.option), c.stored) << what << ": the stored text is kept";
    }
    auto& sinks = spdlog::default_logger()->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), log), sinks.end());
    TavrinLocalizer::Reset();
    g_calls = nullptr;
}

TEST_F(Lettrix, ATurkishDeviceStartsInTurkishWithTheTurkishDictionary) {
    Start(TurkishSystemLanguage);
    EXPECT_EQ(application.Language(), "tr");
    // The English text is itself the key, so a translated result shows that the Turkish table is
    // in use.
    EXPECT_EQ(TavrinLocalizer::Localize("English"), "İngilizce");
    EXPECT_EQ(application.GetUserOptionValue<int>("Dictionary"), 9);
}

TEST_F(Lettrix, TheDefaultDictionaryFallsBackToEnglish) {
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(15), 4);
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(26), 7);
    // 99 has no dictionary of its own, so it gets 1, the English one.
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(99), 1);
}

TEST_F(Lettrix, TheLastRewardedAdDefaultIsAHundredMinutesBeforeTheStart) {
    TavrinApplicationConfiguration configuration;
    using namespace std::chrono;
    // 09:05:07 less 100 minutes is 07:25:07 on the same day.
    const auto start = sys_days{2026y / December / 23} + 9h + 5min + 7s;
    LettrixApplication::DeclareUserOptions(configuration, 10, start);
    EXPECT_EQ(CastOptionValue<std::string>(*configuration.UserOptions.Find("LastWatchRewardedAdDate"), "x"),
              "23-12-2026 07:25:07");
}

TEST_F(Lettrix, SoundOptionsSetTheVolumes) {
    preferences.SetString("SFX", R"(E:["Lettrix.SoundLevel","High"])");
    Start();
    // SFX comes from storage as High, which is 1.0; Music has nothing stored and keeps Medium,
    // which is 0.5.
    EXPECT_FLOAT_EQ(application.AudioManager().EffectVolume(), 1.0f);
    EXPECT_FLOAT_EQ(application.AudioManager().MusicVolume(), 0.5f);
    struct Case {
        SoundLevel level;
        float volume;
    };
    for (const auto& c : {Case{SoundLevel::Off, 0.0f}, Case{SoundLevel::Low, 0.2f}, Case{SoundLevel::High, 1.0f}}) {
        // No frame runs before the check, so the volume has to change within the call itself.
        application.SetUserOptionValue("Music", c.level);
        EXPECT_FLOAT_EQ(application.AudioManager().MusicVolume(), c.volume);
    }
    // High was the last level of the loop, and it is stored by name, not by number.
    EXPECT_EQ(preferences.GetString("Music"), R"(E:["Lettrix.SoundLevel","High"])");
}

TEST_F(Lettrix, TheServerHearsTheTokenThenTheLanguageAfterEveryChange) {
    Start();  // the token call waits a frame before the language call
    EXPECT_EQ(calls, (std::vector<std::string>{"token none", "language en"}));

    calls.clear();
    application.SetUserOptionValue("Notifications", false);
    RunFrames();
    EXPECT_EQ(calls, (std::vector<std::string>{"token disabled", "language en"}));

    calls.clear();
    application.SetUserOptionValue("DeviceToken", std::string("fcm/abc"));  // still disabled
    application.SetUserOptionValue("Notifications", true);
    RunFrames();
    // Both token calls begin at once and wait a frame, so the two language calls come after both
    // of them. The first token call still says disabled because notifications were off when it was
    // made.
    EXPECT_EQ(calls, (std::vector<std::string>{"token disabled", "token fcm/abc", "language en", "language en"}));
}

TEST_F(Lettrix, SettingAnOptionToItsValueAppliesNothing) {
    Start();
    RunFrames();
    calls.clear();
    // A marker no sound level gives: had Medium been applied again, the volume would be back at
    // 0.5.
    application.AudioManager().SetMusicVolume(0.9f);
    application.SetUserOptionValue("Music", SoundLevel::Medium);
    RunFrames();
    EXPECT_TRUE(calls.empty());
    EXPECT_FLOAT_EQ(application.AudioManager().MusicVolume(), 0.9f);
}

TEST_F(Lettrix, OnlyChangedOptionsAreStored) {
    Start();
    application.SetUserOptionValue("Language", std::string("tr"));
    application.SetUserOptionValue("Colors", 1);
    // Going from 1 back to the default 3 has to leave no key behind.
    application.SetUserOptionValue("Colors", 3);
    application.SetUserOptionValue("GameStyle", std::string("Pro"));
    EXPECT_FALSE(preferences.HasKey("Colors"));
    EXPECT_EQ(preferences.GetString("Language"), "S:tr");
    EXPECT_EQ(preferences.GetString("GameStyle"), "S:Pro");
    EXPECT_FALSE(preferences.HasKey("LastWatchRewardedAdDate")) << "this run's default is not stored";
}
