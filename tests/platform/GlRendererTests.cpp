// GlRenderer against a real window; skipped where no display opens (run under xvfb-run to include them).

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include <SDL.h>

#include "base/Exceptions.h"
#include "platform/Backend.h"
#include "platform/GlRenderer.h"
#include "platform/SdlRenderer.h"
#include "support/PixelTests.h"

using namespace platform;

namespace {

constexpr Rgba8 Red{255, 0, 0, 255};
constexpr Rgba8 Blue{0, 0, 255, 255};
constexpr Rgba8 Black{0, 0, 0, 255};
constexpr Rgba8 Clear{0, 0, 0, 0};
// The tests below write 64 and 48 out in their coordinates, sample points and buffer sizes, so a
// change here means changing those too.
constexpr int OutputWidth = 64;
constexpr int OutputHeight = 48;

using pixeltests::PixelAt;
using pixeltests::Quad;
using pixeltests::Solid;

}  // namespace

// D-Bus, which SDL's video subsystem opens on X11, keeps an internal buffer until dbus_shutdown(),
// which SDL never calls; that one is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// Opens the video subsystem and the GL library once for the whole run, or says why not. They stay
// open: closing them unloads the GL driver, whose one-time allocations would then read as leaks.
const std::string& DisplayProblem() {
    // The lambda runs on the first call only, and later calls get the same answer. An empty string
    // means that a display and OpenGL are there; otherwise the text is the reason for skipping.
    static const std::string problem = []() -> std::string {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no display: ") + SDL_GetError();
        const std::string driver = SDL_GetCurrentVideoDriver();
        // Initialising succeeds with these two drivers even where there is no display, so success
        // alone is not enough to go on.
        if (driver == "offscreen" || driver == "dummy") return "no display: only SDL's " + driver + " video driver";
        if (SDL_GL_LoadLibrary(nullptr) != 0) return std::string("no OpenGL library: ") + SDL_GetError();
        return "";
    }();
    return problem;
}

// One window and its GlRenderer per test; the test is skipped when either cannot be made.
class GlWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp and the test body is left out, but TearDown still runs.
        // That is why TearDown copes with a missing window and a missing renderer.
        if (!DisplayProblem().empty()) GTEST_SKIP() << DisplayProblem();
        window = SDL_CreateWindow("GlRendererTests", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, OutputWidth,
                                  OutputHeight, SDL_WINDOW_OPENGL);
        if (!window) GTEST_SKIP() << "no window: " << SDL_GetError();
        try {
            renderer = GlRenderer::ForWindow(window, false);
        } catch (const base::Exception& e) {
            GTEST_SKIP() << "no OpenGL: " << e.what();
        }
    }
    void TearDown() override {
        // The renderer goes first because it draws through a GL context tied to the window.
        renderer.reset();
        if (window) SDL_DestroyWindow(window);
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<GlRenderer> renderer;
};

}  // namespace

TEST_F(GlWindow, ReportsItselfAndSetsTheGlThreadUnlessTheUserDid) {
    EXPECT_NE(std::string(renderer->BackendName()).find("-own"), std::string::npos) << renderer->BackendName();
    EXPECT_FALSE(renderer->Device().empty());
    EXPECT_EQ(renderer->OutputWidth(), OutputWidth);
    EXPECT_EQ(renderer->OutputHeight(), OutputHeight);
    // Only its presence is checked, because a value set by the user may be anything.
    ASSERT_NE(std::getenv("mesa_glthread"), nullptr);
    // A target with no width is refused up front.
    EXPECT_THROW(renderer->CreateRenderTarget(0, 4), base::ArgumentException);
}

