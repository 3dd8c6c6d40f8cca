// The settings screen headless: every option row cycles through its values through the real taps,
// the labels follow at once (also in a new language), and the developer and advertising switches.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "engine/Image.h"
#include "frame/TavrinUserOptions.h"
#include "game/GameConsts.h"
#include "screens/DictionariesScene.h"
#include "screens/GenericPopups.h"
#include "screens/SettingsScene.h"
#include "support/ScreenFixture.h"

namespace {

// Encodes a value the way options are saved, so the cases can name a SoundLevel without spelling
// out its stored text.
template <class T>
std::string Stored(const T& value) {
    return EncodeOptionValue(MakeOptionValue(value));
}

TEST(RotateValue, FollowsTheListAndWraps) {
    struct Case {
        int selected;
        std::vector<int> values;
        int expected;
        const char* what;
    };
    // The search stops at the first match. In {1, 2, 1, 3} the value 1 is found at index 0, so 2
    // follows; going on from the second 1 would give 3 instead. The value 3 is the last, so it
    // wraps to the first entry, 1.
    const std::vector<Case> cases = {
        {2, {2, 3, 4, 5, 6, 7}, 3, "the next one"},
        {7, {2, 3, 4, 5, 6, 7}, 2, "the last wraps to the first"},
        {9, {2, 3, 4, 5, 6, 7}, 2, "a value not in the list gives the first"},
        {1, {1, 2, 1, 3}, 2, "after the first occurrence"},
        {3, {1, 2, 1, 3}, 1, "wraps past duplicates"},
        {5, {5}, 5, "a single value stays"},
    };
    for (const auto& c : cases) EXPECT_EQ(RotateValue(c.selected, c.values), c.expected) << c.what;
    EXPECT_EQ(RotateValue<std::string>("tr", {"en", "tr"}), "en");
    EXPECT_EQ(RotateValue<std::string>("de", {"en", "tr"}), "en");
    // The elements of std::vector<bool> are proxies and not real bool references, so this also
    // checks that the template copes with them.
    EXPECT_EQ(RotateValue(true, std::vector<bool>{true, false}), false);
    // An empty list has no first value to fall back on, so it is refused with an exception.
    EXPECT_THROW(RotateValue(1, std::vector<int>{}), base::ArgumentException);
}

TEST(SettingsDeveloperDevice, MarkerOrListedDevice) {
    LettrixDeployment deployment;
    // A device passes in one of two ways: its whole id is in this list, or its id contains the
    // marker.
    deployment.LogConsoleDevices = {"9c02efc6f9323d52b1bcf0b6f755dabf"};
    deployment.DevelopmentEditorMarker = "deadc0dedeadc0de";
    EXPECT_TRUE(SettingsScene::IsDeveloperDevice("9c02efc6f9323d52b1bcf0b6f755dabf", deployment));
    // The marker stands in the middle of this id, after four zeros, so a match anywhere inside is
    // enough.
    EXPECT_TRUE(SettingsScene::IsDeveloperDevice("0000deadc0dedeadc0de000000000000", deployment));
    // This id differs from the listed one in its last character alone, so listed ids have to match
    // in full.
    EXPECT_FALSE(SettingsScene::IsDeveloperDevice("9c02efc6f9323d52b1bcf0b6f755dabe", deployment));
    EXPECT_FALSE(SettingsScene::IsDeveloperDevice("", deployment));
    // Every text contains the empty text, so a plain search for an empty marker would let all
    // devices in. The id that passed above has to fail once the marker is cleared.
    deployment.DevelopmentEditorMarker.clear();
    EXPECT_FALSE(SettingsScene::IsDeveloperDevice("0000deadc0dedeadc0de000000000000", deployment));
}

TEST(SettingsDeveloperDevice, MarkerComesFromTheDeploymentData) {
    // The JSON object is left open at its end, so each check below can close it at once or add the
    // marker first.
    const std::string head = R"({"serviceUri": "https://play.example/lettrix/",
        "adApplicationKey": "949253527e283be8601a2b2490de3289391ae8f1a53a1d2e",
        "privacyPolicyUrl": "https://example/p", "termsOfServiceUrl": "https://example/t",
        "storeUrl": "https://example/s", "logConsoleDevices": [])";
    EXPECT_EQ(LettrixDeployment::Parse(head + "}", "test").DevelopmentEditorMarker, "") << "optional";
    EXPECT_EQ(LettrixDeployment::Parse(head + R"(, "developmentEditorMarker": "deadc0de"})", "test").DevelopmentEditorMarker,
              "deadc0de");
    // Leaving the marker out is allowed, but a marker that is present has to be a text with
    // something in it. Both an empty text and a number are refused.
    EXPECT_THROW(LettrixDeployment::Parse(head + R"(, "developmentEditorMarker": ""})", "test"), base::FormatException);
    EXPECT_THROW(LettrixDeployment::Parse(head + R"(, "developmentEditorMarker": 7})", "test"), base::FormatException);
    // The deployment data the application loads by default does carry a marker.
    EXPECT_FALSE(LettrixDeployment::LoadDefault().DevelopmentEditorMarker.empty());
}

