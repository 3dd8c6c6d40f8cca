/*
 * Keeps the rows of the settings screen in step with the stored user options and moves an option
 * on when its row is tapped. OnStart fills the lists of allowed values; most tap handlers hand an
 * option name and its list to Cycle, which picks the next value through RotateValue, stores it in
 * the application and calls UpdateTexts. UpdateTexts reads the options back from the application,
 * so the labels hold no state of their own and storing has to come before redrawing. The lists
 * must be filled before the first tap, because RotateValue throws on an empty one.
 */
#include "screens/SettingsScene.h"

#include <spdlog/spdlog.h>

#include "base/EnumNames.h"
#include "base/TextFormat.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinUserOptions.h"
#include "frame/TavrinUtils.h"
#include "game/GameConsts.h"
#include "screens/GenericPopups.h"

namespace {

// A null label is skipped, so an asset may leave a row unbound without breaking the other rows.
void Put(engine::Text* label, std::string text) {
    if (label) label->SetText(std::move(text));
}

// The switch covers the four named levels and has no default; a stored number outside them, say 7,
// falls through to the throw instead of showing a wrong name.
std::string LevelName(SoundLevel level) {
    switch (level) {
        case SoundLevel::Off: return TavrinLocalizer::Localize("Off");
        case SoundLevel::Low: return TavrinLocalizer::Localize("Low");
        case SoundLevel::Medium: return TavrinLocalizer::Localize("Medium");
        case SoundLevel::High: return TavrinLocalizer::Localize("High");
    }
    throw base::ArgumentException("Sound level " + std::to_string(static_cast<int>(level)) + " is not one of 0..3");
}

// A language by its own name, as its speakers would look for it.
std::string LanguageName(const std::string& code) {
    if (code == "en") return "English";
    if (code == "tr") return "Türkçe";
    return code;
}

// The whole literal, line breaks and colour tags included, is the key given to Localize, and
// Format fills the result afterwards. A change to the wording here therefore also changes the key,
// and a translation needs its own {0} for the level and {1} for the points. Match and unknown
// styles give "-", which UpdateTexts tests for.
std::string StyleText(GameStyle style, int level) {
    switch (style) {
        case GameStyle::Practice:
            return base::Format(TavrinLocalizer::Localize("Practice\nLevel - {0}\n<color=#EC2028>Free Game</color>\n"
                                                          "<color=#2555E1>{1} Ranking Points</color>"),
                                level, TavrinUtils::FormatPoint(GameConsts::PracticeGameWinPoint));
        case GameStyle::Casual:
            return base::Format(
                TavrinLocalizer::Localize("Casual\nLevel - {0}\n<color=#2555E1>{1} Ranking Points</color>"), level,
                TavrinUtils::FormatPoint(GameConsts::CasualGameWinPoint));
        case GameStyle::Paced:
            return base::Format(
                TavrinLocalizer::Localize("Paced\nLevel - {0}\n<color=#2555E1>{1} Ranking Points</color>"), level,
                TavrinUtils::FormatPoint(GameConsts::PacedGameWinPoint));
        case GameStyle::Veteran:
            return base::Format(
                TavrinLocalizer::Localize("Veteran\nLevel - {0}\n<color=#2555E1>{1} Ranking Points</color>"), level,
                TavrinUtils::FormatPoint(GameConsts::VeteranGameWinPoint));
        case GameStyle::Pro:
            return base::Format(TavrinLocalizer::Localize("Pro\nLevel - {0}\n<color=#2555E1>{1} Ranking Points</color>"),
                                level, TavrinUtils::FormatPoint(GameConsts::ProGameWinPoint));
        default: return "-";
    }
}

}  // namespace

// The marker may stand anywhere in the identifier, while a listed device has to equal it in full:
// marker "dev" accepts "my-dev-1", but a list entry "my-dev" does not.
bool SettingsScene::IsDeveloperDevice(const std::string& deviceId, const LettrixDeployment& deployment) {
    if (deviceId.empty()) return false;
    const auto& marker = deployment.DevelopmentEditorMarker;
    // The check for an empty marker is needed because find reports an empty text as present in
    // every string, which would make each device a developer's.
    if (!marker.empty() && deviceId.find(marker) != std::string::npos) return true;
    const auto& devices = deployment.LogConsoleDevices;
    return std::find(devices.begin(), devices.end(), deviceId) != devices.end();
}

