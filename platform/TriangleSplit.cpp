#include "platform/TriangleSplit.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

Vertex Midpoint(const Vertex& a, const Vertex& b) {
    const auto mix = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x + y + 1) / 2); };
    return {(a.X + b.X) / 2, (a.Y + b.Y) / 2,
            {mix(a.Color.R, b.Color.R), mix(a.Color.G, b.Color.G), mix(a.Color.B, b.Color.B), mix(a.Color.A, b.Color.A)},
            (a.U + b.U) / 2, (a.V + b.V) / 2};
}

struct Splitter {
    float textureWidth, textureHeight;
    TriangleLimits limits;
    std::vector<Vertex>& out;

    // Extent of edge a-b in the units that matter: the larger of its screen and scaled texel lengths.
    float Weight(const Vertex& a, const Vertex& b) const {
        const float screen = std::max(std::abs(a.X - b.X), std::abs(a.Y - b.Y)) / limits.ScreenPixels;
        const float texels = std::max(std::abs(a.U - b.U) * textureWidth, std::abs(a.V - b.V) * textureHeight) / limits.Texels;
        return std::max(screen, texels);
    }

    void Split(const Vertex& a, const Vertex& b, const Vertex& c, int depth) {
        const float ab = Weight(a, b), bc = Weight(b, c), ca = Weight(c, a);
        // Depth bounds the work for absurd input (a triangle wider than the whole coordinate range).
        if (std::max({ab, bc, ca}) <= 1 || depth >= 16) {
            out.push_back(a);
            out.push_back(b);
            out.push_back(c);
            return;
        }
        // Halving the longest edge keeps the pieces well shaped and the winding unchanged.
        if (ab >= bc && ab >= ca) {
            const Vertex m = Midpoint(a, b);
            Split(a, m, c, depth + 1);
            Split(m, b, c, depth + 1);
        } else if (bc >= ca) {
            const Vertex m = Midpoint(b, c);
            Split(a, b, m, depth + 1);
            Split(a, m, c, depth + 1);
        } else {
            const Vertex m = Midpoint(c, a);
            Split(a, b, m, depth + 1);
            Split(m, b, c, depth + 1);
        }
    }
};

}  // namespace

void SplitLargeTriangles(std::span<const Vertex> vertices, std::span<const int> indices, int textureWidth,
                         int textureHeight, std::vector<Vertex>& out, TriangleLimits limits) {
    Splitter splitter{static_cast<float>(std::max(textureWidth, 1)), static_cast<float>(std::max(textureHeight, 1)),
                      limits, out};
    const std::size_t corners = indices.empty() ? vertices.size() : indices.size();
    const auto at = [&](std::size_t k) -> const Vertex& {
        return vertices[indices.empty() ? k : static_cast<std::size_t>(indices[k])];
    };
    for (std::size_t i = 0; i + 2 < corners; i += 3) splitter.Split(at(i), at(i + 1), at(i + 2), 0);
}

}  // namespace platform
