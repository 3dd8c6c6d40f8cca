/*
 * Shows one interstitial and spaces interstitials apart in time. OnStart chooses between the
 * advertising network and a house picture. From then on the outcome travels through one flag:
 * network events, the close button and failures set _adClosed, and the next pass through Update
 * sees it and finishes the popup with 0. The time of the last start is static, so it is shared by
 * successive popups and is read through LastShowTime, which fills it on first use.
 */
#include "screens/InterstitialAdPopupScene.h"

#include <exception>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "engine/Image.h"
#include "game/GameConsts.h"
#include "screens/LettrixAds.h"

// Empty until SetClock provides one; Now then reads the steady clock.
InterstitialAdPopupScene::Clock InterstitialAdPopupScene::_clock;
std::optional<std::chrono::steady_clock::time_point> InterstitialAdPopupScene::_lastShowTime;

// --- the spacing ---

std::chrono::steady_clock::time_point InterstitialAdPopupScene::Now() {
    // A steady clock: moving the device's time does not stop or release advertisements.
    return _clock ? _clock() : std::chrono::steady_clock::now();
}

// Returns a reference so that MarkShown can overwrite the stored time. The first call stores the
// present moment, which is why a new process begins with a full waiting period.
std::chrono::steady_clock::time_point& InterstitialAdPopupScene::LastShowTime() {
    if (!_lastShowTime) _lastShowTime = Now();
    return *_lastShowTime;
}

// The comparison is strict: after a start at 10:00:00 the answer is still false at 10:05:00 and
// true just after. The very first call measures from itself and so gives false.
bool InterstitialAdPopupScene::IsAdTime() {
    const auto last = LastShowTime();
    return Now() - last > AdSpacing;
}

void InterstitialAdPopupScene::MarkShown() { LastShowTime() = Now(); }

void InterstitialAdPopupScene::SetClock(Clock clock) {
    // Times from two different clocks cannot be compared, so the stored start is dropped together
    // with the old clock.
    _clock = std::move(clock);
    _lastShowTime.reset();
}

// --- the popup ---

InterstitialAdPopupScene::~InterstitialAdPopupScene() {
    // The network holds a plain pointer to this popup and would otherwise call into a destroyed
    // object.
    if (engine::AdvertisingService* network = Network()) network->SetInterstitialListener(nullptr);
}

