// Drawing: quads batched per texture run in tree order, clipping under masks, faded groups,
// 9-slicing, atlases and text quads with outlines.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "FakeRenderer.h"
#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectMask.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/TextLayout.h"
#include "engine/UiRenderer.h"

using namespace engine;

namespace {

// Draws small stages through a renderer that records its calls, with picture and glyph sources
// whose sizes are known, so quads, vertices and colours can be worked out by hand. Tests either
// let the UI renderer draw, which sends its batches on to the fake renderer, or build a draw list
// and inspect it directly. Neighbouring quads share a command as long as texture and clip stay the
// same. Further tests cover text layout by itself, reuse of a cleared list, and when a drawn text
// is laid out again.
platform::PixelBuffer Solid(int w, int h) {
    return {w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4, 255)};
}

class Pictures : public PictureSource {
public:
    // Counts each request, failed ones too, so a test can tell a cached picture from one loaded
    // again. Huge is wider than the shared atlas page, and Missing has no picture at all.
    std::optional<platform::PixelBuffer> Load(std::string_view name) override {
        ++Loads;
        if (name == "Missing") return std::nullopt;
        if (name == "Huge") return Solid(3000, 10);
        return Solid(64, 32);
    }
    int Loads = 0;
};

// Monospaced glyphs: every glyph 10 wide (spaces have no pixels), lines 20 high.
class Glyphs : public GlyphSource {
public:
    std::optional<GlyphImage> Render(char32_t cp, int size, bool) override {
        // Noted before the missing glyph is turned away, so the list holds the sizes asked for,
        // not just those rendered.
        Sizes.push_back(size);
        if (cp == U'§') return std::nullopt;
        GlyphImage g;
        // A space keeps its advance of 10 but has no pixels, so it moves the text on without
        // giving a quad.
        if (cp != U' ') g.Pixels = Solid(8, size / 2);
        g.BearingY = static_cast<float>(size) / 2;
        g.Advance = 10;
        return g;
    }
    FontMetrics Metrics(int, bool) override { return {15, 5, 20}; }
    std::vector<int> Sizes;
};

// The UI renderer holds on to the three sources above it, so it is declared last and destroyed
// first.
struct Drawing : ::testing::Test {
    FakeRenderer renderer;
    Pictures pictures;
    Glyphs glyphs;
    Stage stage{1080, 1920};
    UiRenderer ui{renderer, pictures, &glyphs};

    // With anchors and pivot at zero, the rectangle is measured directly from the parent's corner,
    // and its size does not depend on the parent's.
    DisplayObject& Box(DisplayObject& parent, const std::string& name, const std::string& sprite, Rect r = {0, 0, 100, 100}) {
        auto& o = parent.AddChild(name);
        o.Rect().SetAnchors({0, 0}, {0, 0});
        o.Rect().SetPivot({0, 0});
        o.Rect().SetAnchoredPosition({r.X, r.Y});
        o.Rect().SetSizeDelta({r.Width, r.Height});
        o.AddComponent<Image>().Sprite = sprite;
        return o;
    }
};

TEST_F(Drawing, OneCallPerTextureRunInTreeOrder) {
    Box(stage.Root(), "A", "One");
    Box(stage.Root(), "B", "Two");   // same atlas page as One
    Box(stage.Root(), "C", "");      // plain colour: no texture
    Box(stage.Root(), "D", "Three");
    ui.Draw(stage);
    // A and B merge, C has no texture and breaks the run, and D starts a third call although it
    // uses the same page as A. Merging D with the first call would draw it beneath C.
    ASSERT_EQ(renderer.Calls.size(), 3u);
    EXPECT_EQ(renderer.Calls[0].Vertices, 8u) << "two sprites of one atlas page share a call";
    EXPECT_EQ(renderer.Calls[0].Indices, 12u);
    EXPECT_EQ(renderer.Calls[1].Texture, nullptr);
    EXPECT_EQ(renderer.Calls[2].Texture, renderer.Calls[0].Texture);
    EXPECT_EQ(renderer.TexturesCreated, 1);

    renderer.Calls.clear();
    ui.Draw(stage);
    // One, Two and Three make 3 loads over both frames; the empty sprite name asks for nothing.
    EXPECT_EQ(pictures.Loads, 3) << "pictures are loaded once";
}

