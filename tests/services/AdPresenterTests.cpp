// The display presenter of simulated advertisements on a real stage, tapped through the pointer
// path: the panel's backdrop swallows taps, the close control waits to be enabled, the banner
// sits on its edge, and the whole simulation runs frame-exact on the scheduler.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "services/AdvertisingSimulation.h"
#include "engine/Button.h"
#include "engine/DisplayAdPresenter.h"
#include "engine/Image.h"
#include "engine/PlatformSources.h"
#include "engine/Stage.h"
#include "engine/UiDriver.h"
#include "support/HeadlessLoop.h"

using namespace engine;
using namespace std::chrono_literals;

namespace {

using Events = std::vector<std::string>;

// Keeps the presenter's callbacks in the order they came. Take empties the list, so each
// expectation sees only what happened since the one before.
class RecordingSink final : public AdPresenterSink {
public:
    Events events;
    void OnAdCloseClicked() override { events.push_back("close"); }
    void OnAdClicked() override { events.push_back("click"); }
    Events Take() { return std::exchange(events, {}); }
};

const std::string Close{DisplayAdPresenter::CloseName};
const std::string Card{DisplayAdPresenter::CardName};
const std::string Banner{DisplayAdPresenter::BannerName};
const std::string Reward{DisplayAdPresenter::RewardName};

// Holds no presenter on purpose: each test makes its own, which is then gone before the stage and
// this sink are destroyed.
struct Presenter : ::testing::Test {
    Stage stage{1080, 1920};
    UiDriver ui{stage};
    RecordingSink sink;
    // Counts taps that got past the advertisement, both on the corner button and on the popup the
    // first test adds.
    int belowTaps = 0;

    Presenter() {
        // A control of the game in the lower-left corner, outside the advertisement's card.
        auto& below = stage.Root().AddChild("Button - Below");
        // Anchors and pivot at the lower-left corner put the button at 20 to 220 on both axes, so
        // a tap on its centre lands at (120, 120).
        below.Rect().SetAnchors({0, 0}, {0, 0});
        below.Rect().SetPivot({0, 0});
        below.Rect().SetAnchoredPosition({20, 20});
        below.Rect().SetSizeDelta({200, 200});
        below.AddComponent<Image>();
        below.AddComponent<Button>().OnClick.AddListener([this](const HandlerCall&) { ++belowTaps; });
        ui.Frames(1);
    }

    // Later children lie on top, so being the last child means being in front. The root needs at
    // least one child, which the fixture's button provides.
    DisplayObject& LastChild() { return stage.Root().Child(stage.Root().ChildCount() - 1); }
};

TEST_F(Presenter, PanelCoversEverythingAndSwallowsTapsMeantForWhatIsBelow) {
    DisplayAdPresenter presenter(stage.Root());
    // Proves that the button can be reached without a panel. Only then does an unchanged count
    // further down show that the panel stopped the tap.
    ui.Tap("Button - Below");
    ASSERT_EQ(belowTaps, 1);

    ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::Interstitial, sink));
    EXPECT_FALSE(presenter.ShowPanel(AdPanelKind::Interstitial, sink)) << "one panel at a time";
    EXPECT_EQ(&LastChild(), presenter.Panel());
    EXPECT_EQ(presenter.Panel()->Rect().WorldRect(), (Rect{0, 0, 1080, 1920}));
    ui.Tap("Button - Below");
    EXPECT_EQ(belowTaps, 1);
    EXPECT_TRUE(sink.events.empty()) << "the backdrop is not the advertisement";

    // A screen opened while the advertisement is up goes beneath it by the next frame.
    auto& popup = stage.Root().AddChild("Popup");
    // Stretched over the whole stage, the popup would take every tap if it stayed above the panel.
    // Its centre is (540, 960), which the card covers, so the tap below must come out as a click
    // on the advertisement.
    popup.Rect().SetAnchors({0, 0}, {1, 1});
    popup.Rect().SetSizeDelta({0, 0});
    popup.AddComponent<Image>();
    popup.AddComponent<Button>().OnClick.AddListener([this](const HandlerCall&) { ++belowTaps; });
    // The panel moves back to the front during a frame, not at the moment another object is added.
    ui.Frames(1);
    EXPECT_EQ(&LastChild(), presenter.Panel());
    ui.Tap("Popup");
    EXPECT_EQ(sink.Take(), (Events{"click"})) << "the popup's centre lies under the card";
    EXPECT_EQ(belowTaps, 1);

    presenter.HidePanel();
    EXPECT_FALSE(presenter.IsPanelShown());
    EXPECT_FALSE(ui.IsActive("AdPanel")) << "gone at once";
    // Hiding deactivates the panel at once, but its objects live until the frame ends, so the
    // search for them has to wait one frame.
    ui.Frames(1);
    EXPECT_EQ(stage.Root().FindInChildren("AdPanel", true), nullptr) << "freed at the frame's end";
    // The popup still covers the stage and would catch the tap meant for the corner button.
    popup.SetActive(false);
    ui.Tap("Button - Below");
    EXPECT_EQ(belowTaps, 2);
    presenter.HidePanel();  // nothing shown: nothing happens
}

