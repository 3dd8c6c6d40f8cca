#pragma once
// The advertising network as the game uses it: a banner, an interstitial and a rewarded video,
// each reporting to one registered listener. Every event arrives on the main thread, never from
// inside the call that asked for the advertisement.

#include <string>
#include <vector>

#include "engine/BannerPosition.h"
#include "services/AdvertisingTypes.h"

namespace engine {

// Why an advertisement could not be loaded or shown.
struct AdError {
    int Code = 0;
    std::string Message;
    bool operator==(const AdError&) const = default;
};

// What a rewarded video grants when watched to the end.
struct AdReward {
    int Amount = 0;
    std::string CurrencyName;
    bool operator==(const AdReward&) const = default;
};

// How much the network writes to the log.
enum class AdLogLevel {
    Error,
    Info,
    Verbose,
};

// Error codes the network reports.
namespace AdErrorCode {
inline constexpr int NotInitialized = 1;
inline constexpr int NoConnection = 2;
inline constexpr int AlreadyShowing = 3;
inline constexpr int CannotPresent = 4;
inline constexpr int NoFill = 5;
}  // namespace AdErrorCode

// Events of the bottom banner.
class BannerAdListener {
public:
    // A banner has been loaded.
    virtual void OnBannerLoaded() = 0;
    // No banner could be loaded.
    virtual void OnBannerFailedToLoad(const AdError& error) = 0;
    // The banner is on screen.
    virtual void OnBannerShown() = 0;
    // The player tapped the banner.
    virtual void OnBannerClicked() = 0;
    // A loaded banner went stale before it was shown.
    virtual void OnBannerExpired() = 0;

protected:
    ~BannerAdListener() = default;
};

// Events of the interstitial.
class InterstitialAdListener {
public:
    // An interstitial has been loaded.
    virtual void OnInterstitialLoaded() = 0;
    // No interstitial could be loaded.
    virtual void OnInterstitialFailedToLoad(const AdError& error) = 0;
    // The interstitial is on screen.
    virtual void OnInterstitialShown() = 0;
    // A loaded interstitial could not be shown.
    virtual void OnInterstitialFailedToShow(const AdError& error) = 0;
    // The player tapped the advertisement.
    virtual void OnInterstitialClicked() = 0;
    // The player closed the interstitial.
    virtual void OnInterstitialClosed() = 0;
    // A loaded interstitial went stale before it was shown.
    virtual void OnInterstitialExpired() = 0;

protected:
    ~InterstitialAdListener() = default;
};

// Events of the rewarded video.
class RewardedVideoListener {
public:
    // A video has been loaded.
    virtual void OnRewardedVideoLoaded() = 0;
    // No video could be loaded.
    virtual void OnRewardedVideoFailedToLoad(const AdError& error) = 0;
    // The video is on screen.
    virtual void OnRewardedVideoShown() = 0;
    // A loaded video could not be shown.
    virtual void OnRewardedVideoFailedToShow(const AdError& error) = 0;
    // The video played to its end; the reward is earned.
    virtual void OnRewardedVideoFinished(const AdReward& reward) = 0;
    // The player closed the video; `finished` tells whether it had played to its end.
    virtual void OnRewardedVideoClosed(bool finished) = 0;
    // The player tapped the advertisement.
    virtual void OnRewardedVideoClicked() = 0;
    // A loaded video went stale before it was shown.
    virtual void OnRewardedVideoExpired() = 0;

protected:
    ~RewardedVideoListener() = default;
};

// The advertising network. Listeners are not owned: whoever registers one unregisters it (with
// null) before it goes away. Events go to the listener registered when they are delivered.
class AdvertisingService {
public:
    virtual ~AdvertisingService() = default;

    // The network's name, sent with every analytics ad event.
    virtual std::string NetworkName() const = 0;
    // Serves test advertisements instead of real ones.
    virtual void SetTestMode(bool testMode) = 0;
    // Sets how much the network logs.
    virtual void SetLogLevel(AdLogLevel level) = 0;
    // Starts the network with its application key for `adTypes`; `userConsent` is the consent flag
    // (the game passes false). Requests before this, or for a type not started, fail to load.
    virtual void Initialize(const std::string& applicationKey, const std::vector<AdType>& adTypes,
                            bool userConsent) = 0;

    // Registers the banner listener (null to unregister).
    virtual void SetBannerListener(BannerAdListener* listener) = 0;
    // Registers the interstitial listener (null to unregister).
    virtual void SetInterstitialListener(InterstitialAdListener* listener) = 0;
    // Registers the rewarded-video listener (null to unregister).
    virtual void SetRewardedVideoListener(RewardedVideoListener* listener) = 0;

    // Loads the banner when needed and shows it at `position`; showing a shown banner does nothing.
    virtual void ShowBanner(BannerPosition position) = 0;
    // Takes the banner off the screen (it stays loaded for the next ShowBanner).
    virtual void HideBanner() = 0;
    // Loads and shows an interstitial: loaded (or failed to load), shown (or failed to show), closed.
    virtual void ShowInterstitial() = 0;
    // Loads and shows a rewarded video: loaded (or failed to load), shown (or failed to show),
    // finished when watched to the end, closed.
    virtual void ShowRewardedVideo() = 0;
};

}  // namespace engine
