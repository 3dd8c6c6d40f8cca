// Drawing the 540-plate column (15 rings of 36) at 720x1280: projection, culling, sorting and
// one batched geometry call into the column's render target, then that target onto the output.
// BM_DrawColumn_Software uses SDL's software renderer off screen; BM_DrawColumn_Window opens a
// window as the game does, with and without vsync (run under xvfb-run for SDL's OpenGL renderer), and is
// skipped when no display opens. BM_EmptyFrame_Window is the floor: a clear and a present.
// BM_DrawColumn_OwnGl is BM_DrawColumn_Window drawn by GlRenderer, our own OpenGL renderer; it runs
// last because that renderer turns on Mesa's GL thread for the rest of the process.
//
// The figure that matters is main_cpu_ms: the median main-thread CPU time of one steady frame
// (CLOCK_THREAD_CPUTIME_ID around the whole frame, present included, after warm-up frames that
// compile the driver's shaders). Google Benchmark's own CPU column is the mean, warm-up included.
// process_cpu_ms adds the driver's rasteriser threads, so work moved off the main thread shows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/Atlas.h"
#include "engine/Camera3D.h"
#include "engine/DisplayObject.h"
#include "engine/DrawList.h"
#include "engine/QuadBatch3D.h"
#include "engine/Transform3D.h"
#include "game/ColumnGeometry.h"
#include "puzzle/Random.h"
#include "platform/Backend.h"
#include "platform/Font.h"
#include "platform/GlRenderer.h"
#include "platform/SdlRenderer.h"

namespace {

constexpr int Width = 720;
constexpr int Height = 1280;
constexpr int Rings = 15;
constexpr int Perimeter = 36;
constexpr int PlatePixels = 128;

// A plate picture: a rounded square of one colour with a lighter rim.
platform::PixelBuffer PlatePicture(platform::Rgba8 fill) {
    platform::PixelBuffer p{PlatePixels, PlatePixels, std::vector<std::uint8_t>(PlatePixels * PlatePixels * 4)};
    const float r = 18, half = PlatePixels / 2.0f;
    for (int y = 0; y < PlatePixels; ++y) {
        for (int x = 0; x < PlatePixels; ++x) {
            const float dx = std::max(0.0f, std::abs(x + 0.5f - half) - (half - r));
            const float dy = std::max(0.0f, std::abs(y + 0.5f - half) - (half - r));
            const float d = std::sqrt(dx * dx + dy * dy);
            const bool inside = d <= r;
            const bool rim = inside && (d > r - 5 || std::abs(x + 0.5f - half) > half - 5 || std::abs(y + 0.5f - half) > half - 5);
            auto* px = &p.Pixels[static_cast<std::size_t>((y * PlatePixels + x) * 4)];
            px[0] = rim ? 255 : fill.R;
            px[1] = rim ? 255 : fill.G;
            px[2] = rim ? 255 : fill.B;
            px[3] = inside ? 255 : 0;
        }
    }
    return p;
}

struct Column {
    engine::DisplayObject world{"World"};
    engine::Camera3D* camera = nullptr;
    std::unique_ptr<engine::TextureAtlas> atlas;
    std::vector<engine::AtlasFrame> plates;
    std::vector<engine::AtlasFrame> letters;
    std::vector<glm::vec2> letterSizes;  // in plate units
    std::vector<glm::mat4> local;        // plate placement inside the holder
    std::vector<int> plateLetter, platePicture;
    glm::vec3 holder{0};
    glm::vec2 plateSize{1};
    std::unique_ptr<platform::Texture> target;

