#pragma once
// The advertisement banner of a screen: a network banner at the bottom of the screen while the
// device is online, else one of the game's own banner pictures on the component's image. It acts
// on its object's visibility only, and only when that changes.

#include <functional>
#include <string_view>

#include "services/AdvertisingService.h"
#include "engine/Component.h"

namespace engine {
class SceneRegistry;
}
class LettrixApplication;

class BannerView final : public engine::ComponentOf<BannerView>, public engine::BannerAdListener {
public:
    BannerView() = default;
    // Copies no state: a copy starts hidden.
    BannerView(const BannerView& other) : engine::ComponentOf<BannerView>(other) {}
    ~BannerView() override;

    std::string_view TypeName() const override { return "BannerView"; }

    // Shows or takes away the banner when `visible` differs from the visibility last acted on.
    void UpdateAd(bool visible);
    // The house banner was tapped: opens the page it promotes.
    void OnAdClicked();

    // The visibility last acted on.
    bool IsVisible() const { return _visible; }
    // Whether the banner shown now is the network's.
    bool ShowsNetworkBanner() const { return static_cast<bool>(_hideAdAction); }

    void OnBannerLoaded() override;
    void OnBannerFailedToLoad(const engine::AdError& error) override;
    void OnBannerShown() override;
    void OnBannerClicked() override;
    void OnBannerExpired() override {}

    // Makes "BannerView" readable from scene assets (no properties); it goes on an object with an Image.
    static void Register(engine::SceneRegistry& registry);

protected:
    void Awake() override;
    void OnEnable() override { UpdateAd(true); }
    void Update(double) override;
    void OnDisable() override { UpdateAd(false); }
    void OnDestroy() override { UpdateAd(false); }

private:
    static LettrixApplication* Application();
    void ShowHouseBanner(LettrixApplication& application);
    void HideHouseBanner();

    bool _visible = false;
    std::function<void()> _hideAdAction;
    engine::AdvertisingService* _listeningTo = nullptr;
};
