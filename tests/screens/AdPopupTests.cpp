// The advertisement popups headless over the main menu: the house interstitial's count-down and
// close button, the network interstitial and rewarded video answered by a scripted network, the
// limit on a network that never answers, the sound given back as it was, and the house pictures'
// language fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "base/Task.h"
#include "services/scripted/ScriptedAdvertising.h"
#include "services/AnalyticsService.h"
#include "services/scripted/RecordingAnalytics.h"
#include "engine/Image.h"
#include "frame/TavrinAudioManager.h"
#include "platform/WebAddressOpener.h"
#include "screens/InterstitialAdPopupScene.h"
#include "screens/LettrixAds.h"
#include "screens/RewardedAdPopupScene.h"
#include "support/ScreenFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using engine::AdAction;
using engine::AdType;
using engine::ScriptedAdOutcome;

// The network name expected in reported events unless a test passes another to Events.
constexpr const char* Network = "ScriptedNetwork";

// Makes an empty picture file (its content does not matter to the choice).
void Touch(const fs::path& file) {
    // An output stream does not create missing folders, so without this the file would silently
    // not appear.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"900\" height=\"1500\"/>";
}

// Points the resources at `root` for its lifetime, then back.
class ResourceRootScope {
public:
    // The old root is stored in the initializer list, before the body replaces it. Copying is
    // deleted because a second destructor would set the root back once more, at a moment nobody
    // expects.
    explicit ResourceRootScope(const fs::path& root) : _previous(engine::Resources::Root()) { engine::Resources::SetRoot(root); }
    ~ResourceRootScope() { engine::Resources::SetRoot(_previous); }
    ResourceRootScope(const ResourceRootScope&) = delete;
    ResourceRootScope& operator=(const ResourceRootScope&) = delete;

private:
    fs::path _previous;
};

// A network that records what it is asked and never reports anything by itself.
class SilentNetwork final : public engine::AdvertisingService {
public:
    // Reaches the tests through the reported advertisement events, which carry the name of the
    // network that was asked.
    std::string NetworkName() const override { return "SilentNetwork"; }
    void SetTestMode(bool) override {}
    void SetLogLevel(engine::AdLogLevel) override {}
    // Not recorded, so `calls` holds only listening, showing and hiding, and the popup tests can
    // compare it from its first entry.
    void Initialize(const std::string&, const std::vector<AdType>&, bool) override {}
    void SetBannerListener(engine::BannerAdListener*) override {}
    // Keeping the pointer serves two ends: a test can send events to the popup by hand, and a null
    // afterwards proves that the popup took its listener away.
    void SetInterstitialListener(engine::InterstitialAdListener* listener) override {
        interstitial = listener;
        calls.push_back(listener ? "listen interstitial" : "unlisten interstitial");
    }
    void SetRewardedVideoListener(engine::RewardedVideoListener* listener) override {
        rewarded = listener;
        calls.push_back(listener ? "listen rewarded" : "unlisten rewarded");
    }
    void ShowBanner(engine::BannerPosition) override { calls.push_back("show banner"); }
    void HideBanner() override { calls.push_back("hide banner"); }
    void ShowInterstitial() override { calls.push_back("show interstitial"); }
    void ShowRewardedVideo() override { calls.push_back("show rewarded"); }

    // In order of arrival, because the tests check that listening comes before showing.
    std::vector<std::string> calls;
    engine::InterstitialAdListener* interstitial = nullptr;
    engine::RewardedVideoListener* rewarded = nullptr;
};

// Opens the popups over a running main menu. The network, the connection, the analytics and the
// web pages are replaced by members that a test can script or read back.
class AdPopups : public ScreenFixture {
protected:
    AdPopups() {
        // The clock belongs to the class, not to one popup, and captures this fixture. The
        // destructor therefore has to take it out again, or later calls would read a destroyed
        // `now`.
        InterstitialAdPopupScene::SetClock([this] { return now; });
        preferences.SetString("ShowTutorial", "I:-1");
    }
    // The networks are members here, while the stage belongs to the base and would be destroyed
    // after them. Clearing it in this body removes the popups while their listeners can still be
    // unregistered, and before the clock is reset.
    ~AdPopups() override {
        // The popups go while the networks they listen to still exist.
        ClearStage();
        InterstitialAdPopupScene::SetClock({});
    }

