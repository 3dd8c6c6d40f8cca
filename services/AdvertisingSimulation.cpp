/*
 * Stands in for an advertising network by playing out load, show and close events on timers, with
 * a presenter drawing the banner and the full-screen panel. Show calls only start detached
 * coroutines, which pause, check whether loading is possible, then notify the listeners and drive
 * the presenter. Interstitials and rewarded videos share one panel slot, while the banner has its
 * own state and a separate flag for whether it is wanted. All coroutines take the token of one
 * lifetime source, which the destructor cancels. Initialize has to name an ad type before its load
 * can succeed.
 */
#include "services/AdvertisingSimulation.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Scheduler.h"

namespace engine {

namespace {

// Waits `delay` (at least one frame, so that no event fires inside the call that asked for it);
// false when the wait was cancelled and the caller must not touch its object again.
base::Task<bool> Pause(std::chrono::milliseconds delay, base::CancellationToken token) {
    // A zero delay takes the NextFrame branch, as when RunBannerPresent passes 0 ms, so the caller
    // still resumes later.
    auto wait = delay.count() > 0 ? base::Delay(delay, token) : base::NextFrame(token);
    try {
        co_await wait;
    } catch (const base::OperationCanceledException&) {
        co_return false;
    }
    // The token is read again because cancellation can also come without the wait throwing.
    co_return !token.IsCancellationRequested();
}

const char* Describe(AdType type) {
    switch (type) {
        case AdType::Banner: return "banner";
        case AdType::Interstitial: return "interstitial";
        case AdType::RewardedVideo: return "rewarded video";
    }
    return "advertisement";
}

}  // namespace

// The presenter is kept by reference and used again in the destructor, so it must outlive this
// object.
AdvertisingSimulation::AdvertisingSimulation(AdPresenter& presenter, AdSimulationOptions options)
    : _presenter(presenter), _options(std::move(options)) {}

// Cancelling comes first so that coroutines still paused end without using the object. The panel
// and banner are then taken down without any closed event to the listeners.
AdvertisingSimulation::~AdvertisingSimulation() {
    _lifetime.Cancel();
    if (_panel.Active) _presenter.HidePanel();
    if (_bannerState == BannerState::Shown) _presenter.HideBanner();
}

void AdvertisingSimulation::Initialize(const std::string& applicationKey, const std::vector<AdType>& adTypes,
                                       bool userConsent) {
    _initialized = true;
    _userConsent = userConsent;
    _adTypes = adTypes;
    // The key is deployment data: its length is worth a log line, the key itself is not.
    Log(AdLogLevel::Info, fmt::format("Initialised with a {}-character application key, {} ad types, consent {}",
                                      applicationKey.size(), adTypes.size(), userConsent ? "on" : "off"));
}

// The wish and position are stored in every state, so a call during loading simply updates what
// the pending load will present. For a banner already shown, the new position is kept but the
// banner isn't moved.
void AdvertisingSimulation::ShowBanner(BannerPosition position) {
    _bannerWanted = true;
    _bannerPosition = position;
    switch (_bannerState) {
        case BannerState::None:
            _bannerState = BannerState::Loading;
            RunBannerLoad(_lifetime.Token()).Detach();
            break;
        case BannerState::Loaded: RunBannerPresent(_lifetime.Token()).Detach(); break;
        case BannerState::Loading:
        case BannerState::Shown: break;
    }
}

// During loading only the wish is cleared: the load still completes and is reported, then
// PresentBanner declines to show it.
void AdvertisingSimulation::HideBanner() {
    _bannerWanted = false;
    if (_bannerState == BannerState::Shown) {
        _bannerState = BannerState::Loaded;
        _presenter.HideBanner();
    }
}

void AdvertisingSimulation::ShowInterstitial() { RunFullScreen(AdType::Interstitial, _lifetime.Token()).Detach(); }

void AdvertisingSimulation::ShowRewardedVideo() {
    RunFullScreen(AdType::RewardedVideo, _lifetime.Token()).Detach();
}

// Fills `error` only when it answers false. An empty IsReachable counts as being connected.
bool AdvertisingSimulation::CanLoad(AdType type, AdError& error) const {
    if (!_initialized || std::find(_adTypes.begin(), _adTypes.end(), type) == _adTypes.end()) {
        error = {AdErrorCode::NotInitialized, "The advertising network is not initialised for this ad type"};
        return false;
    }
    if (_options.IsReachable && !_options.IsReachable()) {
        error = {AdErrorCode::NoConnection, "No internet connection"};
        return false;
    }
    return true;
}

// Each step that follows a pause first checks that the pause was not cancelled: a cancelled pause
// means this object is gone (or the scheduler is shutting down) and nothing may be touched.
// Pauses are awaited into a variable: see base/README.md, "co_await inside a condition".
base::Task<void> AdvertisingSimulation::RunFullScreen(AdType type, base::CancellationToken lifetime) {
    // Conditions are judged after the load delay, so what counts is the state at that moment, not
    // at the request.
    const bool loaded = co_await Pause(_options.LoadDelay, lifetime);
    if (!loaded) co_return;

    AdError error;
    if (!CanLoad(type, error)) {
        DeliverFailedToLoad(type, error);
        co_return;
    }
    DeliverLoaded(type);
    // The listener may have destroyed this object in its callback. The token is the coroutine's
    // own copy, so it can be read before any member is touched.
    if (lifetime.IsCancellationRequested()) co_return;

    // Two overlapping requests both load, but the second to get here is refused while the first
    // one's panel is open.
    if (_panel.Active) {
        DeliverFailedToShow(type, {AdErrorCode::AlreadyShowing, "Another advertisement is being shown"});
        co_return;
    }
    const auto kind = type == AdType::Interstitial ? AdPanelKind::Interstitial : AdPanelKind::RewardedVideo;
    _panel = Panel{true, type, ++_panelGeneration, false, false};
    const auto generation = _panel.Generation;
    if (!_presenter.ShowPanel(kind, _panelSink)) {
        _panel.Active = false;
        DeliverFailedToShow(type, {AdErrorCode::CannotPresent, "The advertisement cannot be shown now"});
        co_return;
    }
    DeliverShown(type);
    if (lifetime.IsCancellationRequested()) co_return;
    // Active alone isn't enough: if panel 1 closes and panel 2 opens during a pause, Active is
    // true again, but generation 2 differs from the captured 1 and the old coroutine stops.
    const auto stillShown = [this, generation] { return _panel.Active && _panel.Generation == generation; };

    if (type == AdType::Interstitial) {
        const bool waited = co_await Pause(_options.InterstitialCloseDelay, lifetime);
        // `waited` must be tested first, since stillShown reads members. Until this point
        // OnPanelClose ignores close requests for an interstitial.
        if (!waited || !stillShown()) co_return;
        _panel.CloseEnabled = true;
        _presenter.EnablePanelClose();
        co_return;
    }

    // A video can be closed from the start. Leaving early makes the check after the pause fail, so
    // no reward is delivered and OnPanelClose reports false.
    if (!stillShown()) co_return;
    _panel.CloseEnabled = true;
    _presenter.EnablePanelClose();
    const bool played = co_await Pause(_options.RewardedVideoLength, lifetime);
    if (!played || !stillShown()) co_return;
    // The panel stays open after the reward; this flag is what OnPanelClose later passes on as
    // `finished`.
    _panel.WatchedToEnd = true;
    _presenter.MarkPanelWatchedToEnd();
    Log(AdLogLevel::Verbose, "Rewarded video watched to the end");
    if (_rewardedListener) _rewardedListener->OnRewardedVideoFinished(_options.Reward);
}

base::Task<void> AdvertisingSimulation::RunBannerLoad(base::CancellationToken lifetime) {
    const bool loaded = co_await Pause(_options.LoadDelay, lifetime);
    if (!loaded) co_return;
    AdError error;
    if (!CanLoad(AdType::Banner, error)) {
        // Reset before the listener hears of the failure, so a ShowBanner made from its callback
        // starts a new load.
        _bannerState = BannerState::None;
        DeliverFailedToLoad(AdType::Banner, error);
        co_return;
    }
    _bannerState = BannerState::Loaded;
    DeliverLoaded(AdType::Banner);
    if (lifetime.IsCancellationRequested()) co_return;
    PresentBanner();
}

// Presents a banner that is already loaded, one frame later, so OnBannerShown doesn't fire inside
// ShowBanner.
base::Task<void> AdvertisingSimulation::RunBannerPresent(base::CancellationToken lifetime) {
    const bool waited = co_await Pause(std::chrono::milliseconds(0), lifetime);
    if (!waited) co_return;
    PresentBanner();
}

void AdvertisingSimulation::PresentBanner() {
    // Covers a hide during the wait and a second pending presentation, which finds the state
    // already Shown.
    if (!_bannerWanted || _bannerState != BannerState::Loaded) return;
    if (!_presenter.ShowBanner(_bannerPosition, _bannerSink)) {
        // The banner listener has no failed-to-show event, so a refusal is reported as a failed
        // load. The state stays Loaded, and the next ShowBanner tries again without loading.
        DeliverFailedToLoad(AdType::Banner, {AdErrorCode::CannotPresent, "The banner cannot be shown now"});
        return;
    }
    _bannerState = BannerState::Shown;
    Log(AdLogLevel::Verbose, "Banner shown");
    if (_bannerListener) _bannerListener->OnBannerShown();
}

void AdvertisingSimulation::OnPanelClose() {
    if (!_panel.Active || !_panel.CloseEnabled) return;
    // The copy keeps the type and watched flag while the slot is released before the presenter and
    // listener are called.
    const Panel closing = _panel;
    _panel.Active = false;
    _presenter.HidePanel();
    Log(AdLogLevel::Verbose, fmt::format("Simulated {} closed", Describe(closing.Type)));
    if (closing.Type == AdType::Interstitial) {
        if (_interstitialListener) _interstitialListener->OnInterstitialClosed();
    } else if (_rewardedListener) {
        _rewardedListener->OnRewardedVideoClosed(closing.WatchedToEnd);
    }
}

// Clicks leave the panel open and count even before closing is enabled.
void AdvertisingSimulation::OnPanelClicked() {
    if (!_panel.Active) return;
    if (_panel.Type == AdType::Interstitial) {
        if (_interstitialListener) _interstitialListener->OnInterstitialClicked();
    } else if (_rewardedListener) {
        _rewardedListener->OnRewardedVideoClicked();
    }
}

void AdvertisingSimulation::OnBannerClicked() {
    if (_bannerState == BannerState::Shown && _bannerListener) _bannerListener->OnBannerClicked();
}

void AdvertisingSimulation::DeliverLoaded(AdType type) {
    Log(AdLogLevel::Verbose, fmt::format("Simulated {} loaded", Describe(type)));
    switch (type) {
        case AdType::Banner:
            if (_bannerListener) _bannerListener->OnBannerLoaded();
            break;
        case AdType::Interstitial:
            if (_interstitialListener) _interstitialListener->OnInterstitialLoaded();
            break;
        case AdType::RewardedVideo:
            if (_rewardedListener) _rewardedListener->OnRewardedVideoLoaded();
            break;
    }
}

void AdvertisingSimulation::DeliverFailedToLoad(AdType type, const AdError& error) {
    Log(AdLogLevel::Info, fmt::format("Simulated {} failed to load: {}", Describe(type), error.Message));
    switch (type) {
        case AdType::Banner:
            if (_bannerListener) _bannerListener->OnBannerFailedToLoad(error);
            break;
        case AdType::Interstitial:
            if (_interstitialListener) _interstitialListener->OnInterstitialFailedToLoad(error);
            break;
        case AdType::RewardedVideo:
            if (_rewardedListener) _rewardedListener->OnRewardedVideoFailedToLoad(error);
            break;
    }
}

// Banners have no branch here because PresentBanner reports their showing itself.
void AdvertisingSimulation::DeliverShown(AdType type) {
    Log(AdLogLevel::Verbose, fmt::format("Simulated {} shown", Describe(type)));
    if (type == AdType::Interstitial) {
        if (_interstitialListener) _interstitialListener->OnInterstitialShown();
    } else if (type == AdType::RewardedVideo && _rewardedListener) {
        _rewardedListener->OnRewardedVideoShown();
    }
}

void AdvertisingSimulation::DeliverFailedToShow(AdType type, const AdError& error) {
    Log(AdLogLevel::Info, fmt::format("Simulated {} failed to show: {}", Describe(type), error.Message));
    if (type == AdType::Interstitial) {
        if (_interstitialListener) _interstitialListener->OnInterstitialFailedToShow(error);
    } else if (type == AdType::RewardedVideo && _rewardedListener) {
        _rewardedListener->OnRewardedVideoFailedToShow(error);
    }
}

void AdvertisingSimulation::Log(AdLogLevel level, const std::string& message) const {
    // Higher levels are more detailed: at Info (1), a Verbose message (2) is dropped and an Error
    // (0) passes. Whatever passes is written at spdlog's info level.
    if (static_cast<int>(level) > static_cast<int>(_logLevel)) return;
    spdlog::info("Ads: {}", message);
}

}  // namespace engine