TEST_F(Presenter, CloseControlIsShownButTakesTapsOnlyOnceEnabled) {
    DisplayAdPresenter presenter(stage.Root());
    ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::Interstitial, sink));
    ui.Frames(1);
    ASSERT_TRUE(ui.IsActive(Close));
    // The control must be at least 120 units each way to be easy to hit, and must not reach past
    // the stage's right or top edge.
    const Rect close = ui.Require(Close).Rect().WorldRect();
    EXPECT_GE(close.Width, 120);
    EXPECT_GE(close.Height, 120);
    EXPECT_LE(close.Max().x, 1080);
    EXPECT_LE(close.Max().y, 1920);

    // The card's tap handling must not pick this tap up either, so the sink has to stay empty, not
    // merely free of "close".
    ui.Tap(Close);
    EXPECT_TRUE(sink.events.empty()) << "a disabled close is neither a close nor a tap on the ad";
    EXPECT_FALSE(presenter.IsPanelCloseEnabled());
    presenter.EnablePanelClose();
    EXPECT_TRUE(presenter.IsPanelCloseEnabled());
    // One tap each on the close control, the card and the card's button. The last two are both
    // reported as a click.
    ui.Tap(Close);
    ui.Tap(Card);
    ui.Tap("Button - Play Now");
    EXPECT_EQ(sink.Take(), (Events{"close", "click", "click"})) << "the presenter leaves closing to its caller";
    // Reporting "close" does not hide anything. The owner of the sink must call HidePanel, as the
    // simulation does further down.
    EXPECT_TRUE(presenter.IsPanelShown());
}

TEST_F(Presenter, RewardedPanelShowsTheRewardOnlyWhenWatchedToTheEndAndTextsAreLocalised) {
    // The "fr:" prefix marks each text that went through the translating function, so a text shown
    // untranslated would fail the comparison.
    DisplayAdPresenter presenter(stage.Root(), [](std::string_view text) { return "fr:" + std::string(text); });
    ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::Interstitial, sink));
    // Marking an interstitial as watched is allowed and must leave the reward text hidden.
    presenter.MarkPanelWatchedToEnd();
    ui.Frames(1);
    EXPECT_FALSE(ui.IsActive(Reward)) << "an interstitial earns nothing";
    EXPECT_EQ(ui.ReadText("AdCard/Text - Title"), "fr:Lettrix");
    presenter.HidePanel();
    // The frame frees the first panel. Without it, objects of both panels could exist under the
    // same names and the lookups below might find the old ones.
    ui.Frames(1);

    ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::RewardedVideo, sink));
    ui.Frames(1);
    EXPECT_FALSE(ui.IsActive(Reward));
    EXPECT_EQ(ui.ReadText("AdCard/Text - Watch To The End"), "fr:Watch the video to the end to earn your reward");
    presenter.MarkPanelWatchedToEnd();
    ui.Frames(1);
    EXPECT_TRUE(ui.IsActive(Reward));
    EXPECT_EQ(ui.ReadText(Reward), "fr:Reward earned");
}

