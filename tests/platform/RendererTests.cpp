/*
 * Draws with SDL's software renderer in memory and reads the pixels back to check geometry,
 * textures, blending, clipping and render targets. Drawing, clearing and ReadPixels act on the
 * current target, or on the output when none is set, so the order of target switches decides what
 * a test sees. Further tests inject events into the headless backend, which hands them out only
 * when polled. The translator tests build SDL events by hand and compare the list of program
 * events that comes out.
 */
#include <gtest/gtest.h>

#include <array>

#include <SDL.h>

#include "base/Exceptions.h"
#include "platform/HeadlessBackend.h"
#include "platform/SdlEventTranslator.h"
#include "platform/SdlRenderer.h"
#include "support/PixelTests.h"

using namespace platform;

namespace {

constexpr Rgba8 Red{255, 0, 0, 255};
constexpr Rgba8 Blue{0, 0, 255, 255};
constexpr Rgba8 Black{0, 0, 0, 255};

using pixeltests::PixelAt;
using pixeltests::Quad;
using pixeltests::Solid;

// GoogleTest builds a new fixture for each test, so a clip or target left set by one cannot affect
// the next.
class OffscreenRenderer : public ::testing::Test {
protected:
    std::unique_ptr<SdlRenderer> renderer = SdlRenderer::Offscreen(64, 48);
};

}  // namespace

TEST_F(OffscreenRenderer, ReportsItsBackendAndSize) {
    EXPECT_STREQ(renderer->BackendName(), "software");
    EXPECT_EQ(renderer->OutputWidth(), 64);
    EXPECT_EQ(renderer->OutputHeight(), 48);
    EXPECT_TRUE(renderer->IsOffscreen());
    EXPECT_THROW(SdlRenderer::Offscreen(0, 10), base::ArgumentException);
}

TEST_F(OffscreenRenderer, GeometryTriangleIsReadBackInItsColour) {
    renderer->Clear(Black);
    // The right angle sits at the origin and the long side runs from (64, 0) to (0, 48). A point
    // is inside while x/64 + y/48 is below 1: about 0.18 for (5, 5) and 1.85 for (60, 44).
    const std::array<Vertex, 3> triangle{Vertex{0, 0, Red}, Vertex{64, 0, Red}, Vertex{0, 48, Red}};
    const std::array<int, 3> indices{0, 1, 2};
    renderer->DrawGeometry(nullptr, triangle, indices);
    // Read before Present, because SDL does not promise what the back buffer holds afterwards.
    const PixelBuffer pixels = renderer->ReadPixels();
    ASSERT_EQ(pixels.Width, 64);
    ASSERT_EQ(pixels.Height, 48);
    // 12288 bytes. Asserted rather than expected, since the pixel lookups below depend on it.
    ASSERT_EQ(pixels.Pixels.size(), 64u * 48u * 4u);
    EXPECT_EQ(PixelAt(pixels, 5, 5), Red);      // inside, near the right angle
    EXPECT_EQ(PixelAt(pixels, 60, 44), Black);  // beyond the hypotenuse
    renderer->Present();
}

TEST_F(OffscreenRenderer, HalfTransparentColourBlendsOverWhatIsBelow) {
    renderer->Clear(Black);
    Quad quad(0, 0, 64, 48, Rgba8{255, 255, 255, 128});
    renderer->DrawGeometry(nullptr, quad.vertices, quad.indices);
    const Rgba8 pixel = PixelAt(renderer->ReadPixels(), 32, 24);
    // White at alpha 128 over black gives 255 * 128 / 255 = 128. The tolerance of 2 allows for
    // different rounding in the blend.
    EXPECT_NEAR(pixel.R, 128, 2);
    EXPECT_NEAR(pixel.G, 128, 2);
}

TEST_F(OffscreenRenderer, TexturedQuadShowsTextureAndUpdatedArea) {
    auto texture = renderer->CreateTexture(Solid(4, 4, Blue));
    EXPECT_EQ(texture->Width(), 4);
    EXPECT_FALSE(texture->IsRenderTarget());
    // Paint the left half red, then draw the texture over the whole output without filtering in the way.
    texture->Update(Solid(2, 4, Red), PixelRect{0, 0, 2, 4});
    // Without blending the texels replace what is below, so the colours can be compared exactly.
    texture->SetBlendMode(BlendMode::None);
    renderer->Clear(Black);
    Quad quad(0, 0, 64, 48);
    renderer->DrawGeometry(texture.get(), quad.vertices, quad.indices);
    const PixelBuffer pixels = renderer->ReadPixels();
    // Four texels across 64 columns make 16 columns each: red up to column 31, blue from 32.
    // Columns 2 and 61 are far from that seam, where filtering could mix the two.
    EXPECT_EQ(PixelAt(pixels, 2, 24), Red);
    EXPECT_EQ(PixelAt(pixels, 61, 24), Blue);
}

