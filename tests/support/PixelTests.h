#pragma once
// Small helpers of the renderer tests: pixels read back, solid pictures and one-quad geometry.

#include <array>
#include <cstddef>

#include "platform/Renderer.h"

namespace pixeltests {

// The pixel at (x, y) of an RGBA read-back.
inline platform::Rgba8 PixelAt(const platform::PixelBuffer& pixels, int x, int y) {
    const auto* p = &pixels.Pixels[(static_cast<std::size_t>(y) * pixels.Width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// A picture of one colour.
inline platform::PixelBuffer Solid(int width, int height, platform::Rgba8 color) {
    platform::PixelBuffer pixels{width, height, {}};
    for (int i = 0; i < width * height; ++i) pixels.Pixels.insert(pixels.Pixels.end(), {color.R, color.G, color.B, color.A});
    return pixels;
}

// Two triangles covering the rectangle (x0, y0)-(x1, y1), with texture corners at the rectangle's corners.
struct Quad {
    std::array<platform::Vertex, 4> vertices;
    std::array<int, 6> indices{0, 1, 2, 0, 2, 3};
    Quad(float x0, float y0, float x1, float y1, platform::Rgba8 color = {}) {
        vertices = {platform::Vertex{x0, y0, color, 0, 0}, platform::Vertex{x1, y0, color, 1, 0},
                    platform::Vertex{x1, y1, color, 1, 1}, platform::Vertex{x0, y1, color, 0, 1}};
    }
};

}  // namespace pixeltests