    explicit Column(platform::Renderer& renderer) {
        auto& c = world.AddChild("Camera");
        c.AddComponent<engine::Transform3D>();
        camera = &c.AddComponent<engine::Camera3D>();
        camera->FieldOfView = static_cast<float>(ColumnGeometry::FieldOfViewDegrees);
        camera->Aspect = static_cast<float>(Width) / Height;

        // Every picture of the column on one atlas page, so the column is one geometry call.
        atlas = std::make_unique<engine::TextureAtlas>(renderer, 2048);
        const platform::Rgba8 colours[] = {{231, 76, 60, 255}, {46, 134, 222, 255}, {39, 174, 96, 255},
                                           {243, 156, 18, 255}, {142, 68, 173, 255}, {22, 160, 133, 255},
                                           {211, 84, 0, 255}, {52, 73, 94, 255}, {250, 250, 250, 255},
                                           {255, 221, 87, 255}};
        for (const auto& colour : colours) plates.push_back(atlas->Add(PlatePicture(colour)));
        const platform::Font font = platform::Font::Default(84, platform::FontStyle::Bold);
        for (char32_t letter : std::u32string(U"ABCDEFGHIJKLMNOPQRSTUVWXYZÇĞİÖŞÜ")) {
            const platform::GlyphImage glyph = font.RenderGlyph(letter);
            letters.push_back(atlas->Add(glyph.Pixels));
            letterSizes.push_back({static_cast<float>(glyph.Pixels.Width) / PlatePixels,
                                   static_cast<float>(glyph.Pixels.Height) / PlatePixels});
        }
        atlas->Upload();

        const PlateExtent extent = ColumnGeometry::PlateSize(PlatePixels, PlatePixels);
        plateSize = {static_cast<float>(extent.Width), static_cast<float>(extent.Height)};
        const double radius = ColumnGeometry::Radius(extent.Width, Perimeter);
        const double pitch = ColumnGeometry::Pitch(extent.Height);
        const double height = ColumnGeometry::ColumnHeight(pitch, Rings);
        const ColumnVector h = ColumnGeometry::HolderPosition(0, 0, radius, height);
        holder = {h.X, h.Y, h.Z};
        Random random(5);
        for (int ring = 0; ring < Rings; ++ring) {
            for (int position = 0; position < Perimeter; ++position) {
                const PlatePlacement p = ColumnGeometry::Place(ring, position, Perimeter, Rings, radius, pitch, 0, 0);
                local.push_back(glm::rotate(glm::translate(glm::mat4(1), glm::vec3(p.Position.X, p.Position.Y, p.Position.Z)),
                                            glm::radians(static_cast<float>(p.AngleDegrees)), glm::vec3(0, 1, 0)));
                plateLetter.push_back(random.Next(0, static_cast<int>(letters.size())));
                platePicture.push_back(random.Next(0, static_cast<int>(plates.size())));
            }
        }
        target = renderer.CreateRenderTarget(Width, Height);
    }

    // One frame: the column turned by `degrees` into its target, the target onto the output.
    std::size_t Draw(platform::Renderer& renderer, float degrees, engine::QuadBatch3D& batch, engine::DrawList& list) {
        const glm::mat4 holderMatrix =
            glm::rotate(glm::translate(glm::mat4(1), holder), glm::radians(degrees), glm::vec3(0, 1, 0));
        renderer.SetRenderTarget(target.get());
        renderer.Clear({0, 0, 0, 0});
        batch.Begin(*camera, Width, Height);
        for (std::size_t i = 0; i < local.size(); ++i) {
            const glm::vec2 letter = letterSizes[static_cast<std::size_t>(plateLetter[i])];
            const engine::QuadLayer layers[] = {
                {plates[static_cast<std::size_t>(platePicture[i])], {255, 255, 255, 255}, {-0.5f, -0.5f}, {0.5f, 0.5f}},
                {letters[static_cast<std::size_t>(plateLetter[i])], {0, 0, 0, 255}, -letter / 2.0f, letter / 2.0f},
            };
            batch.Add(holderMatrix * local[i], plateSize, layers);
        }
        list.Clear();
        batch.End(list);
        list.Submit(renderer);
        renderer.SetRenderTarget(nullptr);
        renderer.Clear({20, 24, 40, 255});
        const platform::Vertex quad[] = {{0, 0, {}, 0, 0}, {Width, 0, {}, 1, 0}, {Width, Height, {}, 1, 1}, {0, Height, {}, 0, 1}};
        const int indices[] = {0, 1, 2, 0, 2, 3};
        renderer.DrawGeometry(target.get(), quad, indices);
        renderer.Present();
        return list.Commands().size();
    }
};

double ClockMs(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Per-frame samples of the main thread's CPU, the whole process's CPU and the wall clock.
class FrameTimes {
public:
    // Frames drawn before sampling starts: the first ones compile shaders and settle caches.
    static constexpr int WarmUpFrames = 30;

    void Start() {
        _thread = ClockMs(CLOCK_THREAD_CPUTIME_ID);
        _process = ClockMs(CLOCK_PROCESS_CPUTIME_ID);
        _wall = ClockMs(CLOCK_MONOTONIC);
    }
    void Stop() {
        _threadSamples.push_back(ClockMs(CLOCK_THREAD_CPUTIME_ID) - _thread);
        _processSamples.push_back(ClockMs(CLOCK_PROCESS_CPUTIME_ID) - _process);
        _wallSamples.push_back(ClockMs(CLOCK_MONOTONIC) - _wall);
    }
    void Report(benchmark::State& state) {
        state.counters["main_cpu_ms"] = Quantile(_threadSamples, 0.5);
        state.counters["main_cpu_p90_ms"] = Quantile(_threadSamples, 0.9);
        state.counters["process_cpu_ms"] = Quantile(_processSamples, 0.5);
        state.counters["wall_ms"] = Quantile(_wallSamples, 0.5);
    }

private:
    static double Quantile(std::vector<double>& samples, double q) {
        if (samples.empty()) return 0;
        const auto k = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1));
        std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(k), samples.end());
        return samples[k];
    }

    double _thread = 0, _process = 0, _wall = 0;
    std::vector<double> _threadSamples, _processSamples, _wallSamples;
};

