// Pointer routing: top-most target, taps versus drags, disabled buttons, blocked input, canvas
// groups, touches and keys.

#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/InputField.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/AspectRatioFitter.h"
#include "engine/ScaleFitter.h"
#include "engine/AudioSource.h"
#include "engine/ScrollView.h"
#include "engine/Stage.h"

#include <set>

using namespace engine;

namespace {

// Feeds pointer events straight to a stage, without a frame loop. Buttons from MakeButton add to
// one shared click counter, so a test with two of them needs a counter of its own to tell them
// apart.
struct Routing : ::testing::Test {
    Stage stage{1080, 1920};  // one pixel per canvas unit
    int clicks = 0;

    // A full-width button of height 200 centred at canvas y = `y`.
    Button& MakeButton(DisplayObject& parent, const std::string& name, float y = 960) {
        auto& o = parent.AddChild(name);
        o.Rect().SetAnchors({0, 0}, {0, 0});
        o.Rect().SetPivot({0, 0});
        // The pivot is the bottom edge, so the default y of 960 spans 860 to 1060. Canvas y grows
        // upwards while pointer y grows downwards, but 960 is the middle of 1920 and means the
        // same place in both.
        o.Rect().SetAnchoredPosition({0, y - 100});
        o.Rect().SetSizeDelta({1080, 200});
        o.AddComponent<Image>();
        auto& button = o.AddComponent<Button>();
        button.OnClick.AddListener([this](const HandlerCall&) { ++clicks; });
        return button;
    }
    // Id 0 is the mouse; other ids are touches.
    void Down(float x, float y, int id = 0) { stage.Handle(platform::PointerDown{id, x, y}); }
    void Move(float x, float y, int id = 0) { stage.Handle(platform::PointerMove{id, x, y}); }
    void Up(float x, float y, int id = 0) { stage.Handle(platform::PointerUp{id, x, y}); }
    void Tap(float x = 540, float y = 960) {
        Down(x, y);
        Up(x, y);
    }
};

TEST_F(Routing, TapClicksAndPressTints) {
    auto& button = MakeButton(stage.Root(), "B");
    Down(540, 960);
    EXPECT_TRUE(button.IsPressed());
    // The press colour goes into StateTint, a field apart from the image's own Tint.
    EXPECT_EQ(button.Owner().GetComponent<Image>()->StateTint, button.PressedColor);
    Up(540, 960);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button.IsPressed());
    Tap(540, 100);
    EXPECT_EQ(clicks, 1) << "a tap outside the button";
}

TEST_F(Routing, LaterSiblingIsOnTopAndCoversTheOneBelow) {
    MakeButton(stage.Root(), "Below");
    auto& cover = stage.Root().AddChild("Cover");
    cover.Rect().SetAnchors({0, 0}, {1, 1});
    cover.Rect().SetSizeDelta({0, 0});
    auto& image = cover.AddComponent<Image>();
    Tap();
    EXPECT_EQ(clicks, 0) << "the covering image takes the tap";
    // The image is still drawn over the button; it just no longer takes part in the search for a
    // target.
    image.RaycastTarget = false;
    Tap();
    EXPECT_EQ(clicks, 1) << "a graphic that is not a raycast target lets it through";
    // The first sibling is drawn first and so lies below the button, which now gets the tap
    // although the image is a raycast target again.
    cover.SetAsFirstSibling();
    image.RaycastTarget = true;
    Tap();
    EXPECT_EQ(clicks, 2) << "drawn below now";
}

TEST_F(Routing, ADragIsNotATap) {
    MakeButton(stage.Root(), "B");
    Down(540, 960);
    Move(540, 975);  // beyond the 10-pixel threshold, still over the button
    Up(540, 975);
    EXPECT_EQ(clicks, 0);
    Down(540, 960);
    // The distance is the root of 25 + 4, about 5.4 pixels, so the press still counts as a tap.
    Move(545, 962);  // within the threshold
    Up(545, 962);
    EXPECT_EQ(clicks, 1);
    Down(540, 960);
    // No move is sent in between, so the release position alone has to rule out the click.
    Up(540, 100);  // released elsewhere
    EXPECT_EQ(clicks, 1);
}