void SettingsScene::OnStart() {
    // 1. The log-console switch, on developers' machines only.
    if (InGameDebuggerButton)
        InGameDebuggerButton->SetActive(IsDeveloperDevice(Application().Platform().DeviceUniqueId, Application().Deployment()));
    // 2. The advertising switch.
    if (EnableDisableAdsButton) EnableDisableAdsButton->SetActive(true);
    // 3. The allowed values.
    for (const auto& [level, name] : base::EnumNames<SoundLevel>::Members) {
        // Both volume rows offer the levels in the order of the enum's member table, so that table
        // also sets the tap order.
        _sfxOptions.push_back(level);
        _musicOptions.push_back(level);
    }
    // Styles are kept as names because the "GameStyle" option is stored as text, which UpdateTexts
    // turns back into the enum. Match is left out, so no tap can choose it.
    for (const auto& [style, name] : base::EnumNames<GameStyle>::Members)
        if (style != GameStyle::Match) _styles.emplace_back(name);
    // With these values a tap on 7 goes back to 2, and a stored number outside the list also moves
    // to 2.
    _colorOptions = {2, 3, 4, 5, 6, 7};
    _rotationSpeedOptions = {1, 2, 3, 4, 5};
    // With two values each tap is a toggle, so the order counts only when the stored value is not
    // a bool: notifications then become on, the switches below off.
    _notificationOptions = {true, false};
    _switchOptions = {false, true};
    _languageOptions = TavrinSettings::Instance().GetSupportedLanguages();
    // Entry 0 stands for the random backdrop and 1 to BackdropCount for the catalogue, hence the
    // inclusive upper bound: a count of 12 gives 13 choices, and a tap on 12 returns to 0.
    for (int i = 0; i <= GameConsts::BackdropCount(); ++i) _backdropOptions.push_back(i);
    // 4. The labels.
    UpdateTexts();
}

// The three captions here have no bound member, so they are looked up by object name and skipped
// when absent. UpdateTexts has to follow because the row labels hold text that was already
// translated. It does not read the lists from OnStart, so it does not depend on them being filled.
void SettingsScene::OnLocalize() {
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Title"))
        title->SetText(TavrinLocalizer::Localize("SETTINGS"));
    if (auto* caption = GetComponentInChildren<engine::Text>("Text - DictionaryCaption", true))
        caption->SetText(TavrinLocalizer::Localize("Dictionary"));
    if (auto* console = GetComponentInChildren<engine::Text>("Text - Console", true))
        console->SetText(TavrinLocalizer::Localize("Log Console"));
    UpdateTexts();
}

// Labels are written one after another, so a throw leaves the later ones as they were. An unknown
// dictionary stops before any label changes, whereas a bad game style is found last, when the
// other rows are already up to date.
void SettingsScene::UpdateTexts() {
    auto& application = Application();
    const auto option = [&application](const char* name) { return application.GetUserOptionValue<int>(name); };

    const int dictionaryId = option("Dictionary");
    const auto dictionary = GameConsts::GetDictionary(dictionaryId);
    if (!dictionary) throw base::InvalidOperationException("There is no dictionary with id " + std::to_string(dictionaryId));
    // A dictionary entry without a "name" gives an empty label, not an error.
    Put(DictionaryText, dictionary->value("name", std::string()));

    Put(SFXText, base::Format(TavrinLocalizer::Localize("SFX: {0}"),
                              LevelName(application.GetUserOptionValue<SoundLevel>("SFX"))));
    Put(MusicText, base::Format(TavrinLocalizer::Localize("Music: {0}"),
                                LevelName(application.GetUserOptionValue<SoundLevel>("Music"))));
    Put(ColorsText, base::Format(TavrinLocalizer::Localize("Colors: {0}"), option("Colors")));
    Put(RotationSpeedText, base::Format(TavrinLocalizer::Localize("Rotation Speed: {0}"), option("RotationSpeed")));
    Put(NotificationsText,
        base::Format(TavrinLocalizer::Localize("Notifications: {0}"),
                     TavrinLocalizer::Localize(application.GetUserOptionValue<bool>("Notifications") ? "On" : "Off")));
    const auto onOff = [&application](const char* name) {
        return TavrinLocalizer::Localize(application.GetUserOptionValue<bool>(name) ? "On" : "Off");
    };
    Put(ColorBlindPaletteText, base::Format(TavrinLocalizer::Localize("Color-Blind Colors: {0}"), onOff("ColorBlindPalette")));
    Put(LargeLettersText, base::Format(TavrinLocalizer::Localize("Large Letters: {0}"), onOff("LargeLetters")));
    Put(ReducedMotionText, base::Format(TavrinLocalizer::Localize("Reduced Motion: {0}"), onOff("ReducedMotion")));
    Put(LanguageText, base::Format(TavrinLocalizer::Localize("Language: {0}"),
                                   LanguageName(application.GetUserOptionValue<std::string>("Language"))));

    // Stored numbers start at 1 but the sprite lookup starts at 0: backdrop 3 shows sprite index
    // 2, and 0 never reaches the lookup because it means random.
    const int backdrop = option("Backdrop");
    if (backdrop == 0) {
        Put(BackdropText, base::Format(TavrinLocalizer::Localize("Backdrop: {0}"), TavrinLocalizer::Localize("Random")));
        if (BackdropImage) BackdropImage->Sprite = QuestionSprite;
    } else {
        Put(BackdropText, base::Format(TavrinLocalizer::Localize("Backdrop: {0}"), backdrop));
        if (BackdropImage) {
            // A number beyond the catalogue (a backdrop withdrawn since it was chosen) shows the
            // random picture; the next tap moves it back into the list.
            if (backdrop >= 1 && backdrop <= GameConsts::BackdropCount()) {
                BackdropImage->Sprite = GameConsts::GetBackdropSprite(backdrop - 1);
            } else {
                spdlog::warn("The stored backdrop {} is not in the catalogue", backdrop);
                BackdropImage->Sprite = QuestionSprite;
            }
        }
    }

    // This label names what a tap will do, not the present state: while ads are wanted it reads
    // "Disable Ads".
    Put(EnableDisableAdsText, TavrinLocalizer::Localize(application.GetUserOptionValue<bool>("WantsToShowAds")
                                                            ? "Disable Ads"
                                                            : "Enable Ads"));

    const auto styleName = application.GetUserOptionValue<std::string>("GameStyle");
    const auto style = base::EnumFromString<GameStyle>(styleName);
    if (!style) throw base::FormatException("The game style option '" + styleName + "' is not a game style");
    // Match has no row text of its own, so the service is not asked for a level; the 0 is never
    // shown because StyleText returns "-" for it.
    const int level = *style == GameStyle::Match ? 0 : Service().UserLevel(*style);
    // The row says what it shows, in a small caption line as the dictionary's: the style PLAY starts.
    const std::string text = StyleText(*style, level);
    // The placeholder "-" stands alone; the caption is put only above a real style text.
    Put(GameStyleText, text == "-" ? text
                                   : "<size=28><color=#5C6780>" + TavrinLocalizer::Localize("Style in use") +
                                         "</color></size>\n" + text);
}