TEST_F(Drawing, MaskedChildrenAreClippedAndHiddenOrFadedOnesSkipped) {
    auto& view = Box(stage.Root(), "View", "");
    view.AddComponent<RectMask>();
    Box(view, "Row", "One", {0, 0, 50, 50});
    auto& faded = Box(stage.Root(), "Faded", "Two");
    faded.AddComponent<CanvasGroup>().Alpha = 0;
    auto& hidden = Box(stage.Root(), "Hidden", "Two");
    hidden.SetActive(false);
    Box(stage.Root(), "Missing", "Missing");
    DrawList list;
    ui.Build(stage, list);
    ASSERT_EQ(list.Commands().size(), 2u);
    // The mask clips what lies below its object, not the object's own picture, so View has no
    // clip.
    EXPECT_FALSE(list.Commands()[0].Clip);
    ASSERT_TRUE(list.Commands()[1].Clip);
    // The clip is as wide as View, 100, not as wide as Row, 50.
    EXPECT_EQ(list.Commands()[1].Clip->W, 100);
    EXPECT_EQ(list.QuadCount(), 2u) << "zero alpha, inactive and missing pictures draw nothing";
}

TEST_F(Drawing, GroupAlphaMultipliesDown) {
    auto& outer = Box(stage.Root(), "Outer", "");
    outer.AddComponent<CanvasGroup>().Alpha = 0.5f;
    auto& inner = Box(outer, "Inner", "");
    inner.AddComponent<CanvasGroup>().Alpha = 0.5f;
    DrawList list;
    ui.Build(stage, list);
    ASSERT_EQ(list.Commands().size(), 1u);
    // Half of 255 rounds to 128. The inner group multiplies again, 0.25 * 255 = 63.75, which
    // rounds to 64. Vertex 4 is the first corner of the second quad in the same command.
    EXPECT_EQ(list.Commands()[0].Vertices[0].Color.A, 128);
    EXPECT_EQ(list.Commands()[0].Vertices[4].Color.A, 64);
}

TEST_F(Drawing, SlicedImagesKeepTheirBorders) {
    auto& o = Box(stage.Root(), "Panel", "One", {0, 0, 300, 200});
    auto* image = o.GetComponent<Image>();
    image->Type = Image::DrawType::Sliced;
    image->Border = {10, 10, 10, 10};
    DrawList list;
    ui.Build(stage, list);
    // Three columns by three rows: four corners, four edges and the middle.
    EXPECT_EQ(list.QuadCount(), 9u);
    auto& v = list.Commands()[0].Vertices;
    // The first two vertices are the two ends of a quad's left side; the third lies across from
    // them, so its distance is the width of the corner piece.
    EXPECT_FLOAT_EQ(v[1].X - v[0].X, 0);
    EXPECT_FLOAT_EQ(v[2].X - v[1].X, 10) << "the corner keeps its 10 units";
}

TEST_F(Drawing, OversizedPicturesGetTheirOwnPage) {
    Box(stage.Root(), "Wide", "Huge");
    Box(stage.Root(), "Small", "One");
    ui.Draw(stage);
    EXPECT_EQ(ui.Sprites().PageCount(), 2u);
}

TEST_F(Drawing, TextQuadsWithOutlineCopies) {
    auto& o = stage.Root().AddChild("Label");
    o.Rect().SetSizeDelta({1000, 100});
    auto& text = o.AddComponent<Text>();
    text.String = "ab <u>c</u>";
    text.FontSize = 20;
    DrawList list;
    ui.Build(stage, list);
    // The space gives no quad, which leaves a, b and c plus the line under c.
    EXPECT_EQ(list.QuadCount(), 4u) << "three glyphs and an underline";
    o.AddComponent<Outline>();
    list.Clear();
    ui.Build(stage, list);
    // 4 * 3 outline copies, 3 glyphs and 1 underline make 16; the underline gets no outline
    // copies.
    EXPECT_EQ(list.QuadCount(), 16u) << "four outline copies of three glyphs, the glyphs, the underline";
}

TEST_F(Drawing, LaterOutlinesGoUnderEarlierOnesAndEightWayAddsTheSides) {
    auto& o = stage.Root().AddChild("Label");
    o.Rect().SetSizeDelta({1000, 100});
    auto& text = o.AddComponent<Text>();
    text.String = "a";
    text.FontSize = 20;
    text.Tint = Color::FromBytes(255, 255, 255);
    auto& bright = o.AddComponent<Outline>();
    bright.EffectColor = Color::FromBytes(200, 150, 0);
    auto& dark = o.AddComponent<Outline>();
    dark.EffectColor = Color::FromBytes(10, 10, 20);
    // The eight-way kind makes eight copies of each glyph in place of four.
    dark.EightWay = true;
    DrawList list;
    ui.Build(stage, list);
    // Takes the colour of each quad's first vertex, in drawing order, so a later entry lies on top
    // of an earlier one.
    std::vector<platform::Rgba8> colours;
    for (const auto& command : list.Commands())
        for (std::size_t v = 0; v < command.Vertices.size(); v += 4) colours.push_back(command.Vertices[v].Color);
    ASSERT_EQ(colours.size(), 13u) << "eight dark copies, four bright ones, the glyph";
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(colours[i].R, 10) << "the last outline is drawn first: " << i;
    for (std::size_t i = 8; i < 12; ++i) EXPECT_EQ(colours[i].R, 200) << i;
    EXPECT_EQ(colours[12].R, 255) << "the glyph on top";
    // A faded outline draws nothing; the other stays.
    bright.EffectColor.A = 0;
    list.Clear();
    ui.Build(stage, list);
    // The eight dark copies and the glyph remain; the four bright ones are left out altogether,
    // not drawn transparent.
    EXPECT_EQ(list.QuadCount(), 9u);
}