TEST_F(GlWindow, ClearTriangleAndReadBackTopRowFirst) {
    renderer->Clear(Black);
    // A triangle in the top left corner: read back, it must be at the top.
    const std::array<Vertex, 3> triangle{Vertex{0, 0, Red}, Vertex{64, 0, Red}, Vertex{0, 48, Red}};
    const std::array<int, 3> indices{0, 1, 2};
    renderer->DrawGeometry(nullptr, triangle, indices);
    const PixelBuffer pixels = renderer->ReadPixels();
    ASSERT_EQ(pixels.Width, OutputWidth);
    ASSERT_EQ(pixels.Height, OutputHeight);
    // Four bytes per pixel with no padding between rows, 12288 in all.
    ASSERT_EQ(pixels.Pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(PixelAt(pixels, 5, 5), Red);
    EXPECT_EQ(PixelAt(pixels, 60, 44), Black);
    renderer->Present();
}

TEST_F(GlWindow, UnindexedGeometryTakesVerticesThreeAtATime) {
    renderer->Clear(Black);
    // Two triangles that split the left 32 columns along a diagonal. The point (3, 40) lies in the
    // second one, so it is blue only if vertices 3 to 5 are drawn too.
    const std::array<Vertex, 6> quad{Vertex{0, 0, Blue}, Vertex{32, 0, Blue}, Vertex{32, 48, Blue},
                                     Vertex{0, 0, Blue}, Vertex{32, 48, Blue}, Vertex{0, 48, Blue}};
    // An empty index list means the vertices are used in the order given.
    renderer->DrawGeometry(nullptr, quad, {});
    const PixelBuffer pixels = renderer->ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 3, 40), Blue);
    EXPECT_EQ(PixelAt(pixels, 40, 10), Black);
}

TEST_F(GlWindow, BlendModesFollowSdlFormulas) {
    // Blend, white at alpha 128 over black: 255 * 128/255 = 128, and alpha 128 + 255 * 127/255 =
    // 255. Add puts colour times alpha on top and leaves the alpha below alone: 250 + 255 *
    // 128/255 = 378, held at 255. None copies all four values, alpha included, so 40 stays 40.
    const struct {
        BlendMode mode;
        Rgba8 below, tint, expected;
    } cases[] = {
        {BlendMode::Blend, Black, {255, 255, 255, 128}, {128, 128, 128, 255}},
        {BlendMode::Add, {0, 200, 0, 255}, {255, 0, 0, 255}, {255, 200, 0, 255}},
        {BlendMode::Add, {0, 250, 0, 255}, {0, 255, 0, 128}, {0, 255, 0, 255}},  // saturates
        {BlendMode::None, Black, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    // White texels leave the tint as it is, so the colour drawn is exactly the tint of the case.
    auto texture = renderer->CreateTexture(Solid(4, 4, Rgba8{255, 255, 255, 255}));
    auto target = renderer->CreateRenderTarget(16, 16);
    // Drawn into a target because alpha is checked as well, and a window's framebuffer need not
    // store alpha.
    renderer->SetRenderTarget(target.get());
    for (const auto& c : cases) {
        // For textured drawing the blend mode belongs to the texture, so setting it here affects
        // the draw below.
        texture->SetBlendMode(c.mode);
        renderer->Clear(c.below);
        Quad quad(0, 0, 16, 16, c.tint);
        renderer->DrawGeometry(texture.get(), quad.vertices, quad.indices);
        const Rgba8 p = PixelAt(renderer->ReadPixels(), 8, 8);
        // One level of slack covers differences in how graphics drivers round.
        EXPECT_NEAR(p.R, c.expected.R, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(p.G, c.expected.G, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(p.B, c.expected.B, 1) << static_cast<int>(c.mode);
        EXPECT_NEAR(p.A, c.expected.A, 1) << static_cast<int>(c.mode);
    }
    // Plain colour blends too; alpha becomes a + below * (1 - a).
    renderer->Clear(Clear);
    // Over a clear target nothing shines through from below: red is 255 * 128/255 = 128 and alpha
    // is 128 + 0.
    Quad half(0, 0, 16, 16, Rgba8{255, 0, 0, 128});
    renderer->DrawGeometry(nullptr, half.vertices, half.indices);
    const Rgba8 p = PixelAt(renderer->ReadPixels(), 8, 8);
    EXPECT_NEAR(p.R, 128, 1);
    EXPECT_NEAR(p.A, 128, 1);
}

TEST_F(GlWindow, TexturedQuadShowsTextureAndUpdatedArea) {
    auto texture = renderer->CreateTexture(Solid(4, 4, Blue));
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_FALSE(texture->IsRenderTarget());
    renderer->Clear(Black);
    Quad quad(0, 0, 64, 48);
    texture->SetBlendMode(BlendMode::None);
    renderer->DrawGeometry(texture.get(), quad.vertices, quad.indices);
    // Updating mid-frame: the draw already made keeps the old pixels until it is redrawn.
    texture->Update(Solid(2, 4, Red), PixelRect{0, 0, 2, 4});
    // Still blue, although the texture has changed by now. A renderer that collects draws has to
    // send them off before it touches a texture they use.
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 2, 24), Blue);
    renderer->DrawGeometry(texture.get(), quad.vertices, quad.indices);
    const PixelBuffer pixels = renderer->ReadPixels();
    // The update replaced the left two of four texel columns, which the quad stretches over the
    // left 32 of 64 output columns. Column 2 turns red and column 61 stays blue.
    EXPECT_EQ(PixelAt(pixels, 2, 24), Red);
    EXPECT_EQ(PixelAt(pixels, 61, 24), Blue);
}

TEST_F(GlWindow, RenderTargetRoundTrip) {
    auto target = renderer->CreateRenderTarget(16, 16);
    EXPECT_TRUE(target->IsRenderTarget());
    renderer->SetRenderTarget(target.get());
    EXPECT_EQ(renderer->CurrentTarget(), target.get());
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 8, 8), Clear);  // a fresh target starts transparent
    // Red in the top half of the target only: the picture must not come out upside down.
    Quad top(0, 0, 16, 8, Red);
    renderer->DrawGeometry(nullptr, top.vertices, top.indices);
    // ReadPixels reads whatever is current, here the target, so the picture is 16 wide and not 64.
    const PixelBuffer inside = renderer->ReadPixels();
    EXPECT_EQ(inside.Width, 16);
    EXPECT_EQ(PixelAt(inside, 8, 2), Red);
    EXPECT_EQ(PixelAt(inside, 8, 13), Clear);

    renderer->SetRenderTarget(nullptr);
    renderer->Clear(Black);
    // The quad stretches the target's 16 rows over 48, three output rows for each. The red rows 0
    // to 7 land on rows 0 to 23, so row 4 is red, and row 44 comes from the transparent row 14.
    Quad quad(0, 0, 16, 48);
    renderer->DrawGeometry(target.get(), quad.vertices, quad.indices);
    const PixelBuffer output = renderer->ReadPixels();
    EXPECT_EQ(output.Width, OutputWidth);
    EXPECT_EQ(PixelAt(output, 8, 4), Red);
    EXPECT_EQ(PixelAt(output, 8, 44), Black);   // the transparent half shows the clear colour
    EXPECT_EQ(PixelAt(output, 40, 24), Black);  // beyond the quad
    // An ordinary texture cannot be drawn into. The temporary lives until the call is over, so the
    // refusal is not due to a dead object.
    EXPECT_THROW(renderer->SetRenderTarget(renderer->CreateTexture(Solid(2, 2, Red)).get()), base::ArgumentException);

    // A target dropped while current hands drawing back to the output.
    renderer->SetRenderTarget(target.get());
    // The target has to sign itself off with the renderer when it is destroyed, or CurrentTarget
    // would be left pointing at freed memory.
    target.reset();
    EXPECT_EQ(renderer->CurrentTarget(), nullptr);
    EXPECT_EQ(renderer->ReadPixels().Width, OutputWidth);
}