    // The main menu with `network` (the scripted one by default) and the device's reachability
    // from `reachable`; the house interstitials are pictures of the test's own.
    void OpenMenu(engine::AdvertisingService* network = nullptr) {
        if (!network) network = &ads;
        // Has to come before Open, so that the program starts with the replaced resource root.
        ProvideHousePictures();
        Open("MainScene", {}, [this, network](OfflineApplication& app) {
            LettrixPlatform platform;
            platform.Analytics = &analytics;
            platform.Advertising = network;
            platform.WebPages = &pages;
            // Asked afresh on each call, so a test may change `reachable` after the menu is open
            // and the next popup sees the change.
            platform.IsInternetReachable = [this] { return reachable; };
            app.SetPlatform(std::move(platform));
            LettrixDeployment deployment = LettrixDeployment::LoadDefault();
            // Replaces only the address in the default deployment, giving the click test a known
            // page to expect.
            deployment.StoreUrl = "https://example.org/lettrix";
            app.SetDeployment(std::move(deployment));
        });
        ASSERT_EQ(Manager().ActivePopup(), nullptr);
    }

    // A resource root that is the program's with a house interstitial folder of the test's own, so
    // the tests do not depend on the pictures the game ships.
    void ProvideHousePictures() {
        // Read before the scope below changes it, since the links have to point at the program's
        // real resources.
        const fs::path original = engine::Resources::Root();
        const fs::path root = folder / "resources";
        fs::create_directories(root);
        // Everything except Ads is linked rather than copied. Ads must be a real folder of the
        // test's own: one test deletes it, and that must not reach the shipped pictures.
        for (const auto& entry : fs::directory_iterator(original))
            if (entry.path().filename() != "Ads") fs::create_directory_symlink(entry.path(), root / entry.path().filename());
        // A single picture leaves the random choice only one possible result, so a test can name
        // the sprite it expects.
        Touch(root / "Ads/InterstitialAds/en/House.svg");
        // Held as a member so the root stays replaced for the whole test. It is put back when the
        // derived members go, before the base that holds `folder`.
        resourceRoot.emplace(root);
    }

    // Opens popup `name` from the menu; its answer goes to `result`.
    void OpenPopup(const std::string& name) {
        result.reset();
        TavrinSceneManager& manager = Manager();
        // The awaited call gives its answer only when the popup ends, so the coroutine is left
        // running and `result` stays empty for as long as the popup is open.
        TavrinAsync::Run([this, &manager, name]() -> base::Task<> {
            const int answer = co_await manager.Popup(name);
            result = answer;
        });
        // Some popups end within a few frames of starting, so an answer counts as much as an open
        // popup. A failed assertion leaves only this helper, not the test, which is why tests that
        // need the popup check IsOpen again.
        ASSERT_TRUE(RunUntil([&] { return IsOpen(name) || result.has_value(); }));
    }
    bool IsOpen(const std::string& name) {
        return Manager().ActivePopup() && Manager().ActivePopup()->SceneName() == name;
    }
    // Casting a null popup gives null, so no popup and a popup of another type both end in the
    // exception. The test then fails there and does not go on with a bad reference.
    template <class T>
    T& Popup() {
        auto* popup = dynamic_cast<T*>(Manager().ActivePopup());
        if (!popup) throw std::runtime_error("no such popup open");
        return *popup;
    }
    bool Muted() { return application->AudioManager().Mute(); }
    // Looks inside the active popup only, not in the menu beneath. Hidden objects have to be found
    // as well, since one test asks for the house picture in order to see that it is inactive.
    engine::DisplayObject* Find(const std::string& name) {
        return Manager().ActivePopup() ? Manager().ActivePopup()->Owner().FindInChildren(name, true) : nullptr;
    }
    // Fills in the type and network that all events of one popup share, leaving the test to list
    // action and placement. The result is compared as a whole, so an extra, missing or reordered
    // event fails.
    std::vector<engine::AdEvent> Events(const std::vector<std::pair<AdAction, const char*>>& expected, AdType type,
                                        const std::string& network = Network) {
        std::vector<engine::AdEvent> events;
        for (const auto& [action, placement] : expected) events.push_back({action, type, network, placement});
        return events;
    }
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    void ExpectNoFailures() { EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front(); }