TEST_F(Presenter, BannerSitsOnItsEdgeBelowAnyPanelAndReportsTaps) {
    // The expected lower edge of the banner for each position. The y axis grows upwards, so a top
    // banner starts at 1920 minus its height and a bottom one at 0.
    struct Case {
        BannerPosition position;
        float bottom;
    };
    for (const Case& c : {Case{BannerPosition::Top, 1920 - DisplayAdPresenter::BannerHeight}, Case{BannerPosition::Bottom, 0}}) {
        SCOPED_TRACE(c.bottom);
        DisplayAdPresenter presenter(stage.Root());
        ASSERT_TRUE(presenter.ShowBanner(c.position, sink));
        // A second banner is refused while one is up, just as a second panel is.
        EXPECT_FALSE(presenter.ShowBanner(c.position, sink));
        EXPECT_EQ(presenter.Banner()->Rect().WorldRect(), (Rect{0, c.bottom, 1080, DisplayAdPresenter::BannerHeight}));
        ui.Tap(Banner);
        EXPECT_EQ(sink.Take(), (Events{"click"}));

        // A separate sink for the panel tells a tap on the banner from one that the panel
        // received.
        RecordingSink panelSink;
        ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::Interstitial, panelSink));
        EXPECT_EQ(&LastChild(), presenter.Panel());
        // Hiding and showing again while the panel is up adds a new banner object after the panel,
        // which is the case where the order could go wrong.
        presenter.HideBanner();
        ASSERT_TRUE(presenter.ShowBanner(c.position, sink));
        EXPECT_EQ(&LastChild(), presenter.Panel()) << "a banner shown later still goes beneath the panel";
        ui.Tap(Banner);
        EXPECT_TRUE(sink.events.empty());
        EXPECT_EQ(panelSink.Take(), (Events{})) << "the backdrop took the tap";
        // With the panel gone the same banner must react again, without being shown anew.
        presenter.HidePanel();
        ui.Tap(Banner);
        EXPECT_EQ(sink.Take(), (Events{"click"}));
        presenter.HideBanner();
        EXPECT_FALSE(presenter.IsBannerShown());
        ui.Frames(1);
        EXPECT_EQ(stage.Root().FindInChildren(Banner, true), nullptr);
    }
}

TEST_F(Presenter, GoingAwayTakesItsObjectsAndAGoneParentRefusesToShow) {
    auto presenter = std::make_unique<DisplayAdPresenter>(stage.Root());
    ASSERT_TRUE(presenter->ShowPanel(AdPanelKind::RewardedVideo, sink));
    ASSERT_TRUE(presenter->ShowBanner(BannerPosition::Bottom, sink));
    // Destroying the presenter with both a panel and a banner up must remove them from a stage
    // that lives on.
    presenter.reset();
    ui.Frames(1);
    EXPECT_EQ(stage.Root().FindInChildren("AdPanel", true), nullptr);
    EXPECT_EQ(stage.Root().FindInChildren(Banner, true), nullptr);

    auto holder = std::make_unique<DisplayObject>("Holder");
    DisplayAdPresenter orphan(*holder);
    // The parent dies before the presenter that was given it. Showing must then report false
    // instead of touching the dead object, and so must the presenter's own destruction at the end
    // of the test leave it alone.
    holder.reset();
    EXPECT_FALSE(orphan.ShowPanel(AdPanelKind::Interstitial, sink));
    EXPECT_FALSE(orphan.ShowBanner(BannerPosition::Top, sink));
    // Without a panel these calls have nothing to act on. The test only requires that they return
    // normally.
    orphan.EnablePanelClose();
    orphan.MarkPanelWatchedToEnd();
}

