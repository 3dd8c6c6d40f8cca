/*
 * Plays out advertisement requests from queued outcomes and reports them to the listeners. Request
 * and ShowBanner settle the outcome during the call, and Later posts its delivery to the current
 * scheduler. A load fails when Initialize has not run or did not list the type. DeliverFullScreen
 * goes through load, show and close in that order; an advertisement left open is held in _openAd
 * and blocks further full-screen ones until CloseOpenAd. Banners have their own flags, plus a
 * generation counter that retires outdated requests.
 */
#include "services/scripted/ScriptedAdvertising.h"

#include <algorithm>
#include <utility>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace engine {

ScriptedAdvertising::ScriptedAdvertising(std::string networkName) : _networkName(std::move(networkName)) {}

void ScriptedAdvertising::Script(AdType type, ScriptedAdOutcome outcome) {
    if (type == AdType::Banner) throw base::ArgumentException("Banner loads are scripted with ScriptBannerLoad");
    _scripts[type].push_back(outcome);
}

void ScriptedAdvertising::ScriptBannerLoad(bool succeeds) { _bannerLoads.push_back(succeeds); }

void ScriptedAdvertising::Initialize(const std::string& applicationKey, const std::vector<AdType>& adTypes,
                                     bool userConsent) {
    _initialized = true;
    _applicationKey = applicationKey;
    _adTypes = adTypes;
    _userConsent = userConsent;
}

int ScriptedAdvertising::RequestCount(AdType type) const {
    // Uses find because operator[] would insert an entry, which a const method cannot do; a type
    // not yet requested counts as 0.
    const auto found = _requests.find(type);
    return found == _requests.end() ? 0 : found->second;
}

void ScriptedAdvertising::Later(std::function<void()> work) {
    // Posted work outlives nothing: it checks that this object still exists before it runs.
    base::Scheduler::Current().Post([alive = std::weak_ptr<bool>(_alive), work = std::move(work)] {
        // The weak pointer keeps nothing alive, so the captured `this` is used only while _alive
        // still exists.
        if (alive.lock()) work();
    });
}

void ScriptedAdvertising::ShowBanner(BannerPosition position) {
    _bannerPosition = position;
    // While a banner is shown or pending, a repeated call only updates the position: it counts no
    // request and takes no scripted load.
    if (_bannerShown || _bannerRequested) return;
    _bannerRequested = true;
    // The posted work compares this number with the current one. Show, hide, show gives the first
    // request 1 and the second 3, so only the second may show the banner.
    const auto generation = ++_bannerGeneration;
    const bool needsLoad = !_bannerLoaded;
    bool loads = true;
    if (needsLoad) {
        ++_requests[AdType::Banner];
        // With nothing scripted a banner load succeeds, whereas an unscripted full-screen request
        // fails to load.
        if (!_bannerLoads.empty()) {
            loads = _bannerLoads.front();
            _bannerLoads.pop_front();
        }
        if (!_initialized || std::find(_adTypes.begin(), _adTypes.end(), AdType::Banner) == _adTypes.end())
            loads = false;
    }
    Later([this, generation, loads, needsLoad] {
        // Runs before the generation check, so a load that succeeds after HideBanner still counts
        // and the next ShowBanner skips loading. Testing _bannerLoaded keeps two overlapping
        // requests from both reporting a load.
        if (needsLoad && loads && !_bannerLoaded) {
            _bannerLoaded = true;
            if (_bannerListener) _bannerListener->OnBannerLoaded();
        }
        // Hidden (or hidden and shown again) before the answer came: this request is over.
        if (generation != _bannerGeneration) return;
        _bannerRequested = false;
        if (!loads) {
            if (_bannerListener)
                _bannerListener->OnBannerFailedToLoad({AdErrorCode::NoFill, "Scripted banner load failure"});
            return;
        }
        _bannerShown = true;
        if (_bannerListener) _bannerListener->OnBannerShown();
    });
}

void ScriptedAdvertising::HideBanner() {
    // Retires any pending request. _bannerLoaded is left alone, so a loaded banner can be shown
    // again without a new load.
    ++_bannerGeneration;
    _bannerRequested = false;
    _bannerShown = false;
}

void ScriptedAdvertising::ShowInterstitial() { Request(AdType::Interstitial); }

void ScriptedAdvertising::ShowRewardedVideo() { Request(AdType::RewardedVideo); }