TEST_F(OffscreenRenderer, BadTextureInputIsRefused) {
    auto texture = renderer->CreateTexture(Solid(4, 4, Blue));
    EXPECT_THROW(texture->Update(Solid(3, 3, Red), PixelRect{2, 2, 3, 3}), base::ArgumentException);  // past the edge
    EXPECT_THROW(texture->Update(Solid(2, 2, Red), PixelRect{0, 0, 4, 4}), base::ArgumentException);  // wrong size
    // A picture of 4 x 4 needs 64 bytes and this one holds 10.
    PixelBuffer shortBuffer{4, 4, std::vector<std::uint8_t>(10)};
    EXPECT_THROW(renderer->CreateTexture(shortBuffer), base::ArgumentException);
    EXPECT_THROW(renderer->SetRenderTarget(texture.get()), base::ArgumentException);  // not a target
    // An SDL texture belongs to the renderer that made it, so drawing it with another one must be
    // refused.
    auto other = SdlRenderer::Offscreen(8, 8);
    auto foreign = other->CreateTexture(Solid(2, 2, Red));
    Quad quad(0, 0, 8, 8);
    EXPECT_THROW(renderer->DrawGeometry(foreign.get(), quad.vertices, quad.indices), base::ArgumentException);
}

TEST_F(OffscreenRenderer, BadGeometryIsRefused) {
    Quad quad(0, 0, 8, 8);
    // The quad has vertices 0 to 3, which makes 4 the first index out of range.
    const std::array<int, 3> pastTheEnd{0, 1, 4};
    // These indices are all valid, but four of them do not make whole triangles.
    const std::array<int, 4> notTriangles{0, 1, 2, 3};
    EXPECT_THROW(renderer->DrawGeometry(nullptr, quad.vertices, pastTheEnd), base::ArgumentException);
    EXPECT_THROW(renderer->DrawGeometry(nullptr, quad.vertices, notTriangles), base::ArgumentException);
    // An empty draw is allowed and is not an error, so callers need not check for it.
    EXPECT_NO_THROW(renderer->DrawGeometry(nullptr, {}, {}));
}

TEST_F(OffscreenRenderer, RenderTargetRoundTrip) {
    auto target = renderer->CreateRenderTarget(16, 16);
    EXPECT_TRUE(target->IsRenderTarget());
    // From here Clear, DrawGeometry and ReadPixels work on the 16 x 16 target.
    renderer->SetRenderTarget(target.get());
    EXPECT_EQ(renderer->CurrentTarget(), target.get());
    // A fresh target starts transparent.
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 8, 8), (Rgba8{0, 0, 0, 0}));
    renderer->Clear(Red);
    // The buffer read back takes the target's size, 16 wide and not the output's 64.
    const PixelBuffer inside = renderer->ReadPixels();
    EXPECT_EQ(inside.Width, 16);
    EXPECT_EQ(PixelAt(inside, 8, 8), Red);

    // Back on the output, the target draws as a texture into the left quarter only.
    renderer->SetRenderTarget(nullptr);
    renderer->Clear(Black);
    // Column 16 is a quarter of the way across the output, so column 8 shows the target and column
    // 40 keeps the black background.
    Quad quad(0, 0, 16, 48);
    renderer->DrawGeometry(target.get(), quad.vertices, quad.indices);
    const PixelBuffer output = renderer->ReadPixels();
    EXPECT_EQ(output.Width, 64);
    EXPECT_EQ(PixelAt(output, 8, 24), Red);
    EXPECT_EQ(PixelAt(output, 40, 24), Black);
}

