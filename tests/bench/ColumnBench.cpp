// Drawing the 540-plate column (15 rings of 36) at 720x1280: projection, culling, sorting and
// one batched geometry call into the column's render target, then that target onto the output.
// BM_DrawColumn_Software uses SDL's software renderer off screen; BM_DrawColumn_Window opens a
// window (run under xvfb-run for SDL's OpenGL renderer) and is skipped when no display opens.

#include <benchmark/benchmark.h>

#include <cmath>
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
#include "game/Random.h"
#include "platform/Backend.h"
#include "platform/Font.h"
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

void RunColumn(benchmark::State& state, platform::Renderer& renderer) {
    Column column(renderer);
    engine::QuadBatch3D batch;
    engine::DrawList list;
    float degrees = 0;
    std::size_t calls = 0, culled = 0;
    for (auto _ : state) {
        calls = column.Draw(renderer, degrees, batch, list);
        culled = batch.CulledCount();
        degrees += 1.0f;
    }
    // Plates left out: turned away, or wholly outside the target.
    state.counters["plates_culled"] = static_cast<double>(culled);
    state.counters["plates_drawn"] = static_cast<double>(list.QuadCount() / 2);
    state.counters["geometry_calls"] = static_cast<double>(calls);
    state.SetLabel(renderer.BackendName());
}

void BM_DrawColumn_Software(benchmark::State& state) {
    std::unique_ptr<platform::SdlRenderer> renderer = platform::SdlRenderer::Offscreen(Width, Height);
    RunColumn(state, *renderer);
}

void BM_DrawColumn_Window(benchmark::State& state) {
    std::unique_ptr<platform::Backend> backend;
    try {
        platform::BackendOptions options;
        options.Width = Width;
        options.Height = Height;
        options.VSync = false;
        backend = platform::CreateBackend(options);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("no window: ") + e.what()).c_str());
        return;
    }
    RunColumn(state, backend->GetRenderer());
}

}  // namespace

BENCHMARK(BM_DrawColumn_Software)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawColumn_Window)->Unit(benchmark::kMillisecond);
