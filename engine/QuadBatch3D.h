#pragma once
// Flat 3D quads (the column's plates) projected by a camera into one draw list: back faces
// culled, and quads wholly outside the target, the rest sorted back to front, each quad's layers drawn in order. With every layer's
// picture on one atlas page the whole set is a single geometry call.

#include <array>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Atlas.h"
#include "engine/DrawList.h"
#include "platform/Renderer.h"

namespace engine {

class Camera3D;

// One picture on a quad: an atlas frame tinted by `Color`, covering the part [Min, Max] of the
// quad in quad units (-0.5..0.5 on both axes, y up).
struct QuadLayer {
    AtlasFrame Frame;
    platform::Rgba8 Color;
    glm::vec2 Min{-0.5f, -0.5f};
    glm::vec2 Max{0.5f, 0.5f};
};

class QuadBatch3D {
public:
    // Whether quads whose front (local -z side) faces away from the camera are left out.
    bool CullBackFaces = true;

    // Starts a batch seen by `camera` into a target of `width` x `height` pixels.
    void Begin(const Camera3D& camera, int width, int height);
    // Adds a quad of `size` local units centred on the origin of `world`, facing local -z.
    // Answers false when it was culled, lies behind the camera or falls wholly outside the target.
    bool Add(const glm::mat4& world, glm::vec2 size, std::span<const QuadLayer> layers);
    // Sorts the quads added since Begin back to front and appends their layers to `list`.
    void End(DrawList& list);

    // Quads added since Begin that were kept.
    std::size_t KeptCount() const { return _quads.size(); }
    // Quads culled, behind the camera or outside the target since Begin.
    std::size_t CulledCount() const { return _culled; }

private:
    struct Kept {
        float Depth;
        std::size_t FirstLayer;
        std::size_t LayerCount;
    };
    struct ProjectedLayer {
        platform::Texture* Texture;
        std::array<glm::vec2, 4> Corners;
        glm::vec4 Uv;
        platform::Rgba8 Color;
    };

    // Whether every layer of the quad whose layers start at `firstLayer` lies outside the target.
    bool OutsideTarget(std::size_t firstLayer) const;

    glm::mat4 _worldToClip{1};
    glm::vec3 _cameraPosition{0};
    int _width = 0, _height = 0;
    float _near = 0.3f, _tanHalf = 1, _aspect = 1;
    std::vector<Kept> _quads;
    std::vector<ProjectedLayer> _layers;
    std::size_t _culled = 0;
};

}  // namespace engine