TEST(AdPresenterPictures, EveryPictureThePresenterUsesLoads) {
    Stage stage;
    DisplayAdPresenter presenter(stage.Root());
    RecordingSink sink;
    ASSERT_TRUE(presenter.ShowPanel(AdPanelKind::RewardedVideo, sink));
    ASSERT_TRUE(presenter.ShowBanner(BannerPosition::Bottom, sink));
    // Loads the pictures by the names the image components hold, so a misspelt or absent resource
    // shows up here and not as an empty area on the screen.
    ResourcePictures pictures;
    int sprites = 0;
    stage.Root().Visit([&](DisplayObject& object) {
        for (auto* image : object.GetComponents<Image>())
            if (!image->Sprite.empty()) {
                ++sprites;
                EXPECT_TRUE(pictures.Load(image->Sprite).has_value()) << image->Sprite;
            }
        return true;
    });
    // Guards the loop above, which would pass without checking anything if it found no images.
    EXPECT_GE(sprites, 4);
}

// The simulation drawing through the display presenter, tapped like a player would.
struct SimulatedAds : ::testing::Test, InterstitialAdListener, RewardedVideoListener {
    HeadlessLoop loop;
    Stage stage{1080, 1920};
    // Driven by the loop's frames and not by the stage alone, so that every frame of a tap or a
    // wait also moves the simulation's timers on.
    UiDriver ui{loop.frames};
    DisplayAdPresenter presenter{stage.Root()};
    std::unique_ptr<AdvertisingSimulation> network;
    Events events;

    SimulatedAds() {
        loop.Attach(&stage);
        AdSimulationOptions options;
        // At 60 frames a second the load takes 60 frames, the interstitial's close waits 300 and
        // the video plays 180. The frame counts in the tests follow from these values.
        options.LoadDelay = 1000ms;
        options.InterstitialCloseDelay = 5000ms;
        options.RewardedVideoLength = 3000ms;
        network = std::make_unique<AdvertisingSimulation>(presenter, options);
        network->SetInterstitialListener(this);
        network->SetRewardedVideoListener(this);
        // Only the two full-screen types are initialised, as no banner is requested here.
        network->Initialize("key", {AdType::Interstitial, AdType::RewardedVideo}, false);
    }
    // Members are destroyed in reverse order, which would take events away before the network that
    // reports to it. Resetting here ends the network while the log, the presenter and the stage
    // still exist.
    ~SimulatedAds() override { network.reset(); }
    Events Take() { return std::exchange(events, {}); }

    // Both listener interfaces write the same words, so a test on this fixture should request only
    // one kind of advertisement to keep its log clear.
    void OnInterstitialLoaded() override { events.push_back("loaded"); }
    void OnInterstitialFailedToLoad(const AdError&) override { events.push_back("failed to load"); }
    void OnInterstitialShown() override { events.push_back("shown"); }
    void OnInterstitialFailedToShow(const AdError&) override { events.push_back("failed to show"); }
    void OnInterstitialClicked() override { events.push_back("clicked"); }
    void OnInterstitialClosed() override { events.push_back("closed"); }
    void OnInterstitialExpired() override { events.push_back("expired"); }
    void OnRewardedVideoLoaded() override { events.push_back("loaded"); }
    void OnRewardedVideoFailedToLoad(const AdError&) override { events.push_back("failed to load"); }
    void OnRewardedVideoShown() override { events.push_back("shown"); }
    void OnRewardedVideoFailedToShow(const AdError&) override { events.push_back("failed to show"); }
    void OnRewardedVideoFinished(const AdReward& reward) override {
        // No reward is set in the options above, and the default amount of one gives "finished 1".
        events.push_back("finished " + std::to_string(reward.Amount));
    }
    void OnRewardedVideoClosed(bool finished) override { events.push_back(finished ? "closed finished" : "closed"); }
    void OnRewardedVideoClicked() override { events.push_back("clicked"); }
    void OnRewardedVideoExpired() override { events.push_back("expired"); }
};

