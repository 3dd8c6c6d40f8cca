#pragma once
// An advertising network for tests: every request takes the next outcome scripted for its ad type
// and reports that outcome's events at the next frame.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "services/AdvertisingService.h"

namespace engine {

// How one scripted full-screen request goes.
enum class ScriptedAdOutcome {
    FailsToLoad,   // failed to load
    FailsToShow,   // loaded, failed to show
    ClosedEarly,   // loaded, shown, closed before its end (a rewarded video earns nothing)
    WatchedToEnd,  // loaded, shown, (rewarded video: finished with the reward,) closed at its end
    StaysOpen,     // loaded, shown; then CloseOpenAd decides
};

// A scripted network. Needs a current base::Scheduler; events are posted to its next Update.
class ScriptedAdvertising final : public AdvertisingService {
public:
    // Reports `networkName` as the network's name.
    explicit ScriptedAdvertising(std::string networkName = "ScriptedNetwork");

    // Queues the outcome of the next request for `type` (Interstitial or RewardedVideo); a request
    // with nothing queued fails to load.
    void Script(AdType type, ScriptedAdOutcome outcome);
    // Queues whether the next banner load succeeds; with nothing queued it succeeds.
    void ScriptBannerLoad(bool succeeds);
    // The reward reported by finished rewarded videos.
    void SetReward(AdReward reward) { _reward = std::move(reward); }

    // Closes the advertisement left open by StaysOpen; a rewarded video reports finished first when
    // `watchedToEnd`. Events are delivered at once. Throws base::InvalidOperationException when none is open.
    void CloseOpenAd(bool watchedToEnd);
    // Reports a click on the open full-screen advertisement, or on the shown banner; at once.
    void Click(AdType type);
    // Reports that a loaded advertisement of `type` expired; at once.
    void Expire(AdType type);

    std::string NetworkName() const override { return _networkName; }
    void SetTestMode(bool testMode) override { _testMode = testMode; }
    void SetLogLevel(AdLogLevel level) override { _logLevel = level; }
    void Initialize(const std::string& applicationKey, const std::vector<AdType>& adTypes, bool userConsent) override;
    void SetBannerListener(BannerAdListener* listener) override { _bannerListener = listener; }
    void SetInterstitialListener(InterstitialAdListener* listener) override { _interstitialListener = listener; }
    void SetRewardedVideoListener(RewardedVideoListener* listener) override { _rewardedListener = listener; }
    void ShowBanner(BannerPosition position) override;
    void HideBanner() override;
    void ShowInterstitial() override;
    void ShowRewardedVideo() override;

    // --- inspection ---
    // Whether Initialize has run, and with what.
    bool IsInitialized() const { return _initialized; }
    const std::string& ApplicationKey() const { return _applicationKey; }
    const std::vector<AdType>& InitializedTypes() const { return _adTypes; }
    bool UserConsent() const { return _userConsent; }
    bool IsTestMode() const { return _testMode; }
    AdLogLevel LogLevel() const { return _logLevel; }
    // How many times an advertisement of `type` was asked for (ShowBanner calls that started a load count).
    int RequestCount(AdType type) const;
    // Whether the banner is on screen, and where.
    bool IsBannerShown() const { return _bannerShown; }
    BannerPosition BannerPositionShown() const { return _bannerPosition; }
    // The full-screen advertisement left open by StaysOpen, if any.
    std::optional<AdType> OpenAd() const { return _openAd; }

private:
    void Request(AdType type);
    void Later(std::function<void()> work);
    void DeliverFullScreen(AdType type, ScriptedAdOutcome outcome);
    void DeliverClosed(AdType type, bool watchedToEnd);

    std::string _networkName;
    std::map<AdType, std::deque<ScriptedAdOutcome>> _scripts;
    std::deque<bool> _bannerLoads;
    std::map<AdType, int> _requests;
    AdReward _reward{10, "Gold"};

    bool _initialized = false;
    std::string _applicationKey;
    std::vector<AdType> _adTypes;
    bool _userConsent = false;
    bool _testMode = false;
    AdLogLevel _logLevel = AdLogLevel::Error;

    BannerAdListener* _bannerListener = nullptr;
    InterstitialAdListener* _interstitialListener = nullptr;
    RewardedVideoListener* _rewardedListener = nullptr;

    bool _bannerRequested = false;
    std::uint64_t _bannerGeneration = 0;
    bool _bannerLoaded = false;
    bool _bannerShown = false;
    BannerPosition _bannerPosition = BannerPosition::Bottom;
    std::optional<AdType> _openAd;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace engine