// The fixture writes the options into the preferences, opens the settings screen on a made-up
// device and gives the tests access to the screen and the debug console. Options have to be passed
// to OpenSettings or set later through SetWhileShown, since the stored texts are read when the
// application starts.
class Settings : public ScreenFixture {
protected:
    // Opens the settings screen with the stored options `stored` ("Name", stored text) on a device `deviceId`.
    void OpenSettings(const std::vector<std::pair<std::string, std::string>>& stored = {},
                      const std::string& deviceId = "") {
        // Written before the caller's options, so a "Language" among those replaces it.
        preferences.SetString("Language", "S:en");
        for (const auto& [name, text] : stored) preferences.SetString(name, text);
        // The device id is set in the callback given to Open, because the start-up itself already
        // decides by it whether the console is shown.
        Open("SettingsScene", {}, [deviceId](OfflineApplication& application) {
            LettrixPlatform platform;
            platform.DeviceUniqueId = deviceId;
            application.SetPlatform(std::move(platform));
        });
    }
    SettingsScene& Screen() { return Scene<SettingsScene>(); }
    engine::DisplayObject* ConsoleObject() { return application->Configuration().InGameDebugConsoleObject; }
    // Gives an option a value the game sets while running (stored values are checked as they load,
    // so only code can put an out-of-range one in place) and rewrites the labels.
    void SetWhileShown(const std::string& name, const std::string& encoded) {
        // The text is decoded first because the option has to be set with its real type. This
        // handles whole numbers and texts; for another type, such as "B:True", std::get throws.
        const auto value = DecodeOptionValue(encoded);
        if (const auto* number = std::get_if<std::int32_t>(&value))
            application->SetUserOptionValue(name, *number);
        else
            application->SetUserOptionValue(name, std::get<std::string>(value));
        // Setting an option from code does not go through a tap handler, so the labels are
        // rewritten here. An option value the labels cannot show makes this helper throw, which
        // one of the tests below uses.
        Screen().UpdateTexts();
    }
};

// One tap on one option: the value before it, the handler to tap, and the value and label text
// expected after it. Both lists of cases, here and at the end of the file, share this type and the
// one test below.
struct CycleCase {
    const char* option;
    std::string stored;
    const char* handler;
    const char* label;
    std::string expectedStored;
    const char* expectedText;
    bool setWhileShown = false;  // a value storage would refuse, set by code instead
};

// GoogleTest finds this function through the namespace of CycleCase and uses it to print the
// parameter. Without it a failing case would be shown as raw bytes.
void PrintTo(const CycleCase& c, std::ostream* out) { *out << c.option << " from " << c.stored; }

// Settings is already a complete fixture, so the parameter comes in through the interface class
// alone.
class SettingsCycle : public Settings, public ::testing::WithParamInterface<CycleCase> {};