// The backend, and for OpenGL the device doing the drawing.
std::string Label(platform::Renderer& renderer) {
    std::string label = renderer.BackendName();
    if (auto* sdl = dynamic_cast<platform::SdlRenderer*>(&renderer); sdl && !sdl->Device().empty())
        label += " on " + sdl->Device();
    if (auto* gl = dynamic_cast<platform::GlRenderer*>(&renderer); gl && !gl->Device().empty())
        label += " on " + gl->Device();
    return label;
}

void RunColumn(benchmark::State& state, platform::Renderer& renderer) {
    Column column(renderer);
    engine::QuadBatch3D batch;
    engine::DrawList list;
    float degrees = 0;
    std::size_t calls = 0, culled = 0;
    for (int i = 0; i < FrameTimes::WarmUpFrames; ++i) column.Draw(renderer, degrees++, batch, list);
    FrameTimes times;
    for (auto _ : state) {
        times.Start();
        calls = column.Draw(renderer, degrees, batch, list);
        times.Stop();
        culled = batch.CulledCount();
        degrees += 1.0f;
    }
    times.Report(state);
    // Plates left out: turned away, or wholly outside the target.
    state.counters["plates_culled"] = static_cast<double>(culled);
    state.counters["plates_drawn"] = static_cast<double>(list.QuadCount() / 2);
    state.counters["geometry_calls"] = static_cast<double>(calls);
    state.SetLabel(Label(renderer));
}

// A window as the game opens it, with vsync when the benchmark's argument is 1; null after skipping.
std::unique_ptr<platform::Backend> OpenWindow(benchmark::State& state, bool ownOpenGl = false) {
    try {
        platform::BackendOptions options;
        options.Width = Width;
        options.Height = Height;
        options.VSync = state.range(0) != 0;
        options.OwnOpenGl = ownOpenGl;
        return platform::CreateBackend(options);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("no window: ") + e.what()).c_str());
        return nullptr;
    }
}

void BM_DrawColumn_Software(benchmark::State& state) {
    std::unique_ptr<platform::SdlRenderer> renderer = platform::SdlRenderer::Offscreen(Width, Height);
    RunColumn(state, *renderer);
}

void BM_DrawColumn_Window(benchmark::State& state) {
    std::unique_ptr<platform::Backend> backend = OpenWindow(state);
    if (backend) RunColumn(state, backend->GetRenderer());
}

void BM_DrawColumn_OwnGl(benchmark::State& state) {
    std::unique_ptr<platform::Backend> backend = OpenWindow(state, true);
    if (!backend) return;
    if (!dynamic_cast<platform::GlRenderer*>(&backend->GetRenderer())) {
        state.SkipWithError("no OpenGL 3.3 or ES 3.0 context: the window fell back to SDL's renderer");
        return;
    }
    RunColumn(state, backend->GetRenderer());
}

void BM_EmptyFrame_Window(benchmark::State& state) {
    std::unique_ptr<platform::Backend> backend = OpenWindow(state);
    if (!backend) return;
    platform::Renderer& renderer = backend->GetRenderer();
    const auto frame = [&] {
        renderer.Clear({20, 24, 40, 255});
        renderer.Present();
    };
    for (int i = 0; i < FrameTimes::WarmUpFrames; ++i) frame();
    FrameTimes times;
    for (auto _ : state) {
        times.Start();
        frame();
        times.Stop();
    }
    times.Report(state);
    state.SetLabel(Label(renderer));
}

}  // namespace

BENCHMARK(BM_DrawColumn_Software)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawColumn_Window)->ArgName("vsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyFrame_Window)->ArgName("vsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawColumn_OwnGl)->ArgName("vsync")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