TEST_F(GlWindow, ClipLimitsDrawingPerTargetUntilRemoved) {
    renderer->Clear(Black);
    // OpenGL counts scissor rows from the bottom of a window. Passed on unconverted, this area
    // would cover output rows 38 to 47, which is why the test also looks at (5, 40).
    const PixelRect clip{0, 0, 10, 10};  // the top left corner, y down
    renderer->SetClip(&clip);
    Quad quad(0, 0, 64, 48, Red);
    renderer->DrawGeometry(nullptr, quad.vertices, quad.indices);
    PixelBuffer pixels = renderer->ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 5, 5), Red);
    EXPECT_EQ(PixelAt(pixels, 5, 40), Black);
    EXPECT_EQ(PixelAt(pixels, 30, 30), Black);

    // A target starts unclipped; the output's clip comes back with the output.
    auto target = renderer->CreateRenderTarget(16, 16);
    renderer->SetRenderTarget(target.get());
    Quad whole(0, 0, 16, 16, Blue);
    renderer->DrawGeometry(nullptr, whole.vertices, whole.indices);
    // The point (12, 12) lies outside the output's 10 by 10 clip, so it would stay transparent if
    // that clip carried over to the target.
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 12, 12), Blue);
    renderer->SetRenderTarget(nullptr);
    Quad blue(0, 0, 64, 48, Blue);
    renderer->DrawGeometry(nullptr, blue.vertices, blue.indices);
    pixels = renderer->ReadPixels();
    // Blue inside the clip and still black at (30, 30): the clip is back without another SetClip
    // call.
    EXPECT_EQ(PixelAt(pixels, 5, 5), Blue);
    EXPECT_EQ(PixelAt(pixels, 30, 30), Black);

    renderer->SetClip(nullptr);
    // The same red quad that was cut off before now reaches (30, 30).
    renderer->DrawGeometry(nullptr, quad.vertices, quad.indices);
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 30, 30), Red);
}