TEST_F(Drawing, LayoutWrapsAlignsAndFits) {
    GlyphAtlas atlas(renderer, glyphs);
    TextLayoutRequest request;
    request.Runs = {{"aaa bbb ccc", {}}};
    request.FontSize = 20;
    // At 10 units a glyph the full text needs 110 units, so it cannot fit one line of 75.
    request.Area = {0, 0, 75, 100};
    request.Alignment = TextAlignment::UpperLeft;
    auto layout = LayoutText(request, atlas);
    EXPECT_EQ(layout.LineCount, 2) << "\"aaa bbb\" is 70 units and fits in 75; \"ccc\" goes below";
    EXPECT_FLOAT_EQ(layout.Glyphs.front().Min.x, 0);
    request.Alignment = TextAlignment::UpperRight;
    layout = LayoutText(request, atlas);
    EXPECT_FLOAT_EQ(layout.Glyphs.front().Min.x, 5) << "right-aligned: 75 - 70, the space at the break not counted";
    // A single line of 110 by 20 units in an area of 75 by 10: too big both ways, at each size
    // best fit may try.
    request.Wrap = false;
    request.Area.Height = 10;
    request.BestFit = true;
    request.BestFitMinSize = 12;
    layout = LayoutText(request, atlas);
    EXPECT_EQ(layout.FontSize, 12) << "nothing fits; best fit stops at its minimum";
    request.Runs = {{"x§", {}}};
    // The glyph source has nothing for the second character, yet it still takes up a glyph in the
    // result.
    layout = LayoutText(request, atlas);
    EXPECT_EQ(layout.Glyphs.size(), 2u) << "a missing glyph shows as '?'";
}

}  // namespace

namespace {

TEST(DrawingScaled, GlyphsAreRasterisedForOutputPixels) {
    FakeRenderer renderer;
    Pictures pictures;
    Glyphs glyphs;
    Stage stage(540, 960);  // half the reference size: 0.5 pixels per unit
    UiRenderer ui(renderer, pictures, &glyphs);
    auto& o = stage.Root().AddChild("Label");
    o.Rect().SetSizeDelta({1000, 200});
    auto& text = o.AddComponent<Text>();
    text.String = "A";
    text.FontSize = 40;
    DrawList list;
    ui.Build(stage, list);
    // Font size 40 at 0.5 pixels per unit is asked for as 20, so the bitmap matches the screen and
    // need not be scaled down.
    ASSERT_EQ(glyphs.Sizes, (std::vector<int>{20}));
    ASSERT_EQ(list.QuadCount(), 1u);
    auto& v = list.Commands()[0].Vertices;
    // The source makes bitmaps half as high as the size asked for: 20 / 2 = 10.
    EXPECT_FLOAT_EQ(v[0].Y - v[1].Y, 10) << "a 10-pixel glyph bitmap covers 10 output pixels";
}

TEST(DrawListReuse, ClearedListBatchesAfreshWithTheSameResults) {
    FakeTexture a{8, 8, false}, b{8, 8, false};
    const std::array<glm::vec2, 4> corners{glm::vec2{0, 10}, glm::vec2{0, 0}, glm::vec2{10, 0}, glm::vec2{10, 10}};
    const platform::PixelRect clip{1, 2, 3, 4};
    DrawList list;
    // The frames need three, one and three calls. The third one has to grow again from what the
    // shorter frame left behind, where old vertices, clips or indices would show.
    for (int frame = 0; frame < 3; ++frame) {
        list.Clear();
        EXPECT_TRUE(list.Commands().empty());
        EXPECT_EQ(list.QuadCount(), 0u);
        // The frames differ in how many calls they need, so spare calls get reused in other roles.
        const int runs = frame == 1 ? 1 : 3;
        for (int run = 0; run < runs; ++run) {
            // Only the third run has a clip, so a reused command that kept its old clip would be
            // caught by the check below.
            const bool clipped = run == 2;
            // The same texture and clip twice in a row, so each pair must end up in one command;
            // the next run changes the texture and starts another.
            list.AddQuad(run % 2 ? &b : &a, clipped ? std::optional(clip) : std::nullopt, corners, {0, 0, 1, 1}, {});
            list.AddQuad(run % 2 ? &b : &a, clipped ? std::optional(clip) : std::nullopt, corners, {0, 0, 1, 1}, {});
        }
        ASSERT_EQ(list.Commands().size(), static_cast<std::size_t>(runs)) << "frame " << frame;
        for (int run = 0; run < runs; ++run) {
            const DrawCommand& c = list.Commands()[static_cast<std::size_t>(run)];
            EXPECT_EQ(c.Texture, run % 2 ? &b : &a);
            EXPECT_EQ(c.Clip.has_value(), run == 2);
            EXPECT_EQ(c.QuadCount(), 2u);
            // Each quad is two triangles, six indices.
            ASSERT_EQ(c.Indices.size(), 12u);
            EXPECT_EQ(c.Indices[6], 4);  // the second quad indexes its own corners
        }
    }
}

}  // namespace