TEST_F(Routing, DisabledButtonsAndNonInteractableGroupsSwallowTheTap) {
    auto& button = MakeButton(stage.Root(), "B");
    // The disabled button still takes the pointer but does not click, and it shows its disabled
    // colour.
    button.SetInteractable(false);
    Tap();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button.Owner().GetComponent<Image>()->StateTint, button.DisabledColor);
    button.SetInteractable(true);
    // The group sits on the root, two levels of ownership away from the button component, and
    // still governs it.
    auto& group = stage.Root().AddComponent<CanvasGroup>();
    group.Interactable = false;
    Tap();
    EXPECT_EQ(clicks, 0);
    group.Interactable = true;
    Tap();
    EXPECT_EQ(clicks, 1);
}

TEST_F(Routing, GroupsThatDoNotBlockRaycastsLetTapsThrough) {
    MakeButton(stage.Root(), "Below");
    auto& overlay = stage.Root().AddChild("Overlay");
    auto& top = MakeButton(overlay, "Top");
    int topClicks = 0;
    // MakeButton already counts clicks on both buttons in the shared counter, which would read 1
    // whichever was hit. This second listener tells that it was not the top one.
    top.OnClick.AddListener([&](const HandlerCall&) { ++topClicks; });
    auto& group = overlay.AddComponent<CanvasGroup>();
    group.BlocksRaycasts = false;
    Tap();
    EXPECT_EQ(topClicks, 0);
    EXPECT_EQ(clicks, 1) << "the tap reaches the button below";
}

TEST_F(Routing, BlockedInputSwallowsPointersButReleasesAPress) {
    auto& button = MakeButton(stage.Root(), "B");
    stage.Input().BlockInput();
    // Blocks are counted: two blocks and one unblock leave the input blocked, and it takes the
    // second unblock below to free it.
    stage.Input().BlockInput();
    stage.Input().UnblockInput();
    EXPECT_TRUE(stage.Input().IsBlocked());
    Tap();
    EXPECT_EQ(clicks, 0);
    stage.Input().UnblockInput();
    Down(540, 960);
    // The block starts between the press and the release, so the button is already held down when
    // input stops.
    stage.Input().BlockInput();
    Up(540, 960);
    EXPECT_EQ(clicks, 0) << "a release while blocked is not a tap";
    EXPECT_FALSE(button.IsPressed()) << "but the button is let go";
}

TEST_F(Routing, InactiveObjectsAreNotHit) {
    auto& button = MakeButton(stage.Root(), "B");
    button.Owner().SetActive(false);
    Tap();
    EXPECT_EQ(clicks, 0);
    // The raycast itself finds nothing, so the tap was not merely swallowed by a hidden target.
    EXPECT_EQ(stage.Input().Raycast({540, 960}), nullptr);
}

TEST_F(Routing, TouchesAreCountedForAPinch) {
    Down(100, 100, 1);
    Down(300, 300, 2);
    EXPECT_EQ(stage.Input().TouchCount(), 2);
    // Begins a new frame, so that the touch's delta covers the movement from here on: 120 - 100 =
    // 20 in x.
    stage.BeginFrame();
    Move(120, 100, 1);
    // The argument is a position in the list of touches, not an id: index 0 holds the touch with
    // id 1.
    auto touch = stage.Input().GetTouch(0);
    EXPECT_EQ(touch.Id, 1);
    EXPECT_EQ(touch.Position, glm::vec2(120, 100));
    EXPECT_EQ(touch.DeltaPosition, glm::vec2(20, 0));
    Up(300, 300, 2);
    EXPECT_EQ(stage.Input().TouchCount(), 1);
    Down(5, 5, 0);
    EXPECT_EQ(stage.Input().TouchCount(), 1) << "the mouse is not a touch";
    // One touch is left, so index 3 is out of range and throws.
    EXPECT_THROW(stage.Input().GetTouch(3), base::ArgumentException);
}