TEST_F(GlWindow, BadInputIsRefused) {
    Quad quad(0, 0, 8, 8);
    // One index too high, one below zero, and a count of four that does not divide into triangles.
    // Each has to be caught before it reaches OpenGL, where such indices would read outside the
    // vertex data.
    const std::array<int, 3> pastTheEnd{0, 1, 4};
    const std::array<int, 3> negative{0, -1, 2};
    const std::array<int, 4> notTriangles{0, 1, 2, 3};
    EXPECT_THROW(renderer->DrawGeometry(nullptr, quad.vertices, pastTheEnd), base::ArgumentException);
    EXPECT_THROW(renderer->DrawGeometry(nullptr, quad.vertices, negative), base::ArgumentException);
    EXPECT_THROW(renderer->DrawGeometry(nullptr, quad.vertices, notTriangles), base::ArgumentException);
    // Nothing to draw is no error.
    EXPECT_NO_THROW(renderer->DrawGeometry(nullptr, {}, {}));

    auto texture = renderer->CreateTexture(Solid(4, 4, Blue));
    // From (2, 2), an area of 3 by 3 would end at 5 in a texture only 4 wide and high.
    EXPECT_THROW(texture->Update(Solid(3, 3, Red), PixelRect{2, 2, 3, 3}), base::ArgumentException);
    // The area fits the texture, but the pixels given are 2 by 2 and the area is 4 by 4.
    EXPECT_THROW(texture->Update(Solid(2, 2, Red), PixelRect{0, 0, 4, 4}), base::ArgumentException);
    // A picture of 4 by 4 needs 64 bytes and gets 10, so an upload would read past the end of the
    // buffer.
    EXPECT_THROW(renderer->CreateTexture(PixelBuffer{4, 4, std::vector<std::uint8_t>(10)}), base::ArgumentException);
    auto target = renderer->CreateRenderTarget(8, 8);
    renderer->SetRenderTarget(target.get());
    // OpenGL leaves the result undefined when a texture is read while it is being drawn into.
    EXPECT_THROW(renderer->DrawGeometry(target.get(), quad.vertices, quad.indices), base::ArgumentException);
    renderer->SetRenderTarget(nullptr);

    // A texture made by another renderer means nothing to this one's GL context, so it must be
    // recognised and refused, both for drawing and as a target.
    auto other = SdlRenderer::Offscreen(8, 8);
    auto foreign = other->CreateTexture(Solid(2, 2, Red));
    EXPECT_THROW(renderer->DrawGeometry(foreign.get(), quad.vertices, quad.indices), base::ArgumentException);
    EXPECT_THROW(renderer->SetRenderTarget(other->CreateRenderTarget(4, 4).get()), base::ArgumentException);
    // Nothing refused was drawn.
    renderer->Clear(Black);
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 4, 4), Black);
}

TEST_F(GlWindow, TexturesOutliveTheirRendererSafely) {
    auto texture = renderer->CreateTexture(Solid(2, 2, Red));
    renderer.reset();
    // The size needs no GL, so it can still be answered. An update does need it and has to throw.
    EXPECT_EQ(texture->Width(), 2);
    EXPECT_THROW(texture->Update(Solid(2, 2, Blue)), base::Exception);
    // Destroying the texture last must not make GL calls, since the context it was made in has
    // gone with the renderer.
    texture.reset();
}

