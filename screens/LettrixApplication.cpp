/*
 * Builds the game's managers from the platform services and deployment data handed over
 * beforehand, declares the player's options, and carries their values into the running game. The
 * service is created first, because the login manager takes its server client from it. Where the
 * platform leaves out a credential store or a sign-in SDK, a member of the application takes its
 * place. Options are declared with a default and, where the type alone is not enough, a check that
 * decides whether a stored value may replace that default; ApplyUserOptions later reads the
 * surviving values and hands them to audio, tweens, server and localizer.
 */
#include "screens/LettrixApplication.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "base/EnumNames.h"
#include "chat/TavrinChatManager.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"
#include "game/GameEnums.h"
#include "game/LettrixFacebookLoginProvider.h"
#include "game/LettrixGoogleLoginProvider.h"
#include "net/TavrinLoginManager.h"
#include "net/TavrinLoginProvider.h"
#include "screens/MainScene.h"

namespace {

// Volume of a sound step; none for a number outside the steps.
std::optional<float> VolumeOf(SoundLevel level) {
    switch (level) {
        case SoundLevel::Off: return 0.0f;
        case SoundLevel::Low: return 0.2f;
        case SoundLevel::Medium: return 0.5f;
        case SoundLevel::High: return 1.0f;
    }
    return std::nullopt;
}

}  // namespace

int LettrixApplication::DefaultDictionaryId(int systemLanguage) {
    const auto dictionaries = GameConsts::GetDictionaries();
    // Rows are tried in catalogue order, so where several dictionaries share a language the
    // earliest one becomes the default.
    for (const auto& row : dictionaries)
        if (row["languageId"] == systemLanguage) return row["id"];
    // No row matched the device language: languageId 10 is the English fallback.
    for (const auto& row : dictionaries)
        if (row["languageId"] == 10) return row["id"];
    // Needs at least one row in the catalogue; there is no further fallback.
    return dictionaries.at(0)["id"];
}

void LettrixApplication::DeclareUserOptions(TavrinApplicationConfiguration& configuration, int systemLanguage,
                                            std::chrono::system_clock::time_point now) {
    // A new profile counts as having seen its last rewarded ad 100 minutes ago, so a cool-down of
    // up to 100 minutes is already over: a start at 12:00 stores 10:20.
    const std::time_t lastAd = std::chrono::system_clock::to_time_t(now - std::chrono::minutes(100));
    std::tm utc{};
    // UTC rather than local time, because MainScene compares the parsed text with the UTC clock.
    gmtime_r(&lastAd, &utc);
    // The layout must stay the one MainScene::ParseAdDate accepts. A tm counts months from 0 and
    // years from 1900, so tm_mon 0 prints as 01 and tm_year 100 as 2000.
    const auto lastAdText = fmt::format("{:02}-{:02}-{:04} {:02}:{:02}:{:02}", utc.tm_mday, utc.tm_mon + 1,
                                        utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);

    // What the screens can show and the game can play; a stored value outside it keeps the default.
    const auto integerIn = [](int low, int high) -> TavrinApplicationConfiguration::OptionCheck {
        // Both bounds are allowed: integerIn(2, 7) takes 2 and 7 but not 8. A value stored with
        // another type makes get_if return null and is refused as well.
        return [low, high](const TavrinOptionValue& value) {
            const auto* number = std::get_if<std::int32_t>(&value);
            return number && *number >= low && *number <= high;
        };
    };
    const auto dictionary = [](const TavrinOptionValue& value) {
        const auto* id = std::get_if<std::int32_t>(&value);
        if (!id) return false;
        for (const auto& row : GameConsts::GetDictionaries())
            if (row["id"] == *id) return true;
        return false;
    };
    const auto language = [](const TavrinOptionValue& value) {
        const auto* code = std::get_if<std::string>(&value);
        const auto supported = TavrinSettings::Instance().GetSupportedLanguages();
        return code && std::find(supported.begin(), supported.end(), *code) != supported.end();
    };
    const auto soloStyle = [](const TavrinOptionValue& value) {
        const auto* name = std::get_if<std::string>(&value);
        const auto style = name ? base::EnumFromString<GameStyle>(*name) : std::nullopt;
        // Match is a real GameStyle name and parses, yet it is refused here, so a stored "Match"
        // falls back to "Paced".
        return style && *style != GameStyle::Match;
    };
    const auto adDate = [](const TavrinOptionValue& value) {
        const auto* text = std::get_if<std::string>(&value);
        return text && MainScene::ParseAdDate(*text).has_value();
    };

    configuration.UserOption("Dictionary", DefaultDictionaryId(systemLanguage), dictionary);
    configuration.UserOption("SFX", SoundLevel::Medium);
    configuration.UserOption("Music", SoundLevel::Medium);
    configuration.UserOption("Colors", 3, integerIn(2, 7));
    configuration.UserOption("RotationSpeed", 2, integerIn(1, 5));
    configuration.UserOption("Notifications", true);
    // Turkish devices start in Turkish; a device in another language starts in English.
    configuration.UserOption("Language", std::string(systemLanguage == TurkishSystemLanguage ? "tr" : "en"), language);
    configuration.UserOption("GameStyle", std::string("Paced"), soloStyle);
    configuration.UserOption("DeviceToken", std::string("none"));
    // The catalogue is read when a stored value is checked, not here: a broken one must reach the
    // fatal-error screen rather than stop the declaration.
    const auto backdrop = [](const TavrinOptionValue& value) {
        const auto* number = std::get_if<std::int32_t>(&value);
        // The upper bound is included, so a catalogue of 4 backdrops allows the five values 0 to
        // 4.
        return number && *number >= 0 && *number <= GameConsts::BackdropCount();
    };
    configuration.UserOption("Backdrop", 0, backdrop);
    // The main menu writes -1 once it has shown its tutorial panel, and shows the panel for other
    // values; the default 0 therefore brings it up on a first start.
    configuration.UserOption("ShowTutorial", 0, integerIn(-1, std::numeric_limits<std::int32_t>::max()));
    configuration.UserOption("LastWatchRewardedAdDate", lastAdText, adDate);
    configuration.UserOption("TermsHasAccepted", false);
    configuration.UserOption("WantsToShowAds", false);
    // Seeing aids on the play screen: plates told apart without hue, and bigger letters.
    configuration.UserOption("ColorBlindPalette", false);
    configuration.UserOption("LargeLetters", false);
    // Decoration (drift, pulses, shakes, hops) rests; motion that tells something goes on.
    configuration.UserOption("ReducedMotion", false);
}

