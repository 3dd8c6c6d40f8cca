#pragma once
// The desktop build's advertising network: a local simulation that draws its advertisements
// through an AdPresenter and reports the events a real network would, timed on the main-thread
// scheduler (so headless runs are frame-exact).

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "engine/AdPresenter.h"
#include "services/AdvertisingService.h"

namespace engine {

// Timing and answers of the simulation.
struct AdSimulationOptions {
    // How long loading an advertisement takes.
    std::chrono::milliseconds LoadDelay{1000};
    // How long an interstitial stays before its close control is enabled.
    std::chrono::milliseconds InterstitialCloseDelay{5000};
    // How long a rewarded video plays; its close control is enabled at once (closing early earns nothing).
    std::chrono::milliseconds RewardedVideoLength{15000};
    // What a rewarded video grants.
    AdReward Reward{1, "Reward"};
    // Whether the network can be reached when an advertisement loads; none counts as reachable.
    std::function<bool()> IsReachable;
};

// A simulated advertising network. Needs a current base::Scheduler while requests are running.
class AdvertisingSimulation final : public AdvertisingService {
public:
    // The name sent with the analytics ad events.
    static constexpr const char* Name = "DesktopSimulation";

    // Draws through `presenter`, which must outlive this object.
    explicit AdvertisingSimulation(AdPresenter& presenter, AdSimulationOptions options = {});
    // Takes any shown advertisement off the screen; pending requests end without events.
    ~AdvertisingSimulation() override;
    AdvertisingSimulation(const AdvertisingSimulation&) = delete;
    AdvertisingSimulation& operator=(const AdvertisingSimulation&) = delete;

    std::string NetworkName() const override { return Name; }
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

    // Whether Initialize has run.
    bool IsInitialized() const { return _initialized; }
    // The consent flag given to Initialize.
    bool UserConsent() const { return _userConsent; }
    // Whether test mode is on.
    bool IsTestMode() const { return _testMode; }
    // The log level in force.
    AdLogLevel LogLevel() const { return _logLevel; }
    // Whether a full-screen advertisement is on screen.
    bool IsPanelShown() const { return _panel.Active; }
    // Whether the banner is on screen.
    bool IsBannerShown() const { return _bannerState == BannerState::Shown; }

private:
    class PanelSink final : public AdPresenterSink {
    public:
        explicit PanelSink(AdvertisingSimulation& owner) : _owner(owner) {}
        void OnAdCloseClicked() override { _owner.OnPanelClose(); }
        void OnAdClicked() override { _owner.OnPanelClicked(); }

    private:
        AdvertisingSimulation& _owner;
    };
    class BannerSink final : public AdPresenterSink {
    public:
        explicit BannerSink(AdvertisingSimulation& owner) : _owner(owner) {}
        void OnAdCloseClicked() override {}
        void OnAdClicked() override { _owner.OnBannerClicked(); }

    private:
        AdvertisingSimulation& _owner;
    };

    struct Panel {
        bool Active = false;
        AdType Type = AdType::Interstitial;
        std::uint64_t Generation = 0;
        bool CloseEnabled = false;
        bool WatchedToEnd = false;
    };
    enum class BannerState { None, Loading, Loaded, Shown };

    base::Task<void> RunFullScreen(AdType type, base::CancellationToken lifetime);
    base::Task<void> RunBannerLoad(base::CancellationToken lifetime);
    base::Task<void> RunBannerPresent(base::CancellationToken lifetime);
    bool CanLoad(AdType type, AdError& error) const;
    void PresentBanner();
    void OnPanelClose();
    void OnPanelClicked();
    void OnBannerClicked();
    void DeliverLoaded(AdType type);
    void DeliverFailedToLoad(AdType type, const AdError& error);
    void DeliverShown(AdType type);
    void DeliverFailedToShow(AdType type, const AdError& error);
    void Log(AdLogLevel level, const std::string& message) const;

    AdPresenter& _presenter;
    AdSimulationOptions _options;
    PanelSink _panelSink{*this};
    BannerSink _bannerSink{*this};
    base::CancellationTokenSource _lifetime;

    bool _initialized = false;
    bool _userConsent = false;
    bool _testMode = false;
    AdLogLevel _logLevel = AdLogLevel::Error;
    std::vector<AdType> _adTypes;

    BannerAdListener* _bannerListener = nullptr;
    InterstitialAdListener* _interstitialListener = nullptr;
    RewardedVideoListener* _rewardedListener = nullptr;

    Panel _panel;
    std::uint64_t _panelGeneration = 0;
    BannerState _bannerState = BannerState::None;
    bool _bannerWanted = false;
    BannerPosition _bannerPosition = BannerPosition::Bottom;
};

}  // namespace engine