TEST_F(OffscreenRenderer, ClipLimitsDrawingUntilRemoved) {
    renderer->Clear(Black);
    const PixelRect clip{0, 0, 10, 10};
    renderer->SetClip(&clip);
    Quad quad(0, 0, 64, 48, Red);
    renderer->DrawGeometry(nullptr, quad.vertices, quad.indices);
    PixelBuffer pixels = renderer->ReadPixels();
    EXPECT_EQ(PixelAt(pixels, 5, 5), Red);
    EXPECT_EQ(PixelAt(pixels, 30, 30), Black);
    // A null pointer removes the clip. Drawing the same quad again then reaches (30, 30), which
    // shows that only the clip had held it back.
    renderer->SetClip(nullptr);
    renderer->DrawGeometry(nullptr, quad.vertices, quad.indices);
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 30, 30), Red);
}

// The word LLVM alone is not enough to decide: a Radeon driver mentions it too and is still a GPU.
// An empty name counts as no CPU rasteriser.
TEST(CpuRasteriser, IsToldFromGpuRendererStrings) {
    const struct {
        const char* device;
        bool cpu;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI Intel(R) HD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Software Rasterizer", true},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCpuRasteriser(c.device), c.cpu) << c.device;
}

TEST_F(OffscreenRenderer, HasNoOpenGlDevice) { EXPECT_TRUE(renderer->Device().empty()); }

TEST(OffscreenTextures, OutliveTheirRendererSafely) {
    auto renderer = SdlRenderer::Offscreen(8, 8);
    auto texture = renderer->CreateTexture(Solid(2, 2, Red));
    // Destroying an SDL renderer also destroys its textures. The Texture object must notice this
    // and answer Width from its own data.
    renderer.reset();
    EXPECT_EQ(texture->Width(), 2);
    texture.reset();  // must not free again what the renderer already freed
}

TEST(HeadlessBackend, ReplaysInjectedEventsAndTracksHeldKeys) {
    HeadlessBackend backend(BackendOptions{.Width = 120, .Height = 200, .Headless = true, .HeadlessDpi = 200});
    EXPECT_TRUE(backend.IsHeadless());
    const ScreenFacts screen = backend.Screen();
    EXPECT_EQ(screen.Width, 120);
    EXPECT_EQ(screen.Height, 200);
    EXPECT_FLOAT_EQ(screen.Dpi, 200);

    // Inject only queues the event. The held state changes when PollEvents hands it out, so key
    // state and event list stay in step.
    backend.Inject(KeyEvent{Key::LeftControl, SDLK_LCTRL, true});
    backend.Inject(PointerDown{0, 3, 4});
    EXPECT_FALSE(backend.IsKeyHeld(Key::LeftControl));  // not before the events are polled
    std::vector<Event> events;
    backend.PollEvents(events);
    // Both events arrive in the order they were injected.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<KeyEvent>(events[0]));
    EXPECT_FLOAT_EQ(std::get<PointerDown>(events[1]).Y, 4);
    EXPECT_TRUE(backend.IsKeyHeld(Key::LeftControl));
    backend.Inject(KeyEvent{Key::LeftControl, SDLK_LCTRL, false});
    // The vector still holds the earlier events, so from here only the key state and the queue are
    // checked.
    backend.PollEvents(events);
    EXPECT_FALSE(backend.IsKeyHeld(Key::LeftControl));
    EXPECT_EQ(backend.PendingEvents(), 0u);

    EXPECT_FALSE(backend.IsTextInputActive());
    backend.StartTextInput();
    EXPECT_TRUE(backend.IsTextInputActive());
    backend.StopTextInput();
    EXPECT_FALSE(backend.IsTextInputActive());
}

TEST(HeadlessBackend, CreateBackendMakesOneWithoutADisplay) {
    // The Headless option decides which backend is made, so this runs on machines without a
    // screen.
    auto backend = CreateBackend(BackendOptions{.Width = 32, .Height = 32, .Headless = true});
    EXPECT_TRUE(backend->IsHeadless());
    backend->GetRenderer().Clear(Red);
    EXPECT_EQ(PixelAt(backend->GetRenderer().ReadPixels(), 1, 1), Red);
}

// SDL events built by hand, as the window would deliver them.
namespace {

// SDL_Event is a union: the type set here decides which member may be read. A device number of 0
// stands for an ordinary mouse, while SDL_TOUCH_MOUSEID marks mouse events that SDL made from a
// touch.
SDL_Event MouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event event{};
    event.type = type;
    event.button.button = button;
    event.button.which = which;
    event.button.x = x;
    event.button.y = y;
    return event;
}

// SDL gives finger positions as fractions of the window, from 0 to 1, and not in pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event event{};
    event.type = type;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    return event;
}