TEST_P(SettingsCycle, TapMovesTheOptionOnAndRewritesItsLabel) {
    const auto& c = GetParam();
    // An out-of-range value would not survive loading, so the screen is opened with defaults first
    // and the value put in afterwards.
    if (c.setWhileShown) {
        OpenSettings();
        SetWhileShown(c.option, c.stored);
    } else {
        OpenSettings({{c.option, c.stored}});
    }
    Tap(c.handler);
    // Reading the option as the general value type and comparing its encoded form lets one test
    // serve numbers, switches, texts and sound levels.
    EXPECT_EQ(EncodeOptionValue(application->GetUserOptionValue<TavrinOptionValue>(c.option)), c.expectedStored);
    // Saved at once (a value equal to its default is saved as no entry).
    const bool isDefault =
        EncodeOptionValue(*application->Configuration().UserOptions.Find(c.option)) == c.expectedStored;
    // When Backdrop goes from 8 to 0 it reaches its default, so no entry is left and the fallback
    // "(default)" comes back. When it goes from 0 to 1 the preferences hold "I:1".
    EXPECT_EQ(preferences.GetString(c.option, "(default)"), isDefault ? "(default)" : c.expectedStored);
    EXPECT_EQ(TextOf(c.label), c.expectedText);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

// The cases cover a step to the next value, the wrap at the end of a list and values outside it.
// Colors goes from 7 to 2 by wrapping, and from 9 to 2 because 9 is not in the list.
INSTANTIATE_TEST_SUITE_P(
    Options, SettingsCycle,
    ::testing::Values(
        CycleCase{"SFX", Stored(SoundLevel::High), "@OnSFXClicked", "SettingsScene.SFXText", Stored(SoundLevel::Off),
                  "SFX: Off"},
        CycleCase{"SFX", Stored(SoundLevel::Off), "@OnSFXClicked", "SettingsScene.SFXText", Stored(SoundLevel::Low),
                  "SFX: Low"},
        CycleCase{"Music", Stored(SoundLevel::Medium), "@OnMusicClicked", "SettingsScene.MusicText",
                  Stored(SoundLevel::High), "Music: High"},
        CycleCase{"Colors", "I:7", "@OnColorsClicked", "SettingsScene.ColorsText", "I:2", "Colors: 2"},
        CycleCase{"Colors", "I:9", "@OnColorsClicked", "SettingsScene.ColorsText", "I:2", "Colors: 2", true},
        CycleCase{"RotationSpeed", "I:5", "@OnRotationSpeedClicked", "SettingsScene.RotationSpeedText", "I:1",
                  "Rotation Speed: 1"},
        CycleCase{"RotationSpeed", "I:2", "@OnRotationSpeedClicked", "SettingsScene.RotationSpeedText", "I:3",
                  "Rotation Speed: 3"},
        CycleCase{"Notifications", "B:True", "@OnNotificationsClicked", "SettingsScene.NotificationsText", "B:False",
                  "Notifications: Off"},
        CycleCase{"Notifications", "B:False", "@OnNotificationsClicked", "SettingsScene.NotificationsText", "B:True",
                  "Notifications: On"},
        CycleCase{"Backdrop", "I:8", "@OnBackdropClicked", "SettingsScene.BackdropText", "I:0", "Backdrop: Random"},
        CycleCase{"Backdrop", "I:0", "@OnBackdropClicked", "SettingsScene.BackdropText", "I:1", "Backdrop: 1"},
        CycleCase{"Backdrop", "I:40", "@OnBackdropClicked", "SettingsScene.BackdropText", "I:0", "Backdrop: Random",
                  true},
        CycleCase{"GameStyle", "S:Pro", "@OnStyleClicked", "SettingsScene.GameStyleText", "S:Practice",
                  "<size=28><color=#5C6780>Style in use</color></size>\n"
                  "Practice\nLevel - 0\n<color=#EC2028>Free Game</color>\n<color=#2555E1>10 Ranking Points</color>"}));

TEST_F(Settings, TheBackdropListEndsAtTheCatalogue) {
    // The table above takes 8 as the last backdrop.
    EXPECT_EQ(GameConsts::BackdropCount(), 8);
}

TEST_F(Settings, BackdropPictureFollowsTheOption) {
    // Option values count from 1 while sprites count from 0, because the option value 0 is taken
    // by the random choice. The last backdrop, option 8, is therefore sprite 7.
    OpenSettings({{"Backdrop", "I:" + std::to_string(GameConsts::BackdropCount())}});
    EXPECT_EQ(Screen().BackdropImage->Sprite, GameConsts::GetBackdropSprite(GameConsts::BackdropCount() - 1));
    Tap("@OnBackdropClicked");
    // The random choice has no picture of its own and shows the question mark.
    EXPECT_EQ(Screen().BackdropImage->Sprite, "UI/Icons/Question");
    EXPECT_EQ(Screen().QuestionSprite, "UI/Icons/Question");
    Tap("@OnBackdropClicked");
    EXPECT_EQ(TextOf("SettingsScene.BackdropText"), "Backdrop: 1");
    EXPECT_EQ(Screen().BackdropImage->Sprite, GameConsts::GetBackdropSprite(0));
}

TEST_F(Settings, SoundTapsApplyTheVolumeAtOnceAndClickAtTheNewLevel) {
    // Both sounds start at the last level, so the first tap on each wraps to Off.
    OpenSettings({{"SFX", Stored(SoundLevel::High)}, {"Music", Stored(SoundLevel::High)}});
    auto& audio = application->AudioManager();
    EXPECT_FLOAT_EQ(audio.EffectVolume(), 1.0f);
    Tap("@OnSFXClicked");
    EXPECT_FLOAT_EQ(audio.EffectVolume(), 0.0f);
    // Other clips may be playing too, so the switch sound is searched for by name, and the flag
    // makes sure that it was found at all.
    bool clicked = false;
    for (const auto& clip : audio.PlayingClips())
        if (clip.ClipName == "Switch1") {
            clicked = true;
            EXPECT_EQ(clip.ChannelId, 1);
            EXPECT_EQ(clip.Priority, 0);
            // The click is played even though the new level is silent. Its volume of 0 shows that
            // the level was applied before the sound started.
            EXPECT_FLOAT_EQ(clip.Volume, 0.0f);
        }
    EXPECT_TRUE(clicked) << "the switch sound plays so the new level is heard";
    Tap("@OnSFXClicked");
    // The second tap goes from Off to Low, which is a volume of 0.2.
    EXPECT_FLOAT_EQ(audio.EffectVolume(), 0.2f);
    Tap("@OnMusicClicked");
    EXPECT_FLOAT_EQ(audio.MusicVolume(), 0.0f);
    EXPECT_EQ(TextOf("SettingsScene.MusicText"), "Music: Off");
}

TEST_F(Settings, StyleCycleShowsEveryStyleButMatch) {
    OpenSettings({{"GameStyle", "S:Practice"}});
    EXPECT_EQ(Screen().Styles(), (std::vector<std::string>{"Practice", "Casual", "Paced", "Veteran", "Pro"}));
    // The level is asked from the service, so the expected text does not depend on the user's
    // progress. Practice is the style with a "Free Game" line here.
    EXPECT_EQ(TextOf("SettingsScene.GameStyleText"),
              "<size=28><color=#5C6780>Style in use</color></size>\nPractice\nLevel - " +
                  std::to_string(Service().UserLevel(GameStyle::Practice)) +
                  "\n<color=#EC2028>Free Game</color>\n<color=#2555E1>10 Ranking Points</color>");
    std::vector<std::string> seen;
    // Six taps over five styles make one full round and one step more, so the wrap from Pro to
    // Practice and the step after it are both seen.
    for (int i = 0; i < 6; ++i) {
        Tap("@OnStyleClicked");
        seen.push_back(application->GetUserOptionValue<std::string>("GameStyle"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Casual", "Paced", "Veteran", "Pro", "Practice", "Casual"}));
    // The sixth tap ended on Casual, whose label has no "Free Game" line and shows 40 points
    // instead of 10.
    EXPECT_EQ(TextOf("SettingsScene.GameStyleText"),
              "<size=28><color=#5C6780>Style in use</color></size>\nCasual\nLevel - " +
                  std::to_string(Service().UserLevel(GameStyle::Casual)) +
                  "\n<color=#2555E1>40 Ranking Points</color>");
}

TEST_F(Settings, StyleOptionMatchShowsADash) {
    OpenSettings();
    // Tapping cannot reach Match, so it is set from code.
    SetWhileShown("GameStyle", "S:Match");
    EXPECT_EQ(TextOf("SettingsScene.GameStyleText"), "-");
    EXPECT_TRUE(application->unhandled.empty());
    // Match is not in the list of styles, so the rotation falls back to the first entry, Practice.
    Tap("@OnStyleClicked");
    EXPECT_EQ(application->GetUserOptionValue<std::string>("GameStyle"), "Practice") << "Match is not in the cycle";
}

TEST_F(Settings, StyleOptionThatIsNoNameFailsTheLabels) {
    OpenSettings();
    try {
        // The name differs from a real style in its first letter's case alone. Rewriting the
        // labels has to fail on it instead of accepting it as Practice.
        SetWhileShown("GameStyle", "S:practice");
        ADD_FAILURE() << "names are parsed strictly";
    } catch (const std::exception& e) {
        // The message is checked as well, so an exception with some other cause does not pass for
        // the expected one.
        EXPECT_NE(std::string(e.what()).find("'practice' is not a game style"), std::string::npos) << e.what();
    }
    EXPECT_EQ(TextOf("SettingsScene.SFXText"), "SFX: Medium") << "the labels before it are written";
}

TEST_F(Settings, LanguageTapRelocalisesEverythingAndAsksInTheNewLanguage) {
    OpenSettings();
    // Kept for later: answering No to the question must leave the chosen dictionary as it was.
    const int dictionary = application->GetUserOptionValue<int>("Dictionary");
    EXPECT_EQ(TextOf("SettingsScene.LanguageText"), "Language: English");
    EXPECT_EQ(TextOf("Text - Title"), "SETTINGS");
    Tap("@OnLanguageClicked");
    ASSERT_TRUE(WaitForScene("YesNoPopupScene"));
    EXPECT_EQ(application->GetUserOptionValue<std::string>("Language"), "tr");
    // The members of the popup are read directly below, so the test stops here if the active popup
    // is of another type.
    auto* popup = dynamic_cast<YesNoPopupScene*>(Manager().ActivePopup());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->TitleText->String, "Sözlük Seç");
    EXPECT_EQ(popup->MessageText->String, "Sözlük seçmek ister misin?");
    EXPECT_EQ(popup->YesText->String, "Evet");
    EXPECT_EQ(popup->NoText->String, "Hayır");
    // Every label of the settings screen is Turkish already.
    auto& screen = Screen();
    // The settings screen stays alive under the popup, so its labels can be read while the
    // question is open. The values shown are the defaults, as no option but the language was
    // stored.
    EXPECT_EQ(screen.LanguageText->String, "Dil: Türkçe");
    EXPECT_EQ(screen.SFXText->String, "Efekt: Orta");
    EXPECT_EQ(screen.MusicText->String, "Müzik: Orta");
    EXPECT_EQ(screen.ColorsText->String, "Renkler: 3");
    EXPECT_EQ(screen.RotationSpeedText->String, "Dönüş Hızı: 2");
    EXPECT_EQ(screen.NotificationsText->String, "Bildirimler: Açık");
    EXPECT_EQ(screen.BackdropText->String, "Arka Plan: Rastgele");
    EXPECT_EQ(screen.EnableDisableAdsText->String, "Reklamları Aç");
    // The name of the dictionary is translated too, while the chosen dictionary stays the same.
    EXPECT_EQ(screen.DictionaryText->String, "İngilizce");
    // rfind with start position 0 gives 0 only if the label begins with this text. The comparison
    // ends before the level number, so the level does not matter.
    EXPECT_EQ(screen.GameStyleText->String.rfind("<size=28><color=#5C6780>Kullanılan tarz</color></size>\nTempolu\nSeviye - ", 0),
              0u)
        << screen.GameStyleText->String;
    EXPECT_EQ(TextOf("Text - Title"), "AYARLAR");
    EXPECT_EQ(TextOf("Text - DictionaryCaption"), "Sözlük");

    Tap("@OnNoClick");
    ASSERT_TRUE(WaitForScene("SettingsScene"));
    EXPECT_EQ(application->GetUserOptionValue<int>("Dictionary"), dictionary);
    // Back to English: the question is asked in English.
    Tap("@OnLanguageClicked");
    ASSERT_TRUE(WaitForScene("YesNoPopupScene"));
    // The language has gone round the list of two, so this tap brings back English for both the
    // popup and the screen below it.
    EXPECT_EQ(dynamic_cast<YesNoPopupScene*>(Manager().ActivePopup())->TitleText->String, "Select Dictionary");
    EXPECT_EQ(Screen().LanguageText->String, "Language: English");
}

TEST_F(Settings, YesToTheDictionaryQuestionOpensTheList) {
    OpenSettings();
    Tap("@OnLanguageClicked");
    ASSERT_TRUE(WaitForScene("YesNoPopupScene"));
    Tap("@OnYesClick");
    ASSERT_TRUE(WaitForScene("DictionariesScene"));
    // The language tap switched the interface to Turkish, so the list opens with its Turkish
    // title.
    EXPECT_EQ(TextOf("Text - Info"), "SÖZLÜKLER");
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Settings, ChoosingADictionaryStoresItsIdAndTheLabelShowsIt) {
    OpenSettings();
    // The starting value is made sure of first, so the label "German" at the end can only come
    // from the choice.
    ASSERT_EQ(TextOf("SettingsScene.DictionaryText"), "English");
    Tap("@OnDictonaryClicked");
    ASSERT_TRUE(WaitForScene("DictionariesScene"));
    RunSeconds(0.1);
    Tap("Row - German");
    ASSERT_TRUE(WaitForScene("SettingsScene"));
    EXPECT_EQ(application->GetUserOptionValue<int>("Dictionary"), 4);
    // The id is what gets stored, as a number, and the label finds the name for it.
    EXPECT_EQ(preferences.GetString("Dictionary", ""), "I:4");
    EXPECT_EQ(TextOf("SettingsScene.DictionaryText"), "German");
}

TEST_F(Settings, AdsSwitchReadsEnableWhileOffAndFlips) {
    OpenSettings();
    EXPECT_TRUE(driver.IsActive("SettingsScene.EnableDisableAdsButton"));
    EXPECT_FALSE(application->GetUserOptionValue<bool>("WantsToShowAds"));
    // The label names what a tap will do, not the present state: with ads off it reads "Enable
    // Ads", and with ads on "Disable Ads".
    EXPECT_EQ(TextOf("SettingsScene.EnableDisableAdsText"), "Enable Ads");
    Tap("@OnEnableDisableAdsClicked");
    EXPECT_TRUE(application->GetUserOptionValue<bool>("WantsToShowAds"));
    EXPECT_EQ(TextOf("SettingsScene.EnableDisableAdsText"), "Disable Ads");
    Tap("@OnEnableDisableAdsClicked");
    EXPECT_FALSE(application->GetUserOptionValue<bool>("WantsToShowAds"));
    EXPECT_EQ(TextOf("SettingsScene.EnableDisableAdsText"), "Enable Ads");
}

// The parameter pairs a device id with whether the console button should be visible on that
// device.
class SettingsConsoleButton : public Settings, public ::testing::WithParamInterface<std::pair<std::string, bool>> {};

TEST_P(SettingsConsoleButton, ShownOnlyOnDevelopersDevices) {
    OpenSettings({}, GetParam().first);
    EXPECT_EQ(driver.IsActive("SettingsScene.InGameDebuggerButton"), GetParam().second);
}

// The fixture changes the device but not the deployment, so these results rest on the
// application's own deployment data. Changing the listed devices or the marker there can change
// what is expected here.
INSTANTIATE_TEST_SUITE_P(Devices, SettingsConsoleButton,
                         ::testing::Values(std::pair<std::string, bool>{"", false},
                                           std::pair<std::string, bool>{"0123456789abcdef0123456789abcdef", false},
                                           std::pair<std::string, bool>{"0000deadc0dedeadc0de000000000000", true},
                                           std::pair<std::string, bool>{"9c02efc6f9323d52b1bcf0b6f755dabf", true},
                                           std::pair<std::string, bool>{"5b2a64af-4aae-486d-8a4b-7aab7de53488", true}));

TEST_F(Settings, ConsoleSwitchShowsThenHidesByTheCount) {
    // The development-editor marker: the start-up leaves the console hidden.
    OpenSettings({}, "0000deadc0dedeadc0de000000000000");
    // The object is reached through a pointer, so the test stops here if there is no console.
    ASSERT_TRUE(ConsoleObject());
    // Take care with this flag: at each point checked here it is the opposite of the console's
    // visibility. It is true while the console is hidden and turns false once a tap shows it.
    EXPECT_TRUE(Manager().IsDebugConsoleEnabled());
    EXPECT_FALSE(ConsoleObject()->ActiveSelf());
    Tap("@OnEnableDisableInGameDebugger");
    EXPECT_TRUE(ConsoleObject()->ActiveSelf());
    EXPECT_FALSE(Manager().IsDebugConsoleEnabled());
    Tap("@OnEnableDisableInGameDebugger");
    EXPECT_FALSE(ConsoleObject()->ActiveSelf());
    EXPECT_TRUE(Manager().IsDebugConsoleEnabled());
}

TEST_F(Settings, ConsoleSwitchOnAListedDeviceHidesFirst) {
    // A listed device has the console shown by the start-up: the first tap hides it.
    OpenSettings({}, "9c02efc6f9323d52b1bcf0b6f755dabf");
    // The same button is used as in the test before, but the console starts out visible, so the
    // two taps act in the reverse order: hide, then show.
    EXPECT_TRUE(ConsoleObject()->ActiveSelf());
    Tap("@OnEnableDisableInGameDebugger");
    EXPECT_FALSE(ConsoleObject()->ActiveSelf());
    Tap("@OnEnableDisableInGameDebugger");
    EXPECT_TRUE(ConsoleObject()->ActiveSelf());
}

}  // namespace

// A second set of cases for the same test, which needs a prefix other than "Options" to keep the
// test names apart. Each switch is tapped in both directions. As a switch has two values, one case
// of each pair ends on the default and the other does not, so both ways of saving are checked.
INSTANTIATE_TEST_SUITE_P(
    SeeingAids, SettingsCycle,
    ::testing::Values(CycleCase{"ColorBlindPalette", "B:False", "@OnColorBlindPaletteClicked",
                                "SettingsScene.ColorBlindPaletteText", "B:True", "Color-Blind Colors: On"},
                      CycleCase{"ColorBlindPalette", "B:True", "@OnColorBlindPaletteClicked",
                                "SettingsScene.ColorBlindPaletteText", "B:False", "Color-Blind Colors: Off"},
                      CycleCase{"LargeLetters", "B:False", "@OnLargeLettersClicked", "SettingsScene.LargeLettersText",
                                "B:True", "Large Letters: On"},
                      CycleCase{"LargeLetters", "B:True", "@OnLargeLettersClicked", "SettingsScene.LargeLettersText",
                                "B:False", "Large Letters: Off"},
                      CycleCase{"ReducedMotion", "B:False", "@OnReducedMotionClicked", "SettingsScene.ReducedMotionText",
                                "B:True", "Reduced Motion: On"},
                      CycleCase{"ReducedMotion", "B:True", "@OnReducedMotionClicked", "SettingsScene.ReducedMotionText",
                                "B:False", "Reduced Motion: Off"}));
