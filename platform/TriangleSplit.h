#pragma once
// Splits textured triangles into smaller ones. SDL's software renderer (2.26) overflows inside its
// triangle blitter when one triangle covers many screen pixels of a large texture, and then reads
// outside the texture (wrong pixels or a crash); triangles below the limits here draw correctly.

#include <span>
#include <vector>

#include "platform/Renderer.h"

namespace platform {

// Largest extent of one triangle, in output pixels and in texels, that is left whole.
struct TriangleLimits {
    float ScreenPixels = 256;
    float Texels = 512;
};

// Appends to `out` the triangles of `vertices` (three at a time through `indices`, or in order when
// there are none) on a texture of `textureWidth` x `textureHeight`, each halved across its longest
// edge until it is within `limits`. Colours and texture coordinates are interpolated linearly.
void SplitLargeTriangles(std::span<const Vertex> vertices, std::span<const int> indices, int textureWidth,
                         int textureHeight, std::vector<Vertex>& out, TriangleLimits limits = {});

}  // namespace platform