    // Moves only when a test adds to it. Running frames does not advance it, so the spacing
    // between interstitials and the popups' own timing are controlled separately.
    std::chrono::steady_clock::time_point now{};
    bool reachable = true;
    engine::ScriptedAdvertising ads;
    engine::RecordingAnalytics analytics;
    std::vector<std::vector<std::string>> launched;
    // Takes the place of starting a browser: it keeps the arguments and reports success.
    // `launched` is declared first because the callback writes to it.
    platform::WebAddressOpener pages{[this](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    }};
    std::optional<ResourceRootScope> resourceRoot;
    // Empty until the popup has ended, which keeps "still open" apart from the answer 0.
    std::optional<int> result;
};

// --- the spacing ---

TEST_F(AdPopups, TheSpacingStartsAtFirstUseAndAgainWhenAPopupStarts) {
    reachable = false;
    OpenMenu();
    // This first question starts the spacing, so it is answered with no. Exactly five minutes
    // later is still too early, and one second more is enough: the limit has to be exceeded, not
    // just reached.
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
    now += 5min;
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
    now += 1s;
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());
    OpenPopup("InterstitialAdPopupScene");
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene"));
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime()) << "the popup's start counts as the last interstitial";
    // Counted from the popup's start, because `now` has not moved since then.
    now += 5min + 1s;
    EXPECT_TRUE(InterstitialAdPopupScene::IsAdTime());
}

// --- the house interstitial ---

class HouseInterstitial : public AdPopups, public ::testing::WithParamInterface<bool> {};

TEST_P(HouseInterstitial, CountsDownThenOffersTheCloseButtonAndGivesTheSoundBack) {
    const bool mutedBefore = GetParam();
    reachable = false;
    OpenMenu();
    // Set before opening, because the popup mutes the sound itself and must remember the state it
    // found.
    application->AudioManager().SetMute(mutedBefore);
    OpenPopup("InterstitialAdPopupScene");
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene"));
    auto& popup = Popup<InterstitialAdPopupScene>();
    ASSERT_NE(popup.AdCloseButton, nullptr);
    ASSERT_NE(popup.CountDownText, nullptr);
    EXPECT_TRUE(popup.ShowsStaticAd());
    EXPECT_EQ(ads.RequestCount(AdType::Interstitial), 0) << "offline: the network is not asked";
    auto* picture = Find(InterstitialAdPopupScene::AdImageName);
    ASSERT_NE(picture, nullptr);
    // Sprites are named by their path below the resource root, without the extension.
    EXPECT_EQ(picture->GetComponent<engine::Image>()->Sprite, "Ads/InterstitialAds/en/House");
    EXPECT_TRUE(picture->ActiveInHierarchy()) << "its parent is shown";
    EXPECT_TRUE(Muted());

    // Every frame until the close button comes: the count-down is shown, the button is not.
    std::vector<std::string> shown;
    int frames = 0;
    // The cap of 600 frames is ten seconds, well over the six expected, so a button that never
    // comes ends in failed checks and not in an endless loop.
    while (!popup.AdCloseButton->ActiveSelf() && frames < 600) {
        EXPECT_TRUE(popup.CountDownText->Owner().ActiveInHierarchy());
        const std::string text = popup.CountDownText->GetText();
        // Keeps a text only when it differs from the last one, reducing some 360 frames to the
        // sequence of distinct texts. A number that was skipped or came back would show in the
        // comparison.
        if (shown.empty() || shown.back() != text) shown.push_back(text);
        Frame();
        ++frames;
    }
    // The texts are truncated, so "00:00" stands through the whole last second. That is why six
    // texts, from 5 down to 0, fill six seconds.
    EXPECT_EQ(shown, (std::vector<std::string>{"00:05", "00:04", "00:03", "00:02", "00:01", "00:00"}));
    // The two frames of tolerance allow for those that passed while OpenPopup was waiting.
    EXPECT_NEAR(frames, 6 * 60, 2) << "the close button comes after six seconds";
    EXPECT_TRUE(popup.AdCloseButton->ActiveInHierarchy());
    EXPECT_FALSE(popup.CountDownText->Owner().ActiveInHierarchy());

    RunSeconds(20);
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene")) << "it stays until the player closes it";
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(Muted());
    Tap("@OnCloseAdClicked");
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(Muted(), mutedBefore) << "the sound is as it was before the popup";
    EXPECT_TRUE(analytics.AdEvents().empty()) << "the house advertisement reports nothing";
    ExpectNoFailures();
}

