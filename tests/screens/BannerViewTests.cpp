// The play screen's banner: the network's banner while online, a house picture offline, acting once
// per visibility change, with the ad events of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/scripted/ScriptedAdvertising.h"
#include "services/AnalyticsService.h"
#include "services/scripted/RecordingAnalytics.h"
#include "engine/Image.h"
#include "screens/BannerView.h"
#include "screens/LettrixAds.h"
#include "screens/PlayScene.h"
#include "support/ScreenFixture.h"

namespace {

// Runs the play screen against a scripted ad network and a recorder of ad events, both owned by
// the fixture, so a test can compare what the view shows with what it asked for and reported.
class Banner : public ScreenFixture {
protected:
    // The scenes go before the network they hold.
    ~Banner() override {
        // A derived class's members are destroyed before its base. Left to the base, the scenes
        // would outlive ads and analytics, to which they hold pointers.
        ClearStage();
    }
    void OpenPlay(bool adsOn) {
        preferences.SetString("WantsToShowAds", adsOn ? "B:True" : "B:False");
        // The callback sets up the application before the scene opens. It passes addresses of the
        // fixture's members, and the reachability function reads the flag at each call, so a test
        // can change it while the screen is open.
        Open("PlayScene", {"Style=Paced", "Rival=Solo"}, [this](OfflineApplication& app) {
            LettrixPlatform platform;
            platform.Analytics = &analytics;
            platform.Advertising = &ads;
            platform.IsInternetReachable = [this] { return reachable; };
            app.SetPlatform(std::move(platform));
        });
        Frame();
    }
    // The scene's BannerView member is the display object; the component of the same name is
    // fetched from it.
    engine::DisplayObject& Object() { return *Scene<PlayScene>().BannerView; }
    BannerView& View() { return *Object().GetComponent<BannerView>(); }
    engine::Image& Picture() { return *Object().GetComponent<engine::Image>(); }
    // The placements of the ad events so far.
    std::vector<std::string> Placements() const {
        // The expectations in the loop check each event's type and network name on every call, so
        // the tests need to compare just the placements.
        std::vector<std::string> placements;
        for (const auto& event : analytics.AdEvents()) {
            EXPECT_EQ(event.Type, engine::AdType::Banner);
            EXPECT_EQ(event.NetworkName, "Banners");
            placements.push_back(event.Placement);
        }
        return placements;
    }

