// Rectangle layout: anchors, pivots, offsets, nesting, rotation and the canvas scaler.

#include <gtest/gtest.h>

#include "engine/DisplayObject.h"
#include "engine/Stage.h"

using namespace engine;

namespace {

// Checks the arithmetic that turns anchors, pivot, position and size into world rectangles, and
// the canvas scale applied on top. A table of layouts is run through one parameterised test, each
// row giving the inputs and the rectangle they must produce. Further tests cover offsets, scaling
// and rotation, and conversion between output pixels and canvas units. Layout has its origin at
// the lower left with y upwards, while output pixels count y downwards from the top.
struct LayoutCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // world rectangle inside a 1000 x 2000 parent at the origin
};

class AnchorLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(AnchorLayout, GivesTheExpectedWorldRectangle) {
    const auto& c = GetParam();
    DisplayObject parent("Parent");
    // Zero anchors and a zero pivot put the parent's lower-left corner at the world origin, so the
    // child's expected rectangle can be read as plain coordinates inside the parent.
    parent.Rect().SetAnchors({0, 0}, {0, 0});
    parent.Rect().SetPivot({0, 0});
    parent.Rect().SetSizeDelta({1000, 2000});
    auto& child = parent.AddChild("Child");
    auto& rect = child.Rect();
    rect.SetAnchors(c.anchorMin, c.anchorMax);
    rect.SetPivot(c.pivot);
    rect.SetAnchoredPosition(c.anchoredPosition);
    rect.SetSizeDelta(c.sizeDelta);
    Rect r = rect.WorldRect();
    EXPECT_NEAR(r.X, c.expected.X, 1e-3);
    EXPECT_NEAR(r.Y, c.expected.Y, 1e-3);
    EXPECT_NEAR(r.Width, c.expected.Width, 1e-3);
    EXPECT_NEAR(r.Height, c.expected.Height, 1e-3);
}

