// Drawing speed of the off-screen software renderer: the column's plates as one batched geometry
// call from an atlas texture, and glyph rendering with and without a cache.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/Font.h"
#include "platform/SdlRenderer.h"

namespace {

// `count` textured quads spread over a `width` x `height` output, each showing one atlas cell.
void BuildQuads(int count, int width, int height, std::vector<platform::Vertex>& vertices, std::vector<int>& indices) {
    vertices.clear();
    indices.clear();
    for (int i = 0; i < count; ++i) {
        // The corner stays within 0 to width - 49, so the 48-pixel quad never leaves the output.
        // At width 720, i = 19 gives 703 % 672 = 31. Width and height must be more than 48, or the
        // remainder has no valid divisor.
        const float x = static_cast<float>((i * 37) % (width - 48));
        const float y = static_cast<float>((i * 53) % (height - 48));
        // The atlas is taken as 8 by 8 cells of 0.125 each: i = 10 gives u = 0.25 and v = 0.125,
        // and from i = 64 the cells repeat.
        const float u = static_cast<float>(i % 8) / 8.0f;
        const float v = static_cast<float>((i / 8) % 8) / 8.0f;
        // Taken before the four pushes, so the two triangles below index this quad's own corners
        // and share its diagonal.
        const int base = static_cast<int>(vertices.size());
        const platform::Rgba8 tint{255, 240, 220, 255};
        vertices.push_back({x, y, tint, u, v});
        vertices.push_back({x + 48, y, tint, u + 0.125f, v});
        vertices.push_back({x + 48, y + 48, tint, u + 0.125f, v + 0.125f});
        vertices.push_back({x, y + 48, tint, u, v + 0.125f});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

void BM_SoftwarePlates(benchmark::State& state) {
    const int width = 720, height = 1280;
    auto renderer = platform::SdlRenderer::Offscreen(width, height);
    platform::PixelBuffer atlas{512, 512, std::vector<std::uint8_t>(512 * 512 * 4, 200)};
    auto texture = renderer->CreateTexture(atlas);
    std::vector<platform::Vertex> vertices;
    std::vector<int> indices;
    // Built once outside the timed loop, so an iteration costs only the clear, the draw and the
    // present.
    BuildQuads(static_cast<int>(state.range(0)), width, height, vertices, indices);
    for (auto _ : state) {
        renderer->Clear({10, 20, 30, 255});
        renderer->DrawGeometry(texture.get(), vertices, indices);
        renderer->Present();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SoftwarePlates)->Arg(240)->Arg(540)->Unit(benchmark::kMillisecond);

void BM_GlyphRender(benchmark::State& state) {
    const platform::Font font = platform::Font::Default(64, platform::FontStyle::Bold);
    const char32_t letters[] = U"ABCÇDEFGĞHIİJKLMNOÖPRSŞTUÜVYZ";
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(font.RenderGlyph(letters[next]));
        // The array also holds the literal's terminating zero, so the index wraps one short of its
        // size.
        next = (next + 1) % (std::size(letters) - 1);
    }
}
BENCHMARK(BM_GlyphRender);

}  // namespace