TEST_F(Drawing, ATextIsLaidOutAgainOnlyWhenWhatShapesItChanges) {
    struct Case {
        const char* name;
        std::function<void(DisplayObject&, Text&)> change;
        bool laidOutAgain;
    };
    // Moving the label must not lay it out again, since a finished layout can be drawn elsewhere.
    // A parent's scale changes the glyph size in pixels and a new colour changes the glyphs' tint,
    // so both count as changes.
    const Case cases[] = {
        {"nothing", [](DisplayObject&, Text&) {}, false},
        {"a move", [](DisplayObject& o, Text&) { o.Rect().SetAnchoredPosition({40, 10}); }, false},
        {"the string", [](DisplayObject&, Text& t) { t.SetText("abcd"); }, true},
        {"the size", [](DisplayObject&, Text& t) { t.FontSize = 30; }, true},
        {"bold", [](DisplayObject&, Text& t) { t.Bold = true; }, true},
        {"the alignment", [](DisplayObject&, Text& t) { t.Alignment = TextAlignment::UpperLeft; }, true},
        {"the rectangle", [](DisplayObject& o, Text&) { o.Rect().SetSizeDelta({300, 60}); }, true},
        {"a parent's scale", [](DisplayObject& o, Text&) { o.Parent()->Rect().SetLocalScale(glm::vec3(2)); }, true},
        {"the colour", [](DisplayObject&, Text& t) { t.Tint = Color{1, 0, 0, 1}; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
        // The label sits in a holder so that the scale case can change a parent without touching
        // the stage's root.
        auto& holder = stage.Root().AddChild("Holder");
        auto& label = holder.AddChild("Label");
        label.Rect().SetSizeDelta({400, 60});
        auto& text = label.AddComponent<Text>();
        text.SetText("abc");
        ui.Draw(stage);
        // The counter is shared by all texts and keeps running, so only the difference from this
        // point means anything.
        const auto once = Text::LayoutCount();
        ui.Draw(stage);
        ui.Draw(stage);
        EXPECT_EQ(Text::LayoutCount(), once) << "two more frames of the same text";
        c.change(label, text);
        ui.Draw(stage);
        EXPECT_EQ(Text::LayoutCount(), once + (c.laidOutAgain ? 1 : 0));
        ui.Draw(stage);
        // One change costs one layout: the new result must be kept, or each later frame would pay
        // again.
        EXPECT_EQ(Text::LayoutCount(), once + (c.laidOutAgain ? 1 : 0)) << "and not again in the frame after";
        // What is drawn follows the change: one quad a letter, at the label's place.
        const auto& commands = ui.LastList().Commands();
        std::size_t quads = 0;
        for (const auto& command : commands) quads += command.QuadCount();
        // Counts quads over all commands, since letters may be split between them. After the
        // string case there are four, otherwise three, so a stale layout of the old string would
        // be noticed.
        EXPECT_EQ(quads, text.GetText().size());
    }
}

TEST_F(Drawing, AMovedTextDrawsAtItsNewPlace) {
    auto& label = stage.Root().AddChild("Label");
    label.Rect().SetSizeDelta({400, 60});
    label.AddComponent<Text>().SetText("a");
    ui.Draw(stage);
    // The checked at() throws if nothing was drawn, so an empty list fails the test instead of
    // being read past its end.
    const float before = ui.LastList().Commands().at(0).Vertices.at(0).X;
    label.Rect().SetAnchoredPosition({100, 0});
    ui.Draw(stage);
    const float after = ui.LastList().Commands().at(0).Vertices.at(0).X;
    // Vertices are in output pixels and the move is in stage units, so the 100 is multiplied by
    // the stage's scale.
    EXPECT_NEAR(after - before, 100 * stage.Scale(), 0.01);
}