// Both starting states are needed: a popup that simply turned the sound on at the end would pass
// when it was audible before and fail when it was muted.
INSTANTIATE_TEST_SUITE_P(SoundBefore, HouseInterstitial, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Muted" : "Audible"; });

TEST_F(AdPopups, TheHousePictureOpensThePromotedPage) {
    reachable = false;
    OpenMenu();
    OpenPopup("InterstitialAdPopupScene");
    Tap("@OnStaticAdClicked");
    ASSERT_EQ(launched.size(), 1u);
    // The address is the last argument of the launch and comes from the deployment set up in
    // OpenMenu.
    EXPECT_EQ(launched[0].back(), "https://example.org/lettrix");
    EXPECT_TRUE(IsOpen("InterstitialAdPopupScene")) << "a click does not close it";
}

// Needs no stage, since the function works on its argument alone. 125.7 drops to 125 seconds,
// which is 2 minutes and 5. The slightly negative value matters because a frame can carry the
// count-down past zero, and no minus sign may appear.
TEST(InterstitialCountDown, ShowsTruncatedMinutesAndSeconds) {
    EXPECT_EQ(InterstitialAdPopupScene::FormatCountDown(6), "00:06");
    EXPECT_EQ(InterstitialAdPopupScene::FormatCountDown(5.99f), "00:05");
    EXPECT_EQ(InterstitialAdPopupScene::FormatCountDown(0.5f), "00:00");
    EXPECT_EQ(InterstitialAdPopupScene::FormatCountDown(-0.01f), "00:00");
    EXPECT_EQ(InterstitialAdPopupScene::FormatCountDown(125.7f), "02:05");
}

// --- the network interstitial ---

struct NetworkCase {
    // Becomes part of the test's name, so it may contain only letters and digits.
    const char* name;
    ScriptedAdOutcome outcome;
    std::vector<std::pair<AdAction, const char*>> events;
};

class NetworkInterstitial : public AdPopups, public ::testing::WithParamInterface<NetworkCase> {};

TEST_P(NetworkInterstitial, EndsWithZeroAndReportsEachStep) {
    const NetworkCase& c = GetParam();
    OpenMenu();
    // Scripted after the menu is open and before the popup, which makes its request as it starts.
    ads.Script(AdType::Interstitial, c.outcome);
    OpenPopup("InterstitialAdPopupScene");
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(ads.RequestCount(AdType::Interstitial), 1);
    EXPECT_EQ(analytics.AdEvents(), Events(c.events, AdType::Interstitial));
    EXPECT_FALSE(Muted());
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime()) << "counted as shown whichever way it went";
    ExpectNoFailures();
}

// A failed load reports nothing beyond the request, while a failed show has an event of its own.
// Closing an interstitial is not reported either, unlike the rewarded video below.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, NetworkInterstitial,
    ::testing::Values(
        NetworkCase{"Closed", ScriptedAdOutcome::ClosedEarly,
                    {{AdAction::Request, "request_interstitial_ad"}, {AdAction::Loaded, "loaded_interstitial_ad"},
                     {AdAction::Show, "show_interstitial_ad"}}},
        NetworkCase{"FailedToLoad", ScriptedAdOutcome::FailsToLoad, {{AdAction::Request, "request_interstitial_ad"}}},
        NetworkCase{"FailedToShow", ScriptedAdOutcome::FailsToShow,
                    {{AdAction::Request, "request_interstitial_ad"}, {AdAction::Loaded, "loaded_interstitial_ad"},
                     {AdAction::FailedShow, "failedShow_interstitial_ad"}}}),
    [](const ::testing::TestParamInfo<NetworkCase>& info) { return std::string(info.param.name); });

