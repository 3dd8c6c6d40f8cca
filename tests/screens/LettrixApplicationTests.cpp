#include <gtest/gtest.h>

#include "base/Scheduler.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameEnums.h"
#include "platform/PreferencesStore.h"
#include "screens/LettrixApplication.h"
#include "support/HeadlessLoop.h"

namespace {

std::vector<std::string>* g_calls = nullptr;

struct RecordingService : LettrixService {
    using LettrixService::LettrixService;
    base::Task<> UpdateDeviceToken(std::string token) override {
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
    void Start(int systemLanguage = 10) {
        TavrinApplicationConfiguration configuration;
        LettrixApplication::DeclareUserOptions(configuration, systemLanguage, std::chrono::system_clock::now());
        application.Configure(std::move(configuration));
        RunFrames();
    }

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
                                        "LastWatchRewardedAdDate", "TermsHasAccepted", "WantsToShowAds"}));
    EXPECT_EQ(application.GetUserOptionValue<int>("Dictionary"), 1);
    EXPECT_EQ(application.GetUserOptionValue<SoundLevel>("Music"), SoundLevel::Medium);
    EXPECT_EQ(application.GetUserOptionValue<std::string>("GameStyle"), "Paced");
    EXPECT_EQ(application.GetUserOptionValue<std::string>("Language"), "en");
    EXPECT_TRUE(preferences.Values().empty()) << "defaults are never stored";
}

TEST_F(Lettrix, ATurkishDeviceStartsInTurkishWithTheTurkishDictionary) {
    Start(TurkishSystemLanguage);
    EXPECT_EQ(application.Language(), "tr");
    EXPECT_EQ(TavrinLocalizer::Localize("English"), "İngilizce");
    EXPECT_EQ(application.GetUserOptionValue<int>("Dictionary"), 9);
}

TEST_F(Lettrix, TheDefaultDictionaryFallsBackToEnglish) {
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(15), 4);
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(26), 7);
    EXPECT_EQ(LettrixApplication::DefaultDictionaryId(99), 1);
}

TEST_F(Lettrix, TheLastRewardedAdDefaultIsAHundredMinutesBeforeTheStart) {
    TavrinApplicationConfiguration configuration;
    using namespace std::chrono;
    const auto start = sys_days{2026y / December / 23} + 9h + 5min + 7s;
    LettrixApplication::DeclareUserOptions(configuration, 10, start);
    EXPECT_EQ(CastOptionValue<std::string>(*configuration.UserOptions.Find("LastWatchRewardedAdDate"), "x"),
              "23-12-2026 07:25:07");
}

TEST_F(Lettrix, SoundOptionsSetTheVolumes) {
    preferences.SetString("SFX", R"(E:["Lettrix.SoundLevel","High"])");
    Start();
    EXPECT_FLOAT_EQ(application.AudioManager().EffectVolume(), 1.0f);
    EXPECT_FLOAT_EQ(application.AudioManager().MusicVolume(), 0.5f);
    struct Case {
        SoundLevel level;
        float volume;
    };
    for (const auto& c : {Case{SoundLevel::Off, 0.0f}, Case{SoundLevel::Low, 0.2f}, Case{SoundLevel::High, 1.0f}}) {
        application.SetUserOptionValue("Music", c.level);
        EXPECT_FLOAT_EQ(application.AudioManager().MusicVolume(), c.volume);
    }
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
    EXPECT_EQ(calls, (std::vector<std::string>{"token disabled", "token fcm/abc", "language en", "language en"}));
}

TEST_F(Lettrix, SettingAnOptionToItsValueAppliesNothing) {
    Start();
    RunFrames();
    calls.clear();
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
    application.SetUserOptionValue("Colors", 3);
    application.SetUserOptionValue("GameStyle", std::string("Pro"));
    EXPECT_FALSE(preferences.HasKey("Colors"));
    EXPECT_EQ(preferences.GetString("Language"), "S:tr");
    EXPECT_EQ(preferences.GetString("GameStyle"), "S:Pro");
    EXPECT_FALSE(preferences.HasKey("LastWatchRewardedAdDate")) << "this run's default is not stored";
}