void ScriptedAdvertising::Request(AdType type) {
    ++_requests[type];
    auto outcome = ScriptedAdOutcome::FailsToLoad;
    auto& queue = _scripts[type];
    // The front entry is used up even if the check below then forces a failure, so scripts stay in
    // step with the requests made.
    if (!queue.empty()) {
        outcome = queue.front();
        queue.pop_front();
    }
    if (!_initialized || std::find(_adTypes.begin(), _adTypes.end(), type) == _adTypes.end())
        outcome = ScriptedAdOutcome::FailsToLoad;
    Later([this, type, outcome] { DeliverFullScreen(type, outcome); });
}

void ScriptedAdvertising::DeliverFullScreen(AdType type, ScriptedAdOutcome outcome) {
    const bool interstitial = type == AdType::Interstitial;
    if (outcome == ScriptedAdOutcome::FailsToLoad) {
        const AdError error{AdErrorCode::NoFill, "Scripted load failure"};
        if (interstitial && _interstitialListener) _interstitialListener->OnInterstitialFailedToLoad(error);
        if (!interstitial && _rewardedListener) _rewardedListener->OnRewardedVideoFailedToLoad(error);
        return;
    }
    if (interstitial && _interstitialListener) _interstitialListener->OnInterstitialLoaded();
    if (!interstitial && _rewardedListener) _rewardedListener->OnRewardedVideoLoaded();
    // _openAd is tested at delivery, not at the request. With a rewarded video left open, an
    // interstitial scripted as ClosedEarly reports loaded and then fails to show with
    // AlreadyShowing.
    if (outcome == ScriptedAdOutcome::FailsToShow || _openAd) {
        const AdError error = _openAd ? AdError{AdErrorCode::AlreadyShowing, "Another advertisement is being shown"}
                                      : AdError{AdErrorCode::CannotPresent, "Scripted show failure"};
        if (interstitial && _interstitialListener) _interstitialListener->OnInterstitialFailedToShow(error);
        if (!interstitial && _rewardedListener) _rewardedListener->OnRewardedVideoFailedToShow(error);
        return;
    }
    if (interstitial && _interstitialListener) _interstitialListener->OnInterstitialShown();
    if (!interstitial && _rewardedListener) _rewardedListener->OnRewardedVideoShown();
    switch (outcome) {
        case ScriptedAdOutcome::ClosedEarly: DeliverClosed(type, false); break;
        case ScriptedAdOutcome::WatchedToEnd: DeliverClosed(type, true); break;
        // No closing event is sent here; it comes from CloseOpenAd, which also supplies whether
        // the video was watched to its end.
        case ScriptedAdOutcome::StaysOpen: _openAd = type; break;
        case ScriptedAdOutcome::FailsToLoad:
        case ScriptedAdOutcome::FailsToShow: break;
    }
}

void ScriptedAdvertising::DeliverClosed(AdType type, bool watchedToEnd) {
    if (type == AdType::Interstitial) {
        if (_interstitialListener) _interstitialListener->OnInterstitialClosed();
        return;
    }
    // The reward is reported before the close, and only for a video watched to its end; an early
    // close reports just OnRewardedVideoClosed(false).
    if (watchedToEnd && _rewardedListener) _rewardedListener->OnRewardedVideoFinished(_reward);
    if (_rewardedListener) _rewardedListener->OnRewardedVideoClosed(watchedToEnd);
}

void ScriptedAdvertising::CloseOpenAd(bool watchedToEnd) {
    if (!_openAd) throw base::InvalidOperationException("No scripted advertisement is open");
    // The type is copied out first because the reset destroys it. Resetting before delivery means
    // a listener reacting to the close already finds no advertisement open.
    const AdType type = *_openAd;
    _openAd.reset();
    DeliverClosed(type, watchedToEnd);
}

void ScriptedAdvertising::Click(AdType type) {
    switch (type) {
        case AdType::Banner:
            if (_bannerShown && _bannerListener) _bannerListener->OnBannerClicked();
            break;
        case AdType::Interstitial:
            // An empty _openAd compares unequal to every type, so a click with nothing open is
            // ignored.
            if (_openAd == type && _interstitialListener) _interstitialListener->OnInterstitialClicked();
            break;
        case AdType::RewardedVideo:
            if (_openAd == type && _rewardedListener) _rewardedListener->OnRewardedVideoClicked();
            break;
    }
}

// Reports expiry whatever the current state and changes none of it: a shown banner or open
// advertisement stays as it was.
void ScriptedAdvertising::Expire(AdType type) {
    switch (type) {
        case AdType::Banner:
            if (_bannerListener) _bannerListener->OnBannerExpired();
            break;
        case AdType::Interstitial:
            if (_interstitialListener) _interstitialListener->OnInterstitialExpired();
            break;
        case AdType::RewardedVideo:
            if (_rewardedListener) _rewardedListener->OnRewardedVideoExpired();
            break;
    }
}

}  // namespace engine