TEST_F(AdPopups, AnOpenNetworkInterstitialReportsClicksAndStaysPastTheSilenceLimit) {
    OpenMenu();
    ads.Script(AdType::Interstitial, ScriptedAdOutcome::StaysOpen);
    OpenPopup("InterstitialAdPopupScene");
    // Twelve frames are enough for the scripted network to load and show its advertisement.
    RunSeconds(0.2);
    ASSERT_EQ(ads.OpenAd(), AdType::Interstitial);
    EXPECT_FALSE(Popup<InterstitialAdPopupScene>().ShowsStaticAd());
    EXPECT_FALSE(Find("Ad")->ActiveSelf()) << "no house picture behind the network's";
    EXPECT_TRUE(Muted());
    ads.Click(AdType::Interstitial);
    // Expiring must neither close the popup nor be reported: the list of events below has no entry
    // for it.
    ads.Expire(AdType::Interstitial);
    RunSeconds(AdPopupScene::NetworkSilenceLimit + 15);
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene")) << "a network that answered is watched as long as it takes";
    ads.CloseOpenAd(false);
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(analytics.AdEvents(), Events({{AdAction::Request, "request_interstitial_ad"},
                                            {AdAction::Loaded, "loaded_interstitial_ad"},
                                            {AdAction::Show, "show_interstitial_ad"},
                                            {AdAction::Clicked, "click_interstitial_ad"}},
                                           AdType::Interstitial));
    EXPECT_FALSE(Muted());
    ExpectNoFailures();
}

// --- the silence limit ---

TEST_F(AdPopups, AnInterstitialThatNeverAnswersFailsToShowAfterThirtySeconds) {
    SilentNetwork silent;
    OpenMenu(&silent);
    OpenPopup("InterstitialAdPopupScene");
    // Listening has to come first, since a network may answer during the call that shows the
    // advertisement.
    EXPECT_EQ(silent.calls, (std::vector<std::string>{"listen interstitial", "show interstitial"}));
    RunSeconds(AdPopupScene::NetworkSilenceLimit - 0.2);
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene"));
    EXPECT_TRUE(Muted());
    // The last check was 0.2 s before the limit and this wait lasts 0.5 s, so the popup must end
    // no later than 0.3 s after it.
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 0.5));
    EXPECT_EQ(*result, 0);
    // Silence is reported as a failure to show, even though no load was ever announced.
    EXPECT_EQ(analytics.AdEvents(), Events({{AdAction::Request, "request_interstitial_ad"},
                                            {AdAction::FailedShow, "failedShow_interstitial_ad"}},
                                           AdType::Interstitial, "SilentNetwork"));
    EXPECT_EQ(silent.interstitial, nullptr) << "nothing reaches the closed popup";
    EXPECT_EQ(silent.calls.back(), "unlisten interstitial");
    EXPECT_FALSE(Muted());
    ExpectNoFailures();
}

TEST_F(AdPopups, ARewardedVideoThatNeverAnswersEndsWithZeroAfterThirtySeconds) {
    SilentNetwork silent;
    OpenMenu(&silent);
    OpenPopup("RewardedAdPopupScene");
    // Same limit and same order of calls as the interstitial, but through the rewarded listener,
    // and the other listener is never touched.
    EXPECT_EQ(silent.calls, (std::vector<std::string>{"listen rewarded", "show rewarded"}));
    RunSeconds(AdPopupScene::NetworkSilenceLimit - 0.2);
    ASSERT_TRUE(IsOpen("RewardedAdPopupScene"));
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 0.5));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(analytics.AdEvents(), Events({{AdAction::Request, "request_rewarded_ad"},
                                            {AdAction::FailedShow, "failedShow_rewarded_ad"}},
                                           AdType::RewardedVideo, "SilentNetwork"));
    EXPECT_EQ(silent.rewarded, nullptr);
    EXPECT_FALSE(Muted());
}

