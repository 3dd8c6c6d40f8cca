/*
 * Tests two advertising networks without a real screen: the timed simulation and the scripted one.
 * Requests go to the network, a headless loop plays the frames on which its timers and events
 * fall, and the answers are collected in two logs, one of listener events and one of calls to the
 * presenter. Tests compare a whole log at a time, so order and absence of events are checked along
 * with their content. A request itself reports nothing; a test has to run frames before it looks
 * for the outcome.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/Exceptions.h"
#include "engine/AdPresenter.h"
#include "services/scripted/ScriptedAdvertising.h"
#include "services/AdvertisingSimulation.h"
#include "support/HeadlessLoop.h"

using namespace engine;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// Writes every listener event as one short line.
class EventLog final : public BannerAdListener, public InterstitialAdListener, public RewardedVideoListener {
public:
    // One list for all three listener interfaces keeps the order of events between different kinds
    // of advertisement. The first word of each line tells the kind.
    Events events;

    void OnBannerLoaded() override { events.push_back("banner loaded"); }
    // Just the error's code is written, so expectations do not depend on the wording of its
    // message.
    void OnBannerFailedToLoad(const AdError& e) override { events.push_back(fmt::format("banner failed to load {}", e.Code)); }
    void OnBannerShown() override { events.push_back("banner shown"); }
    void OnBannerClicked() override { events.push_back("banner clicked"); }
    void OnBannerExpired() override { events.push_back("banner expired"); }

    void OnInterstitialLoaded() override { events.push_back("interstitial loaded"); }
    void OnInterstitialFailedToLoad(const AdError& e) override {
        events.push_back(fmt::format("interstitial failed to load {}", e.Code));
    }
    void OnInterstitialShown() override { events.push_back("interstitial shown"); }
    void OnInterstitialFailedToShow(const AdError& e) override {
        events.push_back(fmt::format("interstitial failed to show {}", e.Code));
    }
    void OnInterstitialClicked() override { events.push_back("interstitial clicked"); }
    void OnInterstitialClosed() override { events.push_back("interstitial closed"); }
    void OnInterstitialExpired() override { events.push_back("interstitial expired"); }

    void OnRewardedVideoLoaded() override { events.push_back("rewarded loaded"); }
    void OnRewardedVideoFailedToLoad(const AdError& e) override {
        events.push_back(fmt::format("rewarded failed to load {}", e.Code));
    }
    void OnRewardedVideoShown() override { events.push_back("rewarded shown"); }
    void OnRewardedVideoFailedToShow(const AdError& e) override {
        events.push_back(fmt::format("rewarded failed to show {}", e.Code));
    }
    void OnRewardedVideoFinished(const AdReward& r) override {
        events.push_back(fmt::format("rewarded finished {} {}", r.Amount, r.CurrencyName));
    }
    // fmt writes a bool as true or false, which gives "rewarded closed true" for a video watched
    // to the end.
    void OnRewardedVideoClosed(bool finished) override { events.push_back(fmt::format("rewarded closed {}", finished)); }
    void OnRewardedVideoClicked() override { events.push_back("rewarded clicked"); }
    void OnRewardedVideoExpired() override { events.push_back("rewarded expired"); }

    // The events since the last call.
    Events Take() { return std::exchange(events, {}); }
};

// Records what the simulation asks of the screen and lets the test press the controls.
class FakePresenter final : public AdPresenter {
public:
    // Calls are recorded before the accept switches are looked at, so a refused request to show
    // still appears here.
    Events calls;
    bool acceptPanel = true;
    bool acceptBanner = true;
    // Not owned. Each sink pointer is set when its panel or banner is accepted and is null again
    // once it is hidden.
    AdPresenterSink* panelSink = nullptr;
    AdPresenterSink* bannerSink = nullptr;

    bool ShowPanel(AdPanelKind kind, AdPresenterSink& sink) override {
        calls.push_back(kind == AdPanelKind::Interstitial ? "show interstitial panel" : "show rewarded panel");
        if (!acceptPanel) return false;
        panelSink = &sink;
        return true;
    }
    void EnablePanelClose() override { calls.push_back("enable close"); }
    void MarkPanelWatchedToEnd() override { calls.push_back("watched to end"); }
    void HidePanel() override {
        calls.push_back("hide panel");
        panelSink = nullptr;
    }
    bool ShowBanner(BannerPosition position, AdPresenterSink& sink) override {
        calls.push_back(position == BannerPosition::Bottom ? "show banner bottom" : "show banner top");
        if (!acceptBanner) return false;
        bannerSink = &sink;
        return true;
    }
    void HideBanner() override {
        calls.push_back("hide banner");
        bannerSink = nullptr;
    }

    // Reaches the sink whether or not the close was enabled, which lets a test check that the
    // simulation itself ignores an early press. The simulation may call HidePanel from inside this
    // call and so clear panelSink. With no panel up the test fails with a message instead of
    // following a null pointer.
    void PressClose() {
        if (panelSink)
            panelSink->OnAdCloseClicked();
        else
            ADD_FAILURE() << "no panel to close";
    }
    Events Take() { return std::exchange(calls, {}); }
};

const std::vector<AdType> AllTypes{AdType::Interstitial, AdType::Banner, AdType::RewardedVideo};

// 60 frames a second: loads take 60 frames, the interstitial's close waits 300, the video plays 180.
class AdSimulation : public ::testing::Test {
public:
    AdSimulation() {
        options.LoadDelay = 1000ms;
        options.InterstitialCloseDelay = 5000ms;
        options.RewardedVideoLength = 3000ms;
        options.Reward = {5, "Gold"};
        // Reads the fixture's flag at each call, so a test can cut and restore the connection
        // while the network exists.
        options.IsReachable = [this] { return reachable; };
    }
    // Created on first use, so that a test can reset the network and get a fresh one with the same
    // options. The listeners are attached to each new one before any request can be made.
    AdvertisingSimulation& Network() {
        if (!network) {
            network = std::make_unique<AdvertisingSimulation>(presenter, options);
            network->SetInterstitialListener(&log);
            network->SetRewardedVideoListener(&log);
            network->SetBannerListener(&log);
        }
        return *network;
    }
    AdvertisingSimulation& Initialized() {
        Network().Initialize("0123456789abcdef0123456789abcdef0123456789abcdef", AllTypes, false);
        return *network;
    }

    // Order matters: the network is declared last and therefore destroyed first, while the log,
    // the presenter and the loop it works with still exist.
    HeadlessLoop loop;
    FakePresenter presenter;
    EventLog log;
    AdSimulationOptions options;
    bool reachable = true;
    std::unique_ptr<AdvertisingSimulation> network;
};

TEST_F(AdSimulation, InitialisesWithTheConsentFlagItIsGiven) {
    auto& network = Network();
    EXPECT_FALSE(network.IsInitialized());
    // Test mode and log level are set before Initialize and must survive it.
    network.SetTestMode(true);
    network.SetLogLevel(AdLogLevel::Verbose);
    network.Initialize("key", AllTypes, false);
    EXPECT_TRUE(network.IsInitialized());
    EXPECT_FALSE(network.UserConsent());
    EXPECT_TRUE(network.IsTestMode());
    EXPECT_EQ(network.LogLevel(), AdLogLevel::Verbose);
    EXPECT_EQ(network.NetworkName(), "DesktopSimulation");
}

TEST_F(AdSimulation, InterstitialLoadsShowsEnablesCloseAfterTheMinimumTimeAndCloses) {
    Initialized().ShowInterstitial();
    EXPECT_TRUE(log.events.empty()) << "no event inside the request";
    loop.RunFrames(59);
    EXPECT_TRUE(log.events.empty());
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"interstitial loaded", "interstitial shown"}));
    EXPECT_EQ(presenter.Take(), (Events{"show interstitial panel"}));
    EXPECT_TRUE(network->IsPanelShown());

    // Close pressed before the minimum time is ignored.
    presenter.PressClose();
    // The wait runs from the showing: 299 frames bring nothing, and the 300th enables the close.
    // The empty call list also shows that the early press did not hide the panel.
    loop.RunFrames(299);
    EXPECT_TRUE(presenter.calls.empty());
    EXPECT_TRUE(log.events.empty());
    loop.RunFrames(1);
    EXPECT_EQ(presenter.Take(), (Events{"enable close"}));

    presenter.PressClose();
    EXPECT_EQ(log.Take(), (Events{"interstitial closed"}));
    EXPECT_EQ(presenter.Take(), (Events{"hide panel"}));
    EXPECT_FALSE(network->IsPanelShown());
    // Ten seconds more make sure that no timer left from the closed advertisement reports
    // anything.
    loop.RunFrames(600);
    EXPECT_TRUE(log.events.empty());
}

TEST_F(AdSimulation, RewardedVideoClosedEarlyEarnsNothing) {
    Initialized().ShowRewardedVideo();
    loop.RunFrames(60);
    EXPECT_EQ(log.Take(), (Events{"rewarded loaded", "rewarded shown"}));
    // Unlike an interstitial, a video lets the player close it in the frame it is shown.
    EXPECT_EQ(presenter.Take(), (Events{"show rewarded panel", "enable close"}));

    // Closed on frame 179 of 180, the last moment at which nothing is earned. The 300 frames that
    // follow run well past the point where the end would have been reported.
    loop.RunFrames(179);
    presenter.PressClose();
    EXPECT_EQ(log.Take(), (Events{"rewarded closed false"}));
    loop.RunFrames(300);
    EXPECT_TRUE(log.events.empty()) << "the video's end must not be reported after it was closed";
    EXPECT_EQ(presenter.Take(), (Events{"hide panel"}));
}

TEST_F(AdSimulation, RewardedVideoWatchedToTheEndReportsTheRewardThenClosesFinished) {
    Initialized().ShowRewardedVideo();
    // The load's 60 frames and 179 of the video's 180. The next frame is the end, and the reward
    // is reported there, not when the player closes.
    loop.RunFrames(60 + 179);
    EXPECT_EQ(log.Take(), (Events{"rewarded loaded", "rewarded shown"}));
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"rewarded finished 5 Gold"}));
    EXPECT_EQ(presenter.Take(), (Events{"show rewarded panel", "enable close", "watched to end"}));

    // The panel stays up after the video's end until it is closed, and the close still remembers
    // that the video was finished.
    loop.RunFrames(30);
    presenter.PressClose();
    EXPECT_EQ(log.Take(), (Events{"rewarded closed true"}));
}

TEST_F(AdSimulation, FailuresToLoadAndToShowAreReportedAsEvents) {
    // Each row puts the fixture into one failing state with arrange, then names the events
    // expected of an interstitial and of a rewarded video requested in that state.
    struct Case {
        const char* name;
        std::function<void(AdSimulation&)> arrange;
        Events interstitial;
        Events rewarded;
    };
    // The codes tell the causes apart: 1 when the type was not initialised, 2 when the network is
    // unreachable, 4 when the presenter refuses. In the last case the load succeeds and only the
    // showing fails.
    const std::vector<Case> cases{
        {"not initialised", [](AdSimulation&) {}, {"interstitial failed to load 1"}, {"rewarded failed to load 1"}},
        {"type not initialised",
         [](AdSimulation& t) { t.Network().Initialize("key", {AdType::Banner}, false); },
         {"interstitial failed to load 1"},
         {"rewarded failed to load 1"}},
        {"unreachable",
         [](AdSimulation& t) {
             t.Initialized();
             t.reachable = false;
         },
         {"interstitial failed to load 2"},
         {"rewarded failed to load 2"}},
        {"presenter refuses",
         [](AdSimulation& t) {
             t.Initialized();
             t.presenter.acceptPanel = false;
         },
         {"interstitial loaded", "interstitial failed to show 4"},
         {"rewarded loaded", "rewarded failed to show 4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the row before left behind. A network kept from it would still be
        // initialised, and the flags would still force its failure.
        network.reset();
        reachable = true;
        presenter.acceptPanel = true;
        c.arrange(*this);
        Network().ShowInterstitial();
        loop.RunFrames(60);
        EXPECT_EQ(log.Take(), c.interstitial);
        // Requested after the interstitial has failed. If that failure left the network believing
        // a panel was up, this one would fail with code 3 instead of the expected one.
        Network().ShowRewardedVideo();
        loop.RunFrames(60);
        EXPECT_EQ(log.Take(), c.rewarded);
        EXPECT_FALSE(network->IsPanelShown());
    }
}

TEST_F(AdSimulation, ASecondFullScreenAdWhileOneIsShownFailsToShow) {
    Initialized().ShowInterstitial();
    // The video is requested 30 frames after the interstitial, so their loads end on frames 60 and
    // 90. On frame 90 the interstitial is still up: the video's load is reported as usual, and
    // only its showing fails, with code 3.
    loop.RunFrames(30);
    network->ShowRewardedVideo();
    loop.RunFrames(30);
    EXPECT_EQ(log.Take(), (Events{"interstitial loaded", "interstitial shown"}));
    loop.RunFrames(30);
    EXPECT_EQ(log.Take(), (Events{"rewarded loaded", "rewarded failed to show 3"}));
    EXPECT_TRUE(network->IsPanelShown());
}

TEST_F(AdSimulation, BannerLoadsOnceShowsOnceAndHidesAndShowsAgainWithoutReloading) {
    auto& ads = Initialized();
    ads.ShowBanner(BannerPosition::Bottom);
    // A second request during the load must start neither another load nor another showing, so the
    // logs below hold one of each.
    ads.ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(60);
    EXPECT_EQ(log.Take(), (Events{"banner loaded", "banner shown"}));
    EXPECT_EQ(presenter.Take(), (Events{"show banner bottom"}));
    // Asking again for a banner that is already up changes nothing and reports nothing.
    ads.ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(60);
    EXPECT_TRUE(log.events.empty());

    // The fake keeps the sink only while the banner is up, so this click has to come before
    // HideBanner.
    presenter.bannerSink->OnAdClicked();
    EXPECT_EQ(log.Take(), (Events{"banner clicked"}));
    ads.HideBanner();
    EXPECT_FALSE(ads.IsBannerShown());
    EXPECT_EQ(presenter.Take(), (Events{"hide banner"}));

    // The loaded banner is kept while hidden. Showing it again takes one frame and not 60, reports
    // no second load, and may use another position.
    ads.ShowBanner(BannerPosition::Top);
    EXPECT_TRUE(log.events.empty());
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"banner shown"}));
    EXPECT_EQ(presenter.Take(), (Events{"show banner top"}));
}

TEST_F(AdSimulation, BannerHiddenWhileLoadingIsNotShownAndAFailedLoadCanBeRetried) {
    auto& ads = Initialized();
    ads.ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(10);
    // Hidden on frame 10 of 60. The load still runs to its end and is reported, but the presenter
    // must never be asked to show the banner.
    ads.HideBanner();
    loop.RunFrames(60);
    EXPECT_EQ(log.Take(), (Events{"banner loaded"}));
    EXPECT_TRUE(presenter.calls.empty());

    // A new network is needed, because the old one already holds a loaded banner and would not
    // load again.
    network.reset();
    Initialized();
    reachable = false;
    network->ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(60);
    EXPECT_EQ(log.Take(), (Events{"banner failed to load 2"}));
    // A failed load must not be remembered: the next request starts a full load of 60 frames.
    reachable = true;
    network->ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(60);
    EXPECT_EQ(log.Take(), (Events{"banner loaded", "banner shown"}));
}

TEST_F(AdSimulation, EventsGoToTheListenerRegisteredWhenTheyArriveAndStopWithTheNetwork) {
    Initialized().ShowInterstitial();
    // Removed after the request but before the load ends. The interstitial is loaded and shown all
    // the same; its events go nowhere and are not delivered later to the listener set below.
    network->SetInterstitialListener(nullptr);
    loop.RunFrames(60);
    EXPECT_TRUE(log.events.empty());
    network->SetInterstitialListener(&log);
    network->ShowBanner(BannerPosition::Bottom);
    network->ShowRewardedVideo();
    // The interstitial has now been up for 90 of the 300 frames before its close is enabled, so
    // that timer is still pending when the network is destroyed. Its panel also explains why the
    // video fails with code 3.
    loop.RunFrames(60 + 30);
    // Drops the calls made so far, so that the next comparison holds only what the destruction
    // asks for.
    presenter.Take();

    // Destroyed with an interstitial shown and timers pending: the screen is cleared, nothing follows.
    network.reset();
    EXPECT_EQ(presenter.Take(), (Events{"hide panel", "hide banner"}));
    EXPECT_EQ(log.Take(), (Events{"banner loaded", "banner shown", "rewarded loaded", "rewarded failed to show 3"}));
    // Longer than the 210 frames left of the close timer, which must have died with the network.
    loop.RunFrames(600);
    EXPECT_TRUE(log.events.empty());
    EXPECT_TRUE(presenter.calls.empty());
}

// ---- the scripted network ----

class ScriptedAds : public ::testing::Test {
protected:
    // The listeners are set before Initialize, and the log is declared before the network so that
    // it outlives it.
    ScriptedAds() {
        ads.SetInterstitialListener(&log);
        ads.SetRewardedVideoListener(&log);
        ads.SetBannerListener(&log);
        ads.Initialize("key", AllTypes, false);
    }
    HeadlessLoop loop;
    EventLog log;
    ScriptedAdvertising ads{"TestNet"};
};

TEST_F(ScriptedAds, EachRequestTakesTheNextScriptedOutcomeAtTheNextFrame) {
    // Outcomes are queued for each type separately and used up in order, one per request. The
    // interstitial's entry is therefore untouched by the four video requests.
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::WatchedToEnd);
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::ClosedEarly);
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::FailsToShow);
    ads.Script(AdType::Interstitial, ScriptedAdOutcome::WatchedToEnd);
    ads.SetReward({3, "Coins"});

    const std::vector<Events> expected{
        {"rewarded loaded", "rewarded shown", "rewarded finished 3 Coins", "rewarded closed true"},
        {"rewarded loaded", "rewarded shown", "rewarded closed false"},
        {"rewarded loaded", "rewarded failed to show 4"},
        {"rewarded failed to load 5"},  // nothing scripted
    };
    // Load, showing and end all fall in a single frame here. The fourth request finds the queue
    // empty and fails to load with code 5.
    for (const auto& events : expected) {
        ads.ShowRewardedVideo();
        EXPECT_TRUE(log.events.empty());
        loop.RunFrames(1);
        EXPECT_EQ(log.Take(), events);
    }
    ads.ShowInterstitial();
    loop.RunFrames(1);
    // An interstitial has no reward, so the same outcome that finishes a video simply closes it.
    EXPECT_EQ(log.Take(), (Events{"interstitial loaded", "interstitial shown", "interstitial closed"}));
    // The request that failed for want of a script is counted as well.
    EXPECT_EQ(ads.RequestCount(AdType::RewardedVideo), 4);
    EXPECT_EQ(ads.RequestCount(AdType::Interstitial), 1);
    EXPECT_EQ(ads.NetworkName(), "TestNet");
    EXPECT_FALSE(ads.UserConsent());
    // A banner does not take the outcomes of full-screen advertisements. Its loads are scripted
    // through ScriptBannerLoad.
    EXPECT_THROW(ads.Script(AdType::Banner, ScriptedAdOutcome::WatchedToEnd), base::ArgumentException);
}

TEST_F(ScriptedAds, AnAdLeftOpenIsClosedClickedOrExpiredByTheTest) {
    // This outcome stops after the showing and leaves the advertisement open until CloseOpenAd.
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::StaysOpen);
    ads.Script(AdType::Interstitial, ScriptedAdOutcome::WatchedToEnd);
    ads.ShowRewardedVideo();
    loop.RunFrames(1);
    EXPECT_EQ(ads.OpenAd(), AdType::RewardedVideo);
    // The open video makes this fail with code 3, although its own scripted outcome would have let
    // it be shown.
    ads.ShowInterstitial();
    loop.RunFrames(1);
    // These three calls report at once, without a frame in between. Closing with true first
    // reports the reward, here the default of 10 Gold since none was set, and then the close.
    ads.Click(AdType::RewardedVideo);
    ads.Expire(AdType::Interstitial);
    ads.CloseOpenAd(true);
    EXPECT_EQ(log.Take(), (Events{"rewarded loaded", "rewarded shown", "interstitial loaded",
                                  "interstitial failed to show 3", "rewarded clicked", "interstitial expired",
                                  "rewarded finished 10 Gold", "rewarded closed true"}));
    EXPECT_FALSE(ads.OpenAd());
    // Closing when nothing is open is an error of the test and throws.
    EXPECT_THROW(ads.CloseOpenAd(false), base::InvalidOperationException);
}

TEST_F(ScriptedAds, BannerFollowsItsScriptedLoadsAndRequestsBeforeInitialiseFail) {
    // Scripts one failing load. The next one has no script and succeeds, unlike a full-screen
    // request, which fails without one.
    ads.ScriptBannerLoad(false);
    ads.ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"banner failed to load 5"}));
    ads.ShowBanner(BannerPosition::Bottom);
    ads.ShowBanner(BannerPosition::Bottom);
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"banner loaded", "banner shown"}));
    EXPECT_TRUE(ads.IsBannerShown());
    ads.Click(AdType::Banner);
    ads.HideBanner();
    ads.ShowBanner(BannerPosition::Top);
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"banner clicked", "banner shown"}));
    // Four calls to ShowBanner but two loads: the repeated call during the load and the showing
    // after the hide both use the load already made.
    EXPECT_EQ(ads.RequestCount(AdType::Banner), 2);
    EXPECT_EQ(ads.BannerPositionShown(), BannerPosition::Top);

    // Never initialised, so its request fails to load even though an outcome is scripted.
    ScriptedAdvertising fresh;
    fresh.SetInterstitialListener(&log);
    fresh.Script(AdType::Interstitial, ScriptedAdOutcome::WatchedToEnd);
    fresh.ShowInterstitial();
    loop.RunFrames(1);
    EXPECT_EQ(log.Take(), (Events{"interstitial failed to load 5"}));
}

}  // namespace