// A small scene through a render target, drawn by both renderers: GL must match SDL's software output.
TEST_F(GlWindow, MatchesTheSoftwareRendererWithinTwoLevels) {
    auto software = SdlRenderer::Offscreen(OutputWidth, OutputHeight);
    // Taking the base Renderer makes both backends run exactly the same calls. The output is
    // current again before texture and target are destroyed on return.
    const auto scene = [](Renderer& r) {
        // Texels large enough that linear and nearest sampling agree away from their edges.
        PixelBuffer picture = Solid(2, 2, Red);
        // Each pixel takes four bytes, row by row: bytes 4 to 7 are the top right and 8 to 11 the
        // bottom left. Clearing red and raising blue or green recolours them, byte 11 is the
        // bottom left's alpha, and the bottom right stays red.
        picture.Pixels[4] = 0, picture.Pixels[6] = 255;                        // top right blue
        picture.Pixels[8] = 0, picture.Pixels[9] = 255, picture.Pixels[11] = 128;  // bottom left half-green
        auto texture = r.CreateTexture(picture);
        auto target = r.CreateRenderTarget(32, 32);
        r.SetRenderTarget(target.get());
        r.Clear(Rgba8{20, 40, 60, 255});
        Quad tinted(0, 0, 32, 32, Rgba8{255, 255, 255, 200});
        r.DrawGeometry(texture.get(), tinted.vertices, tinted.indices);
        r.SetRenderTarget(nullptr);
        r.Clear(Rgba8{90, 10, 10, 255});
        Quad placed(16, 8, 48, 40);
        r.DrawGeometry(target.get(), placed.vertices, placed.indices);
        // Covers the lower half, on and beside the placed quad. At (8, 30) only the clear colour
        // is below: red becomes 90 * 191/255, about 67, and blue 64 + 10 * 191/255, about 71.
        Quad wash(0, 24, 64, 48, Rgba8{0, 0, 255, 64});
        r.DrawGeometry(nullptr, wash.vertices, wash.indices);
        return r.ReadPixels();
    };
    const PixelBuffer expected = scene(*software);
    const PixelBuffer actual = scene(*renderer);
    ASSERT_EQ(actual.Width, expected.Width);
    ASSERT_EQ(actual.Height, expected.Height);
    // Sample points away from texel and triangle edges, where filtering may differ.
    const std::array<std::array<int, 2>, 7> points{{{4, 4}, {60, 44}, {20, 12}, {44, 12}, {20, 36}, {44, 36}, {8, 30}}};
    // (4, 4) shows the bare clear colour, (60, 44) and (8, 30) show the wash over it, and the
    // other four lie one in each quarter of the placed quad, so that each texel is seen once.
    for (const auto& [x, y] : points) {
        const Rgba8 a = PixelAt(actual, x, y), e = PixelAt(expected, x, y);
        // Two levels of slack, because the scene blends several times and rounding differences can
        // add up.
        EXPECT_NEAR(a.R, e.R, 2) << x << "," << y;
        EXPECT_NEAR(a.G, e.G, 2) << x << "," << y;
        EXPECT_NEAR(a.B, e.B, 2) << x << "," << y;
        EXPECT_NEAR(a.A, e.A, 2) << x << "," << y;
    }
}

TEST(WindowBackendChoice, OwnOpenGlPicksGlRendererAndTheDefaultStaysWithSdl) {
    if (!DisplayProblem().empty()) GTEST_SKIP() << DisplayProblem();
    const struct {
        bool own;
        bool expectGl;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        BackendOptions options{.Width = 64, .Height = 48, .VSync = false, .OwnOpenGl = c.own};
        // Each backend is destroyed at the end of its round, before the next one is created.
        std::unique_ptr<Backend> backend = CreateBackend(options);
        Renderer& renderer = backend->GetRenderer();
        // Both casts are checked so that a third kind of renderer would fail the test, instead of
        // passing as "not GlRenderer".
        EXPECT_EQ(dynamic_cast<GlRenderer*>(&renderer) != nullptr, c.expectGl) << renderer.BackendName();
        EXPECT_EQ(dynamic_cast<SdlRenderer*>(&renderer) != nullptr, !c.expectGl) << renderer.BackendName();
        renderer.Clear(Red);
        // The type alone says little; clearing and reading back shows that the chosen renderer
        // works on its window.
        EXPECT_EQ(PixelAt(renderer.ReadPixels(), 3, 3), Red);
        renderer.Present();
    }
}