TEST_F(AdPopups, OneEventFromTheNetworkLiftsTheSilenceLimit) {
    SilentNetwork silent;
    OpenMenu(&silent);
    OpenPopup("InterstitialAdPopupScene");
    RunSeconds(20);
    ASSERT_NE(silent.interstitial, nullptr);
    silent.interstitial->OnInterstitialLoaded();
    // Forty seconds are longer than the limit by themselves, so the event must have ended the
    // watch for silence and not merely restarted it.
    RunSeconds(40);
    ASSERT_TRUE(IsOpen("InterstitialAdPopupScene"));
    silent.interstitial->OnInterstitialClosed();
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(silent.interstitial, nullptr);
}

// --- the rewarded video ---

struct RewardedCase {
    const char* name;
    ScriptedAdOutcome outcome;
    // 1 when the video was watched to the end, 0 for every other outcome.
    int answer;
    std::vector<std::pair<AdAction, const char*>> events;
};

class RewardedVideo : public AdPopups, public ::testing::WithParamInterface<RewardedCase> {};

TEST_P(RewardedVideo, AnswersWhetherTheVideoWasWatchedToTheEnd) {
    const RewardedCase& c = GetParam();
    OpenMenu();
    ads.Script(AdType::RewardedVideo, c.outcome);
    OpenPopup("RewardedAdPopupScene");
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, c.answer);
    EXPECT_EQ(analytics.AdEvents(), Events(c.events, AdType::RewardedVideo));
    EXPECT_FALSE(Muted());
    ExpectNoFailures();
}

// Watching to the end and closing early report exactly the same events, so only the popup's answer
// tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RewardedVideo,
    ::testing::Values(
        RewardedCase{"WatchedToTheEnd", ScriptedAdOutcome::WatchedToEnd, 1,
                     {{AdAction::Request, "request_rewarded_ad"}, {AdAction::Loaded, "loaded_rewarded_ad"},
                      {AdAction::Show, "show_rewarded_ad"}, {AdAction::Undefined, "adClosed_rewarded_ad"}}},
        RewardedCase{"ClosedEarly", ScriptedAdOutcome::ClosedEarly, 0,
                     {{AdAction::Request, "request_rewarded_ad"}, {AdAction::Loaded, "loaded_rewarded_ad"},
                      {AdAction::Show, "show_rewarded_ad"}, {AdAction::Undefined, "adClosed_rewarded_ad"}}},
        RewardedCase{"FailedToLoad", ScriptedAdOutcome::FailsToLoad, 0, {{AdAction::Request, "request_rewarded_ad"}}},
        RewardedCase{"FailedToShow", ScriptedAdOutcome::FailsToShow, 0,
                     {{AdAction::Request, "request_rewarded_ad"}, {AdAction::Loaded, "loaded_rewarded_ad"},
                      {AdAction::FailedShow, "failedShow_rewarded_ad"}}}),
    [](const ::testing::TestParamInfo<RewardedCase>& info) { return std::string(info.param.name); });

TEST_F(AdPopups, TheClosedEventDecidesOverAnEarlierFinished) {
    OpenMenu();
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::StaysOpen);
    // Muted in advance, so the last check can tell giving the sound back from turning it on.
    application->AudioManager().SetMute(true);
    OpenPopup("RewardedAdPopupScene");
    RunSeconds(0.2);
    ASSERT_EQ(ads.OpenAd(), AdType::RewardedVideo);
    auto& popup = Popup<RewardedAdPopupScene>();
    ads.Click(AdType::RewardedVideo);
    // Sent straight to the popup, past the scripted network, to produce an order the script would
    // not: finished first, then closed as not finished.
    popup.OnRewardedVideoFinished({10, "Gold"});
    Frame();
    ASSERT_TRUE(IsOpen("RewardedAdPopupScene")) << "finished alone does not end it";
    EXPECT_TRUE(popup.IsVideoFinished());
    // The flag given on closing overrides what was noted before: IsVideoFinished was true a moment
    // ago, and the answer is still 0.
    popup.OnRewardedVideoClosed(false);
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0);
    // The placement for a click is "clicked_" here but "click_" for the interstitial. They are
    // compared as exact text, so the two cannot share one name.
    EXPECT_EQ(analytics.AdEvents(), Events({{AdAction::Request, "request_rewarded_ad"},
                                            {AdAction::Loaded, "loaded_rewarded_ad"},
                                            {AdAction::Show, "show_rewarded_ad"},
                                            {AdAction::Clicked, "clicked_rewarded_ad"},
                                            {AdAction::Undefined, "adClosed_rewarded_ad"}},
                                           AdType::RewardedVideo));
    EXPECT_TRUE(Muted()) << "muted before, muted after";
}