// The size delta is added to the span between the anchors. For "stretchInset", 1000 - 40 gives 960
// and 2000 - 100 gives 1900, and the centred pivot splits the gap into margins of 20 and 50. For
// "stretchWidthTopBar" the pivot is the top edge, at 2000 - 10 = 1990, so a height of 200 puts the
// bottom at 1790. The names become test name suffixes and must stay unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorLayout,
    ::testing::Values(
        LayoutCase{"centre", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {0, 0}, {100, 50}, {450, 975, 100, 50}},
        LayoutCase{"centreMoved", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {10, -20}, {100, 50}, {460, 955, 100, 50}},
        LayoutCase{"lowerLeftPivot", {0, 0}, {0, 0}, {0, 0}, {5, 6}, {100, 50}, {5, 6, 100, 50}},
        LayoutCase{"topRightCorner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}, {900, 1950, 100, 50}},
        LayoutCase{"stretchAll", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {0, 0}, {0, 0, 1000, 2000}},
        LayoutCase{"stretchInset", {0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-40, -100}, {20, 50, 960, 1900}},
        LayoutCase{"stretchWidthTopBar", {0, 1}, {1, 1}, {.5f, 1}, {0, -10}, {0, 200}, {0, 1790, 1000, 200}},
        LayoutCase{"stretchHeightLeft", {0, 0}, {0, 1}, {0, .5f}, {30, 0}, {80, 0}, {30, 0, 80, 2000}},
        LayoutCase{"halfAnchors", {.25f, .25f}, {.75f, .75f}, {.5f, .5f}, {0, 0}, {0, 0}, {250, 500, 500, 1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RectTransform, OffsetsAndSizeDeltaAgree) {
    DisplayObject parent("P");
    parent.Rect().SetSizeDelta({400, 400});
    auto& rect = parent.AddChild("C").Rect();
    rect.SetAnchors({0, 0}, {1, 1});
    // Offsets are measured from the anchor corners, here the parent's own. The width is 400 - 10 -
    // 30 = 360 and the height 400 - 20 - 40 = 340, which makes the size delta (-40, -60).
    rect.SetOffsetMin({10, 20});
    rect.SetOffsetMax({-30, -40});
    EXPECT_EQ(rect.OffsetMin(), glm::vec2(10, 20));
    EXPECT_EQ(rect.OffsetMax(), glm::vec2(-30, -40));
    EXPECT_EQ(rect.Size(), glm::vec2(360, 340));
    // Upper-right minus lower-left offsets: the backdrop drift size of the play screen.
    EXPECT_EQ(rect.OffsetMax() - rect.OffsetMin(), rect.SizeDelta());
    // Axis 0 is the width. The anchors stay stretched across the 400-unit parent, so the call has
    // to find the delta that yields 100 and cannot store 100 itself.
    rect.SetSizeWithCurrentAnchors(0, 100);
    EXPECT_FLOAT_EQ(rect.Size().x, 100);
}

TEST(RectTransform, NestedScaleAndRotationMapPoints) {
    DisplayObject parent("P");
    parent.Rect().SetAnchors({0, 0}, {0, 0});
    parent.Rect().SetPivot({0, 0});
    parent.Rect().SetSizeDelta({1000, 1000});
    auto& child = parent.AddChild("C");
    child.Rect().SetSizeDelta({100, 100});  // centred at (500, 500)
    // Scaling works about the centred pivot: 100 units become 200 around 500, so the square spans
    // 400 to 600. The point (590, 590) is inside only because of the scale; unscaled, the square
    // ends at 550.
    child.Rect().SetLocalScale({2, 2, 1});
    Rect r = child.Rect().WorldRect();
    EXPECT_NEAR(r.X, 400, 1e-3);
    EXPECT_NEAR(r.Width, 200, 1e-3);
    EXPECT_TRUE(child.Rect().ContainsWorldPoint({590, 590}));
    child.Rect().SetLocalScale({1, 1, 1});
    child.Rect().SetLocalEulerAngles({0, 0, 45});
    // Turned by 45 degrees, the square's corner points straight up, 50 times the root of 2 or
    // about 70.7 above the centre, so 569 is just inside. The point (549, 549) lies about 69.3
    // from the centre towards a side that is only 50 away, so it is outside although the unrotated
    // square contains it.
    EXPECT_TRUE(child.Rect().ContainsWorldPoint({500, 569}));
    EXPECT_FALSE(child.Rect().ContainsWorldPoint({549, 549})) << "the rotated square's corner was cut off";
    // A round trip while the rotation is still set, so the inverse must undo the rotation as well
    // as the shift.
    glm::vec2 local = child.Rect().WorldToLocal(child.Rect().LocalToWorld({10, -20}));
    EXPECT_NEAR(local.x, 10, 1e-3);
    EXPECT_NEAR(local.y, -20, 1e-3);
    child.Rect().SetWorldPosition({100, 200});
    EXPECT_NEAR(child.Rect().WorldPosition().x, 100, 1e-3);
    EXPECT_NEAR(child.Rect().WorldPosition().y, 200, 1e-3);
}

struct ScaleCase {
    int width, height;
    float match, scale;
};

// Scales against a reference of 1080 x 1920. Match 0 follows the width ratio, so 720 gives 720 /
// 1080; match 1 follows the height ratio. In between, the ratios are blended by powers and not
// linearly: for 1080 x 960 they are 1 and 0.5, and half of each gives the root of 0.5, about
// 0.7071, where a plain average would give 0.75.
TEST(Canvas, ScalesFromTheReferenceResolution) {
    for (auto c : {ScaleCase{1080, 1920, 0.5f, 1}, ScaleCase{540, 960, 0.5f, 0.5f}, ScaleCase{720, 1920, 0, 720.f / 1080},
                   ScaleCase{720, 1920, 1, 1}, ScaleCase{1080, 960, 0.5f, 0.70710677f}}) {
        Stage stage(c.width, c.height);
        stage.GetCanvas().MatchWidthOrHeight = c.match;
        // The match is set after the stage was built, so the output size is given again before the
        // scale is read.
        stage.SetOutputSize(c.width, c.height);
        EXPECT_NEAR(stage.Scale(), c.scale, 1e-4) << c.width << "x" << c.height << " match " << c.match;
        EXPECT_NEAR(stage.GetCanvas().Size().x * stage.Scale(), c.width, 1e-2);
    }
}

// This output is half the reference size, so one pixel is two canvas units. The pixel (270, 0) is
// at the top: x becomes 540, and y is flipped to 960 before doubling to 1920.
TEST(Canvas, ConvertsBetweenOutputPixelsAndCanvasUnits) {
    Stage stage(540, 960);
    EXPECT_EQ(stage.ScreenToCanvas({0, 960}), glm::vec2(0, 0)) << "lower-left pixel is the canvas origin";
    EXPECT_EQ(stage.ScreenToCanvas({270, 0}), glm::vec2(540, 1920));
    EXPECT_EQ(stage.CanvasToScreen({1080, 0}), glm::vec2(540, 960));
    auto& full = stage.Root().AddChild("Full");
    full.Rect().SetAnchors({0, 0}, {1, 1});
    full.Rect().SetSizeDelta({0, 0});
    EXPECT_EQ(full.Rect().WorldRect(), (Rect{0, 0, 1080, 1920}));
}

}  // namespace