std::unique_ptr<TavrinManager> LettrixApplication::CreateService() {
    std::unique_ptr<TavrinTransport> transport;
    // The transport stays null unless there is both a factory and a service address; the service
    // is created either way.
    if (_platform.CreateTransport && Configuration().ServiceUri)
        transport = _platform.CreateTransport(*Configuration().ServiceUri);
    auto service = std::make_unique<LettrixService>(*this, _dataFolder, std::move(transport));
    if (_platform.IsInternetReachable) service->SetNetworkReachability(_platform.IsInternetReachable);
    return service;
}

platform::CredentialStore& LettrixApplication::Credentials() {
    // Callers get a reference, so the fallback is a member: its contents last as long as the
    // application object.
    return _platform.Credentials ? *_platform.Credentials : _memoryCredentials;
}

std::vector<std::shared_ptr<TavrinLoginProvider>> LettrixApplication::LoginProviders() {
    auto providers = TavrinLoginManager::DefaultProviders(Credentials(), _platform.DeviceUniqueId);
    // The desktop SDKs are members and not locals, so the references passed to the providers
    // remain valid after this function returns.
    engine::FacebookSdk& facebook = _platform.Facebook ? *_platform.Facebook : _desktopFacebook;
    engine::GoogleSignIn& google = _platform.Google ? *_platform.Google : _desktopGoogle;
    providers.push_back(std::make_shared<LettrixFacebookLoginProvider>(facebook));
    providers.push_back(std::make_shared<LettrixGoogleLoginProvider>(google, _deployment.GoogleWebClientId));
    return providers;
}

std::unique_ptr<TavrinManager> LettrixApplication::CreateLoginManager() {
    // The service was created first (Configure's order), so its client is there to call.
    TavrinDeviceFacts device = _platform.Device ? TavrinDeviceFacts::Of(*_platform.Device) : TavrinDeviceFacts{};
    // Set after the device facts are gathered, so the platform's identifier replaces whatever was
    // there and is present even when no device service exists.
    device.UniqueIdentifier = _platform.DeviceUniqueId;
    return std::make_unique<TavrinLoginManager>(*this, Service().Server(), std::move(device));
}

std::unique_ptr<TavrinManager> LettrixApplication::CreateChatManager() {
    return std::make_unique<TavrinChatManager>(*this);
}

void LettrixApplication::ApplyUserOptions() {
    auto& audio = AudioManager();
    // A level outside the known steps yields no volume, and the audio manager then keeps the one
    // it has.
    if (auto volume = VolumeOf(GetUserOptionValue<SoundLevel>("SFX"))) audio.SetEffectVolume(*volume);
    if (auto volume = VolumeOf(GetUserOptionValue<SoundLevel>("Music"))) audio.SetMusicVolume(*volume);

    // There may be no tween manager yet; the option is then simply not passed on here.
    if (auto* tweens = engine::TweenManager::TryCurrent()) tweens->SetStill(GetUserOptionValue<bool>("ReducedMotion"));

    const auto language = GetUserOptionValue<std::string>("Language");
    // Switching notifications off sends "disabled" but leaves the stored DeviceToken alone, so
    // switching them on again sends the same token.
    const auto token = GetUserOptionValue<bool>("Notifications") ? GetUserOptionValue<std::string>("DeviceToken")
                                                                 : std::string("disabled");
    // Token and language are copied into the task because it may still be waiting for the server
    // when this function has returned. The language call starts once the token call has finished;
    // the text language below does not wait for either.
    TavrinAsync::Run([this, token, language]() -> base::Task<> {
        co_await Service().UpdateDeviceToken(token);
        co_await Service().UpdateLanguage(language);
    });
    SetLanguage(language);
}