std::string InterstitialAdPopupScene::FormatCountDown(float seconds) {
    // Zero and negative values become 0, which matters because the last step of the count-down
    // usually goes below zero. 65.4 is cut to 65 and shown as "01:05".
    const int whole = seconds > 0 ? static_cast<int>(seconds) : 0;
    return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

void InterstitialAdPopupScene::OnStart() {
    LettrixApplication& application = Application();
    HoldSound();
    engine::AdvertisingService* network = application.Platform().Advertising;
    if (network && LettrixAds::IsInternetReachable(application)) {
        // The listener is set before the request so that an event raised during ShowInterstitial
        // already reaches this popup.
        network->SetInterstitialListener(this);
        WatchNetwork(*network);
        try {
            network->ShowInterstitial();
            // Sent after the show call, so a call that throws is not counted as a request.
            LettrixAds::SendEvent(application, engine::AdAction::Request, engine::AdType::Interstitial,
                                  "request_interstitial_ad");
        } catch (const std::exception& error) {
            // An exception takes the same path as a failure reported by the network: it is logged,
            // sent to analytics and closes the popup. No house picture is tried after it.
            OnInterstitialFailedToShow({engine::AdErrorCode::CannotPresent, error.what()});
        }
    } else if (!ShowStaticAd()) {
        // Nothing to show: the player is not kept waiting on an empty screen.
        _adClosed = true;
    }
    // Reached from every branch, so a failed attempt uses up the spacing too.
    MarkShown();
}

// Both failing exits come before any state is changed, so on false the caller only has to close
// the popup.
bool InterstitialAdPopupScene::ShowStaticAd() {
    auto* image = GetComponentInChildren<engine::Image>(AdImageName, true);
    if (!image) {
        spdlog::warn("{}: no \"{}\" for the house interstitial", Owner().Path(), AdImageName);
        return false;
    }
    const auto picture = LettrixAds::ChooseHousePicture(Application(), LettrixAds::InterstitialFolder);
    if (!picture) return false;
    image->Sprite = *picture;
    if (engine::DisplayObject* parent = image->Owner().Parent()) parent->SetActive(true);
    _showStaticAd = true;
    // A positive value is what makes Update run the count-down; _showStaticAd makes it offer the
    // close button afterwards.
    _timeLeft = static_cast<float>(GameConsts::InterstitialAdMinimumViewTime);
    // Written at once so that the label does not wait for the first Update.
    if (CountDownText) CountDownText->SetText(FormatCountDown(_timeLeft));
    return true;
}

// For a network interstitial _timeLeft stays 0 and _showStaticAd false, so neither count-down
// branch runs. For a house picture the close button comes one frame after the time runs out: with
// 0.05 s left and a step of 0.1 s, this frame still shows "00:00" and the next one swaps label and
// button.
void InterstitialAdPopupScene::Update(double deltaTime) {
    if (_timeLeft > 0) {
        if (AdCloseButton) AdCloseButton->SetActive(false);
        if (CountDownText) CountDownText->Owner().SetActive(true);
        _timeLeft -= static_cast<float>(deltaTime);
        if (CountDownText) CountDownText->SetText(FormatCountDown(_timeLeft));
    } else if (_showStaticAd) {
        if (AdCloseButton) AdCloseButton->SetActive(true);
        if (CountDownText) CountDownText->Owner().SetActive(false);
    }
    // The flag is tested first so that an interstitial that has already ended is not also reported
    // as failed. The call below sets the flag, and the popup ends in this same step.
    if (!_adClosed && NetworkSilentTooLong()) {
        spdlog::info("the interstitial reported nothing for {} s; given up", NetworkSilenceLimit);
        OnInterstitialFailedToShow({engine::AdErrorCode::NoFill, "No answer from the network"});
    }
    if (_adClosed) {
        // Ending here keeps Finish out of the network's callbacks, which merely set the flag. The
        // base step is skipped once the popup is over.
        Finish(0);
        return;
    }
    // The rest of the scene's step (the safe area on a screen-size change).
    AdPopupScene::Update(deltaTime);
}

void InterstitialAdPopupScene::OnStaticAdClicked() { LettrixAds::OpenPromotedApp(Application()); }

// --- network events ---

void InterstitialAdPopupScene::OnInterstitialLoaded() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Loaded, engine::AdType::Interstitial,
                          "loaded_interstitial_ad");
}

// Ends the popup like a failed show, but is only logged; no analytics event is sent.
void InterstitialAdPopupScene::OnInterstitialFailedToLoad(const engine::AdError& error) {
    NetworkAnswered();
    spdlog::info("interstitial failed to load: {}", error.Message);
    _adClosed = true;
}

void InterstitialAdPopupScene::OnInterstitialShown() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Show, engine::AdType::Interstitial, "show_interstitial_ad");
}

// Also called directly by OnStart and Update for failures the network did not report itself.
void InterstitialAdPopupScene::OnInterstitialFailedToShow(const engine::AdError& error) {
    NetworkAnswered();
    spdlog::info("interstitial failed to show: {}", error.Message);
    LettrixAds::SendEvent(Application(), engine::AdAction::FailedShow, engine::AdType::Interstitial,
                          "failedShow_interstitial_ad");
    _adClosed = true;
}

// A click does not end the popup; that is left to the closing event or a failure.
void InterstitialAdPopupScene::OnInterstitialClicked() {
    NetworkAnswered();
    LettrixAds::SendEvent(Application(), engine::AdAction::Clicked, engine::AdType::Interstitial,
                          "click_interstitial_ad");
}

void InterstitialAdPopupScene::OnInterstitialClosed() {
    NetworkAnswered();
    _adClosed = true;
}

void InterstitialAdPopupScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<InterstitialAdPopupScene>(registry, "InterstitialAdPopupScene")
        .Field("AdCloseButton", &InterstitialAdPopupScene::AdCloseButton)
        .Field("CountDownText", &InterstitialAdPopupScene::CountDownText)
        .Handler("OnCloseAdClicked", &InterstitialAdPopupScene::OnCloseAdClicked)
        .Handler("OnStaticAdClicked", &InterstitialAdPopupScene::OnStaticAdClicked);
}