TEST_F(Routing, EscapeIsTheBackKeyAndLeftControlIsTracked) {
    int backs = 0;
    stage.Input().SetBackHandler([&] { ++backs; });
    stage.Handle(platform::KeyEvent{platform::Key::Escape, 0, true, false});
    // The last two flags are pressed and repeated; a repeated Escape must not call the handler
    // again.
    stage.Handle(platform::KeyEvent{platform::Key::Escape, 0, true, true});
    EXPECT_EQ(backs, 1) << "auto-repeat does not go back twice";
    EXPECT_TRUE(stage.Input().WasBackPressed());
    stage.Handle(platform::KeyEvent{platform::Key::LeftControl, 0, true, false});
    EXPECT_TRUE(stage.Input().IsLeftControlHeld());
    stage.Handle(platform::KeyEvent{platform::Key::LeftControl, 0, false, false});
    EXPECT_FALSE(stage.Input().IsLeftControlHeld());
}

// Keys no text field takes are held from their press to their release; a field taking the focus
// keeps the keys it gets, and keys held when it took the focus count as released.
TEST_F(Routing, KeysOutsideAFocusedFieldAreHeldUntilReleased) {
    const auto key = [&](platform::Key code, bool down) { stage.Handle(platform::KeyEvent{code, 0, down, false}); };
    auto& input = stage.Input();
    key(platform::Key::Right, true);
    key(platform::Key::Right, true);  // auto-repeat
    key(platform::Key::Up, true);
    EXPECT_TRUE(input.IsKeyHeld(platform::Key::Right));
    EXPECT_TRUE(input.IsKeyHeld(platform::Key::Up));
    key(platform::Key::Right, false);
    EXPECT_FALSE(input.IsKeyHeld(platform::Key::Right)) << "one release ends a repeated press";
    EXPECT_FALSE(input.IsKeyHeld(platform::Key::Other)) << "unnamed keys are never reported";

    auto& field = stage.Root().AddChild("Field").AddComponent<InputField>();
    input.SetFocus(&field);
    // Up was pressed before the field took the focus and was never released, yet it no longer
    // counts as held.
    EXPECT_FALSE(input.IsKeyHeld(platform::Key::Up));
    key(platform::Key::Left, true);
    EXPECT_FALSE(input.IsKeyHeld(platform::Key::Left)) << "the field's own key";
    input.ClearFocus();
    // With the focus cleared, the same key is tracked again from its next press.
    key(platform::Key::Left, true);
    EXPECT_TRUE(input.IsKeyHeld(platform::Key::Left));
}

TEST_F(Routing, DestroyedTargetBetweenPressAndReleaseIsSafe) {
    auto& button = MakeButton(stage.Root(), "B");
    Down(540, 960);
    button.Owner().Destroy();
    // Destroyed objects go at the end of the frame, so by the time of the release the pressed
    // target no longer exists and the input code must cope without it.
    stage.EndFrame();
    Up(540, 960);
    EXPECT_EQ(clicks, 0);
}

}  // namespace

