/*
 * Projects quads to pixel corners and holds them until they can be drawn in depth order. Begin
 * takes a snapshot of the camera and the target size, Add culls and projects one quad at a time,
 * and End sorts and emits the result. The layers of a kept quad sit next to each other in _layers,
 * and its entry in _quads records where they start and how many there are.
 */
#include "engine/QuadBatch3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Camera3D.h"

namespace engine {

void QuadBatch3D::Begin(const Camera3D& camera, int width, int height) {
    // This matrix stops at camera space; Add does the perspective division itself with _tanHalf
    // and _aspect.
    _worldToClip = camera.WorldToCamera();
    _cameraPosition = glm::vec3(camera.CameraToWorld()[3]);
    _width = width;
    _height = height;
    _near = camera.NearClip;
    _tanHalf = std::tan(glm::radians(camera.FieldOfView) / 2);
    _aspect = camera.Aspect;
    _quads.clear();
    _layers.clear();
    _culled = 0;
}

bool QuadBatch3D::Add(const glm::mat4& world, glm::vec2 size, std::span<const QuadLayer> layers) {
    const glm::vec3 centre(world[3]);
    if (CullBackFaces) {
        const glm::vec3 front = -glm::vec3(world[2]);
        // Zero means the quad is seen edge on, which is culled too.
        if (glm::dot(front, _cameraPosition - centre) <= 0) {
            ++_culled;
            return false;
        }
    }
    const glm::mat4 toCamera = _worldToClip * world;
    const float depth = (toCamera * glm::vec4(0, 0, 0, 1)).z;
    // Perspective needs every corner in front of the camera; a plate that crosses it is left out.
    const auto project = [&](glm::vec2 local, bool& behind) {
        const glm::vec4 c = toCamera * glm::vec4(local.x * size.x, local.y * size.y, 0, 1);
        // The divisions below may then use a zero or negative depth; the flag makes Add discard
        // those corners.
        if (c.z < _near) behind = true;
        const float x = c.x / (c.z * _tanHalf * _aspect);
        const float y = c.y / (c.z * _tanHalf);
        // Maps -1..1 to pixels and flips y, since output rows count downwards: at 800 x 600, x =
        // 0.5 and y = 0.5 land on (600, 150).
        return glm::vec2((x + 1) * 0.5f * static_cast<float>(_width), (1 - (y + 1) * 0.5f) * static_cast<float>(_height));
    };
    const std::size_t first = _layers.size();
    bool behind = false;
    for (const QuadLayer& layer : layers) {
        ProjectedLayer projected{layer.Frame.Texture,
                                 {project({layer.Min.x, layer.Min.y}, behind), project({layer.Min.x, layer.Max.y}, behind),
                                  project({layer.Max.x, layer.Max.y}, behind), project({layer.Max.x, layer.Min.y}, behind)},
                                 layer.Frame.Uv, layer.Color};
        _layers.push_back(projected);
    }
    if (behind || OutsideTarget(first)) {
        // Cutting back to the old length leaves just the layers of kept quads.
        _layers.resize(first);
        ++_culled;
        return false;
    }
    _quads.push_back({depth, first, layers.size()});
    return true;
}

bool QuadBatch3D::OutsideTarget(std::size_t firstLayer) const {
    glm::vec2 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (std::size_t i = firstLayer; i < _layers.size(); ++i)
        for (const glm::vec2& corner : _layers[i].Corners) {
            low = glm::min(low, corner);
            high = glm::max(high, corner);
        }
    // A quad without layers leaves low and high at their starting extremes and so counts as
    // outside; so does one that merely touches an edge.
    return high.x <= 0 || high.y <= 0 || low.x >= static_cast<float>(_width) || low.y >= static_cast<float>(_height);
}

void QuadBatch3D::End(DrawList& list) {
    // Farthest first; equal depths keep the order they were added in (their layers' order). A plain
    // sort with that tie-break needs no scratch buffer, unlike stable_sort.
    std::sort(_quads.begin(), _quads.end(), [](const Kept& a, const Kept& b) {
        return a.Depth != b.Depth ? a.Depth > b.Depth : a.FirstLayer < b.FirstLayer;
    });
    for (const Kept& quad : _quads) {
        for (std::size_t i = 0; i < quad.LayerCount; ++i) {
            const ProjectedLayer& layer = _layers[quad.FirstLayer + i];
            list.AddQuad(layer.Texture, std::nullopt, layer.Corners, layer.Uv, layer.Color);
        }
    }
    // KeptCount drops to zero here, while CulledCount holds until the next Begin.
    _quads.clear();
    _layers.clear();
}

}  // namespace engine
