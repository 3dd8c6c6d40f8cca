#pragma once
// The interstitial advertisement popup: the network's interstitial while the device is online, else
// one of the game's own pictures that can be closed after a short count-down. It always answers 0.
//
// The spacing: at most one interstitial every five minutes, counted from the start of the last one
// (shown or not) and, in a fresh process, from the first use of this class. The spacing lives in
// memory only, so every process starts it again.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "services/AdvertisingService.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/AdPopupScene.h"

class InterstitialAdPopupScene : public AdPopupScene, public engine::InterstitialAdListener {
public:
    // The clock the spacing is measured on.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Least time between two interstitials.
    static constexpr std::chrono::minutes AdSpacing{5};
    // Name of the picture object of the house interstitial; its parent is shown with it.
    static constexpr const char* AdImageName = "Image - Ad";

    InterstitialAdPopupScene() = default;
    // Never leaves the network holding a listener that is gone.
    ~InterstitialAdPopupScene() override;

    // Whether more than AdSpacing has passed since the last interstitial started (or since first use).
    static bool IsAdTime();
    // Records that an interstitial starts now, whichever way it goes.
    static void MarkShown();
    // Measures on `clock` from now on (none: the device's steady clock) and forgets the last start,
    // as a new process would.
    static void SetClock(Clock clock);

    // The house interstitial's close button; bound from the asset.
    engine::DisplayObject* AdCloseButton = nullptr;
    // The count-down until the close button is offered; bound from the asset.
    engine::Text* CountDownText = nullptr;

    // The close button: the advertisement is over.
    void OnCloseAdClicked() { _adClosed = true; }
    // The house picture was tapped: opens the page it promotes.
    void OnStaticAdClicked();

    // Whether a house interstitial is shown (not the network's).
    bool ShowsStaticAd() const { return _showStaticAd; }
    // Seconds of the house interstitial's minimum viewing time still to go.
    float TimeLeft() const { return _timeLeft; }
    // `seconds` as the count-down shows it: "mm:ss", both truncated ("00:05" for 5.9).
    static std::string FormatCountDown(float seconds);

    void OnInterstitialLoaded() override;
    void OnInterstitialFailedToLoad(const engine::AdError& error) override;
    void OnInterstitialShown() override;
    void OnInterstitialFailedToShow(const engine::AdError& error) override;
    void OnInterstitialClicked() override;
    void OnInterstitialClosed() override;
    void OnInterstitialExpired() override { NetworkAnswered(); }

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Mutes the sound and starts the network's interstitial, or the house one when offline.
    void OnStart() override;
    // The count-down, the close button and the end of the popup; from the first frame on.
    void Update(double deltaTime) override;
    void Unlisten(engine::AdvertisingService& network) override { network.SetInterstitialListener(nullptr); }

private:
    // Puts a house picture on "Image - Ad" and starts the count-down; false when there is no picture.
    bool ShowStaticAd();

    static std::chrono::steady_clock::time_point Now();
    // Sets the last start to now on the first use of the class.
    static std::chrono::steady_clock::time_point& LastShowTime();

    static Clock _clock;
    static std::optional<std::chrono::steady_clock::time_point> _lastShowTime;

    bool _adClosed = false;
    bool _showStaticAd = false;
    float _timeLeft = 0;
};