    // The view reads this when it is shown, so a test that starts offline sets it before OpenPlay.
    bool reachable = true;
    engine::ScriptedAdvertising ads{"Banners"};
    engine::RecordingAnalytics analytics;
};

using Names = std::vector<std::string>;

TEST_F(Banner, OnlineTheNetworkBannerFollowsTheViewOncePerChange) {
    // Initialised before the screen opens, because the view asks for its banner as soon as it is
    // shown.
    ads.Initialize("key", {engine::AdType::Banner}, false);
    OpenPlay(true);
    ASSERT_TRUE(Object().ActiveSelf()) << "ads are on";
    RunSeconds(0.2);
    EXPECT_TRUE(ads.IsBannerShown());
    EXPECT_EQ(ads.BannerPositionShown(), engine::BannerPosition::Bottom);
    EXPECT_TRUE(View().ShowsNetworkBanner());
    EXPECT_FALSE(Picture().Enabled()) << "no house picture under the network's banner";
    EXPECT_EQ(Placements(), (Names{"request_banner_ad", "loaded_banner_ad", "show_banner_ad"}));

    // Shown again without being hidden: nothing happens.
    View().UpdateAd(true);
    RunSeconds(0.2);
    EXPECT_EQ(ads.RequestCount(engine::AdType::Banner), 1);
    // Three events again. The click below becomes the fourth, so the request of the next show
    // stands at index 4.
    EXPECT_EQ(Placements().size(), 3u);

    ads.Click(engine::AdType::Banner);
    EXPECT_EQ(Placements().back(), "click_banner_ad");

    Object().SetActive(false);
    EXPECT_FALSE(ads.IsBannerShown()) << "hidden with its view";
    EXPECT_FALSE(View().IsVisible());
    Object().SetActive(true);
    RunSeconds(0.2);
    EXPECT_TRUE(ads.IsBannerShown());
    // Guards the index on the next line.
    ASSERT_GE(Placements().size(), 5u);
    EXPECT_EQ(Placements()[4], "request_banner_ad") << "one more request for the new show";
    EXPECT_EQ(Placements().back(), "show_banner_ad");
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(Banner, AFailedLoadIsReported) {
    ads.Initialize("key", {engine::AdType::Banner}, false);
    // Scripted before OpenPlay, since showing the view already sends the request.
    ads.ScriptBannerLoad(false);
    OpenPlay(true);
    RunSeconds(0.2);
    EXPECT_FALSE(ads.IsBannerShown());
    EXPECT_EQ(Placements(), (Names{"request_banner_ad", "failedShow_banner_ad"}));
    EXPECT_EQ(analytics.AdEvents()[1].Action, engine::AdAction::FailedShow);
}

TEST_F(Banner, OfflineAHousePictureStaysUntilTheViewIsShownAgain) {
    reachable = false;
    OpenPlay(true);
    EXPECT_FALSE(View().ShowsNetworkBanner());
    EXPECT_TRUE(Picture().Enabled());
    // A search from position 0 that returns 0 means the name starts with this folder. Which
    // picture in it is shown is left open.
    EXPECT_EQ(Picture().Sprite.rfind("Ads/BannerAds/en/", 0), 0u) << Picture().Sprite;
    EXPECT_EQ(ads.RequestCount(engine::AdType::Banner), 0);
    EXPECT_TRUE(analytics.AdEvents().empty());

    // Reachability is looked at only when the view changes.
    reachable = true;
    RunSeconds(0.5);
    EXPECT_TRUE(Picture().Enabled());
    EXPECT_EQ(ads.RequestCount(engine::AdType::Banner), 0);

    // Hiding and showing is the change that makes the view look at reachability again. The network
    // is not initialised in this test, so the checks concern the view's choice and not a loaded
    // banner.
    Object().SetActive(false);
    Object().SetActive(true);
    RunSeconds(0.2);
    EXPECT_TRUE(View().ShowsNetworkBanner());
    EXPECT_FALSE(Picture().Enabled());
}

TEST_F(Banner, TheHousePictureIsInThePlayersLanguage) {
    reachable = false;
    preferences.SetString("Language", "S:tr");
    OpenPlay(true);
    EXPECT_EQ(Picture().Sprite.rfind("Ads/BannerAds/tr/", 0), 0u) << Picture().Sprite;
}

TEST_F(Banner, WithAdsOffTheViewStaysHiddenAndAsksForNothing) {
    // The network is ready and reachable, so the absence of requests comes from the preference
    // alone.
    ads.Initialize("key", {engine::AdType::Banner}, false);
    OpenPlay(false);
    RunSeconds(0.2);
    EXPECT_FALSE(Object().ActiveSelf());
    EXPECT_EQ(ads.RequestCount(engine::AdType::Banner), 0);
    EXPECT_TRUE(analytics.AdEvents().empty());
}

TEST_F(Banner, LeavingThePlayScreenTakesTheBannerAway) {
    ads.Initialize("key", {engine::AdType::Banner}, false);
    OpenPlay(true);
    RunSeconds(0.2);
    ASSERT_TRUE(ads.IsBannerShown());
    // The task is kept in a local variable while WaitForScene runs the frames that complete the
    // change of screen.
    auto go = Manager().Go("MainScene");
    ASSERT_TRUE(WaitForScene("MainScene"));
    EXPECT_FALSE(ads.IsBannerShown());
}

}  // namespace