// Works on two parallel lists: `stored` holds the same values in the same order as `values`, so a
// position found in one is valid in the other. For "Colors" at 7, RotateValue wraps to 2, which is
// found at index 0, and 2 is saved. For "Backdrop" at 15 with a catalogue of 12, nothing matches
// and the first entry, 0, is saved.
template <class T>
void SettingsScene::Cycle(const std::string& option, const std::vector<T>& values) {
    // Compared as stored values, so that a value of another kind also counts as "not in the list".
    std::vector<TavrinOptionValue> stored;
    for (const T& value : values) stored.push_back(MakeOptionValue(value));
    const auto current = Application().GetUserOptionValue<TavrinOptionValue>(option);
    const auto next = RotateValue(current, stored);
    // The search cannot miss, because RotateValue returns an element of `stored` or throws when it
    // is empty, so the index below is in range.
    const auto index = static_cast<std::size_t>(std::find(stored.begin(), stored.end(), next) - stored.begin());
    // Taken by value since T may be bool, and a std::vector<bool> has no real bool elements to
    // refer to.
    const T value = values[index];
    // Must precede UpdateTexts, which reads the option back from the application.
    Application().SetUserOptionValue(option, value);
    UpdateTexts();
}

void SettingsScene::OnDictonaryClicked() {
    TavrinSceneManager& manager = Application().SceneManager();
    // Run without an owner, so the scene change is not tied to this screen; the lambda captures
    // the manager and not `this`.
    TavrinAsync::Run([&manager]() { return manager.Go("DictionariesScene"); });
}

// A stored Match is not among the styles, so a tap moves it to the first one in the list.
void SettingsScene::OnStyleClicked() { Cycle("GameStyle", _styles); }

void SettingsScene::OnSFXClicked() {
    // Cycle comes first so that the new level is already stored when the effect is played.
    Cycle("SFX", _sfxOptions);
    TavrinAudioManager& audio = Application().AudioManager();
    TavrinAsync::Run([&audio]() -> base::Task<> { co_await audio.PlayEffect("Switch1", 1, 0); });
}

void SettingsScene::OnMusicClicked() { Cycle("Music", _musicOptions); }

void SettingsScene::OnColorsClicked() { Cycle("Colors", _colorOptions); }

void SettingsScene::OnRotationSpeedClicked() { Cycle("RotationSpeed", _rotationSpeedOptions); }

void SettingsScene::OnNotificationsClicked() { Cycle("Notifications", _notificationOptions); }