namespace {

TEST_F(Routing, WheelScrollsTheViewUnderTheMouse) {
    auto& view = stage.Root().AddChild("View");
    view.Rect().SetSizeDelta({1080, 400});
    view.AddComponent<Image>();
    auto& content = view.AddChild("Content");
    // Anchored and pivoted at the top, the content starts at offset 0. It is 2000 high in a view
    // of 400, so it can move between 0 and 1600.
    content.Rect().SetAnchors({0, 1}, {1, 1});
    content.Rect().SetPivot({0.5f, 1});
    content.Rect().SetSizeDelta({0, 2000});
    auto& scroll = view.AddComponent<ScrollView>();
    scroll.Content = &content;
    scroll.MovementType = ScrollView::Movement::Clamped;
    // A wheel event carries no position, so the view to scroll is found from where the mouse last
    // moved.
    stage.Handle(platform::PointerMove{0, 540, 960});
    stage.Handle(platform::Wheel{-2});
    EXPECT_FLOAT_EQ(content.Rect().AnchoredPosition().y, 120) << "two notches towards the user scroll down";
    // Two notches moved the content by 120, or 60 each, so ten the other way would lead to 120 -
    // 600 = -480; the clamped movement stops at 0.
    stage.Handle(platform::Wheel{10});
    EXPECT_FLOAT_EQ(content.Rect().AnchoredPosition().y, 0) << "clamped at the start";
}

TEST(AspectRatioFitter, ModesSizeTheRectangle) {
    struct Case {
        AspectRatioFitter::Mode mode;
        glm::vec2 expected;
    };
    // The ratio is 2 and the child starts as 200 by 50. Keeping the width gives 200 / 2 = 100
    // high, and keeping the height gives 50 * 2 = 100 wide. In the 1000 by 1000 parent, fitting
    // inside gives 1000 by 500 and covering it gives 2000 by 1000.
    for (auto c : {Case{AspectRatioFitter::Mode::WidthControlsHeight, {200, 100}},
                   Case{AspectRatioFitter::Mode::HeightControlsWidth, {100, 50}},
                   Case{AspectRatioFitter::Mode::FitInParent, {1000, 500}},
                   Case{AspectRatioFitter::Mode::EnvelopeParent, {2000, 1000}}}) {
        // A fresh parent and child for each mode, since the fitter changes the child's size.
        DisplayObject parent("P");
        parent.Rect().SetSizeDelta({1000, 1000});
        auto& child = parent.AddChild("C");
        child.Rect().SetSizeDelta({200, 50});
        auto& fitter = child.AddComponent<AspectRatioFitter>();
        fitter.AspectMode = c.mode;
        fitter.SetAspectRatio(2);
        EXPECT_EQ(child.Rect().Size(), c.expected) << static_cast<int>(c.mode);
    }
}

TEST(ScaleFitter, KeepsThePortraitLayoutWholeInAnyParent) {
    struct Case {
        glm::vec2 parent;
        float scale;
        glm::vec2 size;  // in the layout's own units
    };
    // The expected scale is the smallest of 1, width / 1080 and height / 1600, and the height is
    // the parent's divided by that scale. For 1920 by 1080 that is 1080 / 1600 = 0.675 and a
    // height of 1600; for 900 by 1920 it is 900 / 1080 = 0.833 and 2304.
    for (auto c : {Case{{1080, 1920}, 1, {1080, 1920}},       // the reference phone
                   Case{{1080, 1700}, 1, {1080, 1700}},       // a safe area taller than the minimum
                   Case{{1400, 1920}, 1, {1080, 1920}},       // a wide tablet: never wider, never larger
                   Case{{1920, 1080}, 0.675f, {1080, 1600}},  // a landscape window: height-bound
                   Case{{900, 1920}, 0.8333333f, {1080, 2304}}}) {
        DisplayObject parent("P");
        parent.Rect().SetSizeDelta(c.parent);
        auto& column = parent.AddChild("Column");
        auto& fitter = column.AddComponent<ScaleFitter>();
        fitter.Apply();
        EXPECT_NEAR(column.Rect().LocalScale().x, c.scale, 1e-4) << c.parent.x << "x" << c.parent.y;
        EXPECT_NEAR(column.Rect().Size().x, c.size.x, 0.1) << c.parent.x << "x" << c.parent.y;
        EXPECT_NEAR(column.Rect().Size().y, c.size.y, 0.1) << c.parent.x << "x" << c.parent.y;
        // The world rectangle includes the scale, so it can be compared with the parent's own
        // measures.
        const Rect world = column.Rect().WorldRect();
        EXPECT_NEAR(world.X + world.Width / 2, parent.Rect().WorldRect().X + c.parent.x / 2, 0.1) << "centred";
        EXPECT_LE(world.Height, c.parent.y + 0.1) << "never taller than the parent";
    }
}

TEST_F(Routing, TapsReachButtonsInsideAScaledLayout) {
    // A landscape output: the column is scaled to 0.675 and centred.
    Stage wide{1920, 1080};
    auto& column = wide.Root().AddChild("Column");
    // Applied by hand, because no frame has run that could do it before the taps.
    column.AddComponent<ScaleFitter>().Apply();
    auto& o = column.AddChild("Button");
    o.Rect().SetAnchors({0, 1}, {0, 1});
    o.Rect().SetPivot({0, 1});
    o.Rect().SetSizeDelta({200, 200});  // the column's top-left corner, in layout units
    o.AddComponent<Image>();
    o.AddComponent<Button>().OnClick.AddListener([this](const HandlerCall&) { ++clicks; });
    // The scaled column is 1080 * 0.675 = 729 wide, which leaves 595.5 on its left.
    const float left = (1920 - 1080 * 0.675f) / 2;
    auto tap = [&](float x, float y) {
        wide.BeginFrame();
        wide.Handle(platform::PointerDown{0, x, y});
        wide.Handle(platform::PointerUp{0, x, y});
        wide.EndFrame();
    };
    // The button covers 200 layout units, or 135 pixels on screen. 150 units are 101.25 pixels and
    // hit it, while the 250 units of the second tap are 168.75 and miss. Without the scale in the
    // hit test, both taps would fall within 200 pixels and click.
    tap(left + 150 * 0.675f, 150 * 0.675f);
    EXPECT_EQ(clicks, 1) << "inside the scaled button";
    tap(left + 250 * 0.675f, 150 * 0.675f);
    EXPECT_EQ(clicks, 1) << "beyond its scaled edge";
}

class RecordingSink : public AudioSink {
public:
    int Play(const std::string& clip, float volume, bool) override {
        // Notes the clip with its volume in whole percent, so 0.5 becomes "@50"; the cast cuts off
        // fractions.
        Played.push_back(clip + "@" + std::to_string(static_cast<int>(volume * 100)));
        // A sound counts as playing from here until Stop is called with its handle; it never ends
        // by itself. Handles start at 1 and are not reused.
        playing.insert(next);
        return next++;
    }
    void Stop(int handle) override { playing.erase(handle); }
    bool IsPlaying(int handle) const override { return playing.count(handle) > 0; }
    void SetVolume(int, float) override {}
    std::vector<std::string> Played;

private:
    std::set<int> playing;
    int next = 1;
};

TEST(AudioSource, PlaysThroughTheSinkAndStopsWhenDisabled) {
    RecordingSink sink;
    // The sink is set for the whole process, so it has to be in place before the source plays.
    AudioSink::SetCurrent(&sink);
    {
        // The inner block ends the stage and its audio source while the sink is still there.
        Stage stage;
        auto& o = stage.Root().AddChild("Sound");
        auto& source = o.AddComponent<AudioSource>();
        source.Clip = "Switch1";
        source.Volume = 0.5f;
        source.PlayOnAwake = true;
        // The clip and volume were set after the component was added, and the recorded entry has
        // both, so the sound starts with this frame and not in AddComponent.
        stage.RunFrame(1.0 / 60);
        EXPECT_EQ(sink.Played, (std::vector<std::string>{"Switch1@50"}));
        EXPECT_TRUE(source.IsPlaying());
        o.SetActive(false);
        EXPECT_FALSE(source.IsPlaying());
    }
    // The sink is a local of this test; without this, later code would find a pointer to a
    // destroyed object.
    AudioSink::SetCurrent(nullptr);
}

}  // namespace