// Builds a key release as well, when the second argument is false.
SDL_Event KeyDown(SDL_Keycode key, bool down = true, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.repeat = repeat ? 1 : 0;
    return event;
}

}  // namespace

TEST(SdlEventTranslator, MouseIsPointerZeroInOutputPixels) {
    SdlEventTranslator translator;
    // Takes the window size first and the output size second. The factor is 800 / 400 = 2, so
    // point (10, 20) arrives as pixel (20, 40).
    translator.SetScale(400, 300, 800, 600);  // a screen with two pixels per point
    std::vector<Event> events;
    translator.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20), events);
    translator.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 10, 20), events);            // ignored
    // SDL can report a touch both as a finger and as a mouse press; accepting both would count one
    // touch twice.
    translator.Translate(MouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 1, SDL_TOUCH_MOUSEID), events);  // ignored
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 15;
    motion.motion.y = 25;
    translator.Translate(motion, events);
    translator.Translate(MouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 15, 25), events);
    // Five events went in. The right button and the touch copy produce nothing, which leaves down,
    // move and up.
    ASSERT_EQ(events.size(), 3u);
    const auto& down = std::get<PointerDown>(events[0]);
    // Id 0 is kept for the mouse; fingers start at 1, so the two cannot collide.
    EXPECT_EQ(down.Id, 0);
    EXPECT_FLOAT_EQ(down.X, 20);
    EXPECT_FLOAT_EQ(down.Y, 40);
    EXPECT_FLOAT_EQ(std::get<PointerMove>(events[1]).X, 30);
    EXPECT_FLOAT_EQ(std::get<PointerUp>(events[2]).Y, 50);
}

TEST(SdlEventTranslator, FingersGetStableIdsFromOneAndReuseFreedOnes) {
    SdlEventTranslator translator;
    // Output size times fraction gives the pixel: 0.5 * 100 = 50 across and 0.25 * 200 = 50 down.
    translator.SetScale(100, 200, 100, 200);
    std::vector<Event> events;
    translator.Translate(Finger(SDL_FINGERDOWN, 501, 0.5f, 0.25f), events);
    translator.Translate(Finger(SDL_FINGERDOWN, 777, 0.1f, 0.1f), events);
    translator.Translate(Finger(SDL_FINGERMOTION, 501, 0.6f, 0.25f), events);
    // The release still carries Id 1; only afterwards is that number free for another finger.
    translator.Translate(Finger(SDL_FINGERUP, 501, 0.6f, 0.25f), events);
    translator.Translate(Finger(SDL_FINGERDOWN, 900, 0.2f, 0.2f), events);  // takes the freed Id 1
    translator.Translate(Finger(SDL_FINGERMOTION, 12345, 0.2f, 0.2f), events);  // never went down: ignored
    ASSERT_EQ(events.size(), 5u);
    const auto& first = std::get<PointerDown>(events[0]);
    EXPECT_EQ(first.Id, 1);
    EXPECT_FLOAT_EQ(first.X, 50);
    EXPECT_FLOAT_EQ(first.Y, 50);
    EXPECT_EQ(std::get<PointerDown>(events[1]).Id, 2);
    EXPECT_EQ(std::get<PointerMove>(events[2]).Id, 1);
    EXPECT_FLOAT_EQ(std::get<PointerMove>(events[2]).X, 60);
    EXPECT_EQ(std::get<PointerUp>(events[3]).Id, 1);
    // Finger 777 still holds Id 2 here, so the new finger gets 1 and not 3.
    EXPECT_EQ(std::get<PointerDown>(events[4]).Id, 1);
}