TEST_F(SimulatedAds, InterstitialIsClosedByItsControlOnlyAfterTheMinimumTime) {
    network->ShowInterstitial();
    // The load ends on frame 60, so after 59 frames nothing may be on the screen yet. Loading and
    // showing then fall in the same frame.
    ui.Frames(59);
    EXPECT_FALSE(presenter.IsPanelShown());
    ui.Frames(1);
    EXPECT_EQ(Take(), (Events{"loaded", "shown"}));
    ASSERT_TRUE(presenter.IsPanelShown());

    // The 300 frames count from the showing. After 298 of them the tap uses frames 299 and 300:
    // its release comes too early to close, yet the control is enabled when the tap returns.
    ui.Frames(298);
    EXPECT_FALSE(presenter.IsPanelCloseEnabled());
    ui.Tap(Close);  // released after frame 299 of the wait: one frame too early
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(network->IsPanelShown());
    EXPECT_TRUE(presenter.IsPanelCloseEnabled()) << "enabled on frame 300, the tap's second frame";

    ui.Tap(Card);
    EXPECT_EQ(Take(), (Events{"clicked"}));
    ui.Tap(Close);
    EXPECT_EQ(Take(), (Events{"closed"}));
    EXPECT_FALSE(network->IsPanelShown());
    // No extra frame is needed here, because the tap runs one more after the release and the
    // hidden panel is freed at its end.
    EXPECT_EQ(stage.Root().FindInChildren("AdPanel", true), nullptr);
}

TEST_F(SimulatedAds, RewardedVideoWatchedToTheEndShowsTheRewardAndClosesFinished) {
    network->ShowRewardedVideo();
    ui.Frames(60);
    EXPECT_EQ(Take(), (Events{"loaded", "shown"}));
    EXPECT_TRUE(presenter.IsPanelCloseEnabled()) << "a video may be closed at once, earning nothing";
    // 179 frames are one short of the video's 180, so the reward must still be hidden. The next
    // frame finishes the video and shows it.
    ui.Frames(179);
    EXPECT_FALSE(ui.IsActive(Reward));
    ui.Frames(1);
    EXPECT_EQ(Take(), (Events{"finished 1"}));
    EXPECT_TRUE(ui.IsActive(Reward));
    ui.Tap(Close);
    EXPECT_EQ(Take(), (Events{"closed finished"}));
    EXPECT_FALSE(presenter.IsPanelShown());
}

TEST(PresenterWindows, TheCardAndItsControlsAreWholeInEveryWindow) {
    for (const glm::ivec2 size : {glm::ivec2(1080, 1920), glm::ivec2(720, 1280), glm::ivec2(540, 960), glm::ivec2(1920, 1080),
                                  glm::ivec2(2560, 1080)}) {
        SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
        for (const AdPanelKind kind : {AdPanelKind::RewardedVideo, AdPanelKind::Interstitial}) {
            Stage stage{size.x, size.y};
            UiDriver ui{stage};
            RecordingSink sink;
            DisplayAdPresenter presenter(stage.Root());
            ASSERT_TRUE(presenter.ShowPanel(kind, sink));
            ui.Frames(1);
            // The size is taken from the root object and not from the window, since the layout is
            // measured in the canvas's units.
            const glm::vec2 canvas = stage.Root().Rect().Size();
            const Rect screen{0, 0, canvas.x, canvas.y};
            for (const std::string& name : {Card, std::string("AdCard/Button - Play Now"), Close}) {
                const Rect rect = ui.Require(name).Rect().WorldRect();
                // The intersection equals the rectangle only when no part of it lies outside the
                // screen.
                EXPECT_EQ(Rect::Intersect(rect, screen), rect) << name << " is cut by the window's edge";
            }
            const Rect card = ui.Require(Card).Rect().WorldRect();
            // Scaled down no more than a phone's proportions need, never up.
            const float scale = std::min({1.0f, canvas.x / 1080, canvas.y / 1400});
            // A canvas of 1080 by 1920 gives scale 1 and a card 1280 high. One of 1920 by 1080 is
            // limited by its height: 1080 / 1400 is about 0.77, which makes the card about 987
            // high.
            EXPECT_NEAR(card.Height, 1280 * scale, 1);
            const Rect overlap = Rect::Intersect(card, ui.Require(Close).Rect().WorldRect());
            // Two rectangles are apart as soon as their intersection has no extent on one axis, so
            // either one being zero or negative is enough.
            EXPECT_TRUE(overlap.Width <= 0 || overlap.Height <= 0) << "the close control is clear of the card";
        }
    }
}

}  // namespace