TEST_F(AdPopups, WithoutAConnectionTheRewardedPopupEndsAtOnceWithZero) {
    OpenMenu();
    reachable = false;
    // Had the network been asked, this script would lead to the answer 1, so the 0 below also
    // shows that it was left alone.
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::WatchedToEnd);
    OpenPopup("RewardedAdPopupScene");
    // Three frames at most, so the popup may not wait for the silence limit when there is no
    // connection.
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 3.0 / 60));
    EXPECT_EQ(*result, 0);
    EXPECT_EQ(ads.RequestCount(AdType::RewardedVideo), 0);
    EXPECT_TRUE(analytics.AdEvents().empty());
    EXPECT_FALSE(Muted());
    ExpectNoFailures();
}

TEST_F(AdPopups, TheRewardedPopupSaysItIsLoadingInThePlayersLanguage) {
    OpenMenu();
    ads.Script(AdType::RewardedVideo, ScriptedAdOutcome::StaysOpen);
    // Changed before the popup opens, because the text is checked as soon as it is there.
    application->SetUserOptionValue("Language", std::string("tr"));
    OpenPopup("RewardedAdPopupScene");
    EXPECT_EQ(Find("Text - Loading")->GetComponent<engine::Text>()->GetText(), "Yükleniyor");
    ASSERT_TRUE(RunUntil([&] { return ads.OpenAd().has_value(); }));
    // Closed as watched to the end, hence the answer 1.
    ads.CloseOpenAd(true);
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, 1);
}

// --- the house pictures ---

class HousePictures : public TempFolderTest {
protected:
    HousePictures() : TempFolderTest("house-pictures") {}
    // Always the second picture (or the only one).
    TavrinUtils::RandomSource second = [](std::size_t count) { return count > 1 ? 1 : 0; };
};

TEST_F(HousePictures, ALanguageWithoutPicturesFallsBackToEnglish) {
    const fs::path interstitials = folder / "Ads/InterstitialAds";
    Touch(interstitials / "en/Alpha.svg");
    Touch(interstitials / "en/Beta.svg");
    Touch(interstitials / "de/Gamma.svg");
    // An empty folder and a missing one are separate cases: "tr" exists without pictures, while
    // "fr" is not created at all. Both must lead to English.
    fs::create_directories(interstitials / "tr");
    // Banners get no English folder, so here the fallback finds nothing either and the choice is
    // empty.
    fs::create_directories(folder / "Ads/BannerAds/tr");
    ResourceRootScope scope(folder);
    const auto folderName = LettrixAds::InterstitialFolder;
    EXPECT_EQ(LettrixAds::ChooseHousePicture(folderName, "tr", second), "Ads/InterstitialAds/en/Beta") << "empty folder";
    EXPECT_EQ(LettrixAds::ChooseHousePicture(folderName, "fr", second), "Ads/InterstitialAds/en/Beta") << "no folder";
    // With a single picture the source returns index 0, and German is used without looking at
    // English.
    EXPECT_EQ(LettrixAds::ChooseHousePicture(folderName, "de", second), "Ads/InterstitialAds/de/Gamma");
    EXPECT_EQ(LettrixAds::ChooseHousePicture(LettrixAds::BannerFolder, "tr", second), std::nullopt) << "nothing at all";
}

TEST_F(AdPopups, WithoutAnyHousePictureTheInterstitialEndsAtOnce) {
    reachable = false;
    OpenMenu();
    // Deleted after the menu has started, so the popup must look at the folder when it opens. This
    // is the test's own folder, not a link into the program's resources.
    fs::remove_all(folder / "resources/Ads");
    OpenPopup("InterstitialAdPopupScene");
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }, 3.0 / 60));
    EXPECT_EQ(*result, 0);
    EXPECT_FALSE(Muted());
    EXPECT_FALSE(InterstitialAdPopupScene::IsAdTime());
}

}  // namespace