TEST(SdlEventTranslator, KeysTextWheelAndQuit) {
    // Several keycodes may share one key: the Android back button acts as Escape and the keypad's
    // Enter as Return. The right Control key maps to Other, so only the left one counts as
    // LeftControl.
    const struct {
        SDL_Keycode sdl;
        Key key;
    } table[] = {{SDLK_ESCAPE, Key::Escape},   {SDLK_AC_BACK, Key::Escape}, {SDLK_RETURN, Key::Return},
                 {SDLK_KP_ENTER, Key::Return}, {SDLK_BACKSPACE, Key::Backspace}, {SDLK_DELETE, Key::Delete},
                 {SDLK_LEFT, Key::Left},       {SDLK_RIGHT, Key::Right},    {SDLK_HOME, Key::Home},
                 {SDLK_END, Key::End},         {SDLK_TAB, Key::Tab},        {SDLK_LCTRL, Key::LeftControl},
                 {SDLK_a, Key::Other},         {SDLK_RCTRL, Key::Other}};
    for (const auto& row : table) EXPECT_EQ(SdlEventTranslator::KeyFromKeycode(row.sdl), row.key) << row.sdl;

    SdlEventTranslator translator;
    std::vector<Event> events;
    translator.Translate(KeyDown(SDLK_LCTRL), events);
    EXPECT_TRUE(translator.IsKeyHeld(Key::LeftControl));
    // Auto-repeat comes through as a further event with its Repeat flag set; it is not swallowed.
    translator.Translate(KeyDown(SDLK_LCTRL, true, true), events);
    translator.Translate(KeyDown(SDLK_a), events);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The letter takes two bytes in UTF-8, so this also shows that text is passed on whole and not
    // byte by byte.
    SDL_strlcpy(text.text.text, "ğ", sizeof text.text.text);
    translator.Translate(text, events);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.5f;
    // A flipped wheel reports the opposite sign, so 1.5 must come out as -1.5. The fraction shows
    // that the precise value is used and not the whole-step one.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    translator.Translate(wheel, events);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    translator.Translate(quit, events);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(std::get<KeyEvent>(events[0]).Code, Key::LeftControl);
    EXPECT_TRUE(std::get<KeyEvent>(events[1]).Repeat);
    EXPECT_EQ(std::get<KeyEvent>(events[2]).Code, Key::Other);
    // The original keycode travels along, so keys that map to Other can still be told apart.
    EXPECT_EQ(std::get<KeyEvent>(events[2]).Keycode, SDLK_a);
    EXPECT_EQ(std::get<TextInput>(events[3]).Text, "ğ");
    EXPECT_FLOAT_EQ(std::get<Wheel>(events[4]).Y, -1.5f);
    EXPECT_TRUE(std::holds_alternative<QuitRequested>(events[5]));

    translator.Translate(KeyDown(SDLK_LCTRL, false), events);
    EXPECT_FALSE(translator.IsKeyHeld(Key::LeftControl));
    // Pressed again so that ReleaseKeys has a held key to clear.
    translator.Translate(KeyDown(SDLK_LCTRL), events);
    translator.ReleaseKeys();  // focus lost: the release will never come
    EXPECT_FALSE(translator.IsKeyHeld(Key::LeftControl));
}

// On the software renderer, drawing into render targets is done by SdlRenderer itself.
class SoftwareTarget : public ::testing::Test {
protected:
    // Must stay above the target: members are built in order of declaration, and the target is
    // created from this renderer. They are destroyed in reverse, so the target goes first.
    std::unique_ptr<SdlRenderer> renderer = SdlRenderer::Offscreen(64, 48);
    std::unique_ptr<Texture> target = renderer->CreateRenderTarget(32, 16);

    // Reads back whichever target is current, so a test must select its target before calling
    // this.
    PixelBuffer Draw(Texture* texture, const Quad& quad) {
        renderer->DrawGeometry(texture, quad.vertices, quad.indices);
        return renderer->ReadPixels();
    }
};

TEST_F(SoftwareTarget, SamplesNearestWithoutFiltering) {
    ASSERT_TRUE(renderer->IsSoftware());
    PixelBuffer halves = Solid(2, 1, Red);
    // Bytes 4 and 6 are the second pixel's red and blue. Its green is already 0 and its alpha 255,
    // so they stay as they are.
    halves.Pixels[4] = 0, halves.Pixels[6] = 255;  // the right texel blue
    auto texture = renderer->CreateTexture(halves);
    renderer->SetRenderTarget(target.get());
    renderer->Clear(Black);
    const PixelBuffer pixels = Draw(texture.get(), Quad(0, 0, 32, 16));
    ASSERT_EQ(pixels.Width, 32);
    // Two texels over 32 columns make 16 each. Columns 15 and 16 touch the seam, where any
    // filtering would give a mixture of red and blue.
    for (int x : {0, 15}) EXPECT_EQ(PixelAt(pixels, x, 8), Red) << x;
    for (int x : {16, 31}) EXPECT_EQ(PixelAt(pixels, x, 8), Blue) << x;
}

