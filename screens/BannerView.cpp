/*
 * Turns changes of visibility into showing or hiding one banner. UpdateAd is the single entry,
 * called on enable, disable, destroy and every update, and does nothing while the state stays the
 * same. On showing it picks the network or a house picture and, for the network, stores the
 * matching way to hide it. The listener methods only report events and do not change what is
 * shown.
 */
#include "screens/BannerView.h"

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "screens/LettrixAds.h"
#include "screens/LettrixApplication.h"

BannerView::~BannerView() {
    // Never leave the network holding a listener that is gone.
    if (_listeningTo) _listeningTo->SetBannerListener(nullptr);
}

LettrixApplication* BannerView::Application() {
    // Null when there is no application or it is of another type, so every caller checks the
    // result.
    return dynamic_cast<LettrixApplication*>(TavrinApplication::TryInstance());
}

void BannerView::Awake() {
    // The picture shows only while a house banner is up.
    if (!_visible) HideHouseBanner();
}

void BannerView::Update(double) { UpdateAd(Owner().ActiveInHierarchy()); }

void BannerView::UpdateAd(bool visible) {
    if (visible == _visible) return;
    // Noted before acting, so the choice between network and house banner is made once per
    // showing; going online later does not switch a banner already up.
    _visible = visible;
    LettrixApplication* application = Application();
    if (visible) {
        if (!application) return;
        auto* ads = application->Platform().Advertising;
        if (ads && LettrixAds::IsInternetReachable(*application)) {
            // Registered before ShowBanner, so an event raised during that call already reaches
            // this view.
            ads->SetBannerListener(this);
            _listeningTo = ads;
            ads->ShowBanner(engine::BannerPosition::Bottom);
            LettrixAds::SendEvent(*application, engine::AdAction::Request, engine::AdType::Banner, "request_banner_ad");
            // Holds the service that was asked to show the banner, so the same one is asked to
            // hide it. The listener is withdrawn only if it is still the recorded one.
            _hideAdAction = [this, ads] {
                ads->HideBanner();
                if (_listeningTo == ads) {
                    ads->SetBannerListener(nullptr);
                    _listeningTo = nullptr;
                }
            };
        } else {
            ShowHouseBanner(*application);
            _hideAdAction = nullptr;
        }
        return;
    }
    if (auto hide = std::move(_hideAdAction)) {
        // A moved-from std::function is not guaranteed to be empty, and ShowsNetworkBanner reads
        // this member, so it is cleared explicitly.
        _hideAdAction = nullptr;
        hide();
    }
    HideHouseBanner();
}

void BannerView::ShowHouseBanner(LettrixApplication& application) {
    auto* image = Owner().GetComponent<engine::Image>();
    if (!image) {
        spdlog::warn("{}: a banner view needs an Image", Owner().Path());
        return;
    }
    const auto picture = LettrixAds::ChooseHousePicture(application, LettrixAds::BannerFolder);
    // Without a picture the image stays disabled instead of showing an old one.
    if (!picture) return;
    image->Sprite = *picture;
    image->SetEnabled(true);
}

void BannerView::HideHouseBanner() {
    if (auto* image = Owner().GetComponent<engine::Image>()) image->SetEnabled(false);
}

void BannerView::OnAdClicked() {
    if (LettrixApplication* application = Application()) LettrixAds::OpenPromotedApp(*application);
}

void BannerView::OnBannerLoaded() {
    if (auto* application = Application())
        LettrixAds::SendEvent(*application, engine::AdAction::Loaded, engine::AdType::Banner, "loaded_banner_ad");
}

void BannerView::OnBannerFailedToLoad(const engine::AdError& error) {
    spdlog::info("banner failed to load: {}", error.Message);
    if (auto* application = Application())
        LettrixAds::SendEvent(*application, engine::AdAction::FailedShow, engine::AdType::Banner,
                              "failedShow_banner_ad");
}

void BannerView::OnBannerShown() {
    if (auto* application = Application())
        LettrixAds::SendEvent(*application, engine::AdAction::Show, engine::AdType::Banner, "show_banner_ad");
}

void BannerView::OnBannerClicked() {
    if (auto* application = Application())
        LettrixAds::SendEvent(*application, engine::AdAction::Clicked, engine::AdType::Banner, "click_banner_ad");
}

void BannerView::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("BannerView", [](engine::DisplayObject& object, const nlohmann::ordered_json& properties,
                                                engine::SceneReadContext&) {
        // Any property besides "type" stops the load with the object's path, so a misspelt or
        // outdated entry in an asset is noticed.
        for (const auto& [key, value] : properties.items())
            if (key != "type")
                throw base::FormatException(object.Path() + ": BannerView: unknown property \"" + key + "\"");
        object.AddComponent<BannerView>();
    });
}