void SettingsScene::OnLanguageClicked() {
    // The new language is applied (and every open label localised again) before the question.
    Cycle("Language", _languageOptions);
    TavrinSceneManager& manager = Application().SceneManager();
    // Built after Cycle, since Localize has to see the new language. The lambda keeps its own
    // copy, as this local is gone by the time a suspended task resumes.
    TavrinSceneArguments arguments = YesNoQuestion(TavrinLocalizer::Localize("Select Dictionary"),
                                                   TavrinLocalizer::Localize("Do you want to select dictionary?"));
    // Owned by the screen: no going on to the dictionaries once the settings have gone.
    TavrinAsync::Run(*this, [&manager, arguments]() -> base::Task<> {
        const int answer = co_await manager.Popup("YesNoPopupScene", arguments);
        // Any answer but 1 stays on the settings; the language chosen by the tap is kept either
        // way.
        if (answer != 1) co_return;
        co_await manager.Go("DictionariesScene");
    });
}

void SettingsScene::OnBackdropClicked() { Cycle("Backdrop", _backdropOptions); }

void SettingsScene::OnColorBlindPaletteClicked() { Cycle("ColorBlindPalette", _switchOptions); }

void SettingsScene::OnLargeLettersClicked() { Cycle("LargeLetters", _switchOptions); }

void SettingsScene::OnReducedMotionClicked() { Cycle("ReducedMotion", _switchOptions); }

void SettingsScene::OnEnableDisableInGameDebugger() {
    TavrinSceneManager& manager = Application().SceneManager();
    if (manager.IsDebugConsoleEnabled())
        manager.EnableInGameDebugger();
    else
        manager.DisableInGameDebugger();
}

void SettingsScene::OnEnableDisableAdsClicked() {
    // Needs no list of values: the option is read as a bool and its opposite is stored before the
    // label is redrawn.
    Application().SetUserOptionValue("WantsToShowAds", !Application().GetUserOptionValue<bool>("WantsToShowAds"));
    UpdateTexts();
}

void SettingsScene::Register(engine::SceneRegistry& registry) {
    // The strings are the names the asset uses, so they must match it letter for letter,
    // "OnDictonaryClicked" included. A label added to the class but not here stays null, and Put
    // then skips it without a message.
    TavrinRegisterScene<SettingsScene>(registry, "SettingsScene")
        .Field("DictionaryText", &SettingsScene::DictionaryText)
        .Field("SFXText", &SettingsScene::SFXText)
        .Field("MusicText", &SettingsScene::MusicText)
        .Field("ColorsText", &SettingsScene::ColorsText)
        .Field("RotationSpeedText", &SettingsScene::RotationSpeedText)
        .Field("NotificationsText", &SettingsScene::NotificationsText)
        .Field("LanguageText", &SettingsScene::LanguageText)
        .Field("BackdropText", &SettingsScene::BackdropText)
        .Field("EnableDisableAdsText", &SettingsScene::EnableDisableAdsText)
        .Field("GameStyleText", &SettingsScene::GameStyleText)
        .Field("ColorBlindPaletteText", &SettingsScene::ColorBlindPaletteText)
        .Field("LargeLettersText", &SettingsScene::LargeLettersText)
        .Field("ReducedMotionText", &SettingsScene::ReducedMotionText)
        .Field("BackdropImage", &SettingsScene::BackdropImage)
        .Field("QuestionSprite", &SettingsScene::QuestionSprite)
        .Field("InGameDebuggerButton", &SettingsScene::InGameDebuggerButton)
        .Field("EnableDisableAdsButton", &SettingsScene::EnableDisableAdsButton)
        .Handler("OnDictonaryClicked", &SettingsScene::OnDictonaryClicked)
        .Handler("OnStyleClicked", &SettingsScene::OnStyleClicked)
        .Handler("OnSFXClicked", &SettingsScene::OnSFXClicked)
        .Handler("OnMusicClicked", &SettingsScene::OnMusicClicked)
        .Handler("OnColorsClicked", &SettingsScene::OnColorsClicked)
        .Handler("OnRotationSpeedClicked", &SettingsScene::OnRotationSpeedClicked)
        .Handler("OnNotificationsClicked", &SettingsScene::OnNotificationsClicked)
        .Handler("OnLanguageClicked", &SettingsScene::OnLanguageClicked)
        .Handler("OnBackdropClicked", &SettingsScene::OnBackdropClicked)
        .Handler("OnColorBlindPaletteClicked", &SettingsScene::OnColorBlindPaletteClicked)
        .Handler("OnLargeLettersClicked", &SettingsScene::OnLargeLettersClicked)
        .Handler("OnReducedMotionClicked", &SettingsScene::OnReducedMotionClicked)
        .Handler("OnEnableDisableInGameDebugger", &SettingsScene::OnEnableDisableInGameDebugger)
        .Handler("OnEnableDisableAdsClicked", &SettingsScene::OnEnableDisableAdsClicked);
}