TEST_F(SoftwareTarget, TrianglesSharingAnEdgeBlendEachPixelOnce) {
    renderer->SetRenderTarget(target.get());
    renderer->Clear(Black);
    // A slanted quad: its shared diagonal and every edge must be neither doubled nor missed.
    Quad quad(0, 0, 32, 16, Rgba8{255, 255, 255, 128});
    // Fractional corners make the edges pass between pixel centres at uneven places, where a wrong
    // rule for shared edges would show.
    quad.vertices[1].X = 27.3f;
    quad.vertices[3].Y = 11.6f;
    const PixelBuffer pixels = Draw(nullptr, quad);
    int blendedOnce = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const Rgba8 p = PixelAt(pixels, x, y);
            // One blend over black gives 128; a second would give about 192. A pixel outside the
            // quad stays 0, so any third value means that a pixel was blended twice.
            ASSERT_TRUE(p.R == 0 || p.R == 128) << x << "," << y << ": " << int(p.R);
            blendedOnce += p.R == 128;
        }
    // The loop above would also accept a target left black. Requiring more than 300 of the 512
    // pixels shows that the quad was really drawn.
    EXPECT_GT(blendedOnce, 300);
    // Blending over an opaque pixel keeps it opaque: 128 + 255 * 127 / 255 = 255.
    EXPECT_EQ(PixelAt(pixels, 10, 5).A, 255);
}

TEST_F(SoftwareTarget, TintBlendModesClipAndKeepingPixelsBetweenVisits) {
    auto texture = renderer->CreateTexture(Solid(4, 4, Rgba8{255, 255, 255, 255}));
    renderer->SetRenderTarget(target.get());
    renderer->Clear(Rgba8{0, 0, 0, 0});
    const PixelRect clip{0, 0, 8, 16};
    renderer->SetClip(&clip);
    // The vertex colour multiplies the white texels, which gives pure green. The clip keeps it to
    // columns 0 to 7.
    Draw(texture.get(), Quad(0, 0, 32, 16, Rgba8{0, 255, 0, 255}));  // tinted green, only the clipped part
    renderer->SetClip(nullptr);
    // Leaves the target and comes back, to show that switching does not clear it.
    renderer->SetRenderTarget(nullptr);
    renderer->SetRenderTarget(target.get());
    texture->SetBlendMode(BlendMode::Add);
    // This quad starts at column 4: column 2 keeps the first drawing, column 6 gets both, and
    // column 20, which the clip had kept empty, gets only the red.
    const PixelBuffer pixels = Draw(texture.get(), Quad(4, 0, 32, 16, Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, 2, 8), (Rgba8{0, 255, 0, 255}));    // kept from the first visit
    EXPECT_EQ(PixelAt(pixels, 6, 8), (Rgba8{255, 255, 0, 255}));  // red added to green
    EXPECT_EQ(PixelAt(pixels, 20, 8), (Rgba8{255, 0, 0, 0}));     // added onto clear: alpha stays
    // The target is current at this point, so this would read and write the same pixels; it must
    // be refused.
    EXPECT_THROW(renderer->DrawGeometry(target.get(), Quad(0, 0, 4, 4).vertices, Quad(0, 0, 4, 4).indices),
                 base::ArgumentException);

    // On the output the target shows what was drawn into it.
    renderer->SetRenderTarget(nullptr);
    renderer->Clear(Black);
    // Copies the target's pixels as they are, so the result does not depend on the black below.
    target->SetBlendMode(BlendMode::None);
    const PixelBuffer output = Draw(target.get(), Quad(0, 0, 32, 16));
    EXPECT_EQ(PixelAt(output, 6, 8), (Rgba8{255, 255, 0, 255}));
    EXPECT_EQ(PixelAt(output, 40, 8), Black);
}

TEST(SoftwareTargets, DroppedWhileCurrentLeaveTheOutputCurrent) {
    auto renderer = SdlRenderer::Offscreen(8, 8);
    auto target = renderer->CreateRenderTarget(4, 4);
    renderer->SetRenderTarget(target.get());
    // The renderer must forget a current target when it is destroyed, or the next Clear would use
    // a texture that no longer exists.
    target.reset();
    EXPECT_EQ(renderer->CurrentTarget(), nullptr);
    renderer->Clear(Red);
    // Pixel (7, 7) lies outside the 4 x 4 target, so finding red there proves that the whole
    // output was cleared.
    EXPECT_EQ(PixelAt(renderer->ReadPixels(), 7, 7), Red);
}
