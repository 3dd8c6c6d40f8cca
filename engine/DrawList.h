#pragma once
// Quads of the visible tree in drawing order, batched into one geometry call per run of the same
// texture and clip rectangle.

#include <array>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Color.h"
#include "engine/RectTransform.h"
#include "platform/Renderer.h"

namespace engine {

class DisplayObject;
class Stage;
class SpriteAtlas;
class GlyphAtlas;

// One geometry call: a texture (null for plain colour), an optional clip and its triangles.
struct DrawCommand {
    platform::Texture* Texture = nullptr;
    std::optional<platform::PixelRect> Clip;
    std::vector<platform::Vertex> Vertices;
    std::vector<int> Indices;
    // Number of quads in the call.
    std::size_t QuadCount() const { return Vertices.size() / 4; }
};

class DrawList {
public:
    // Appends a quad (corners in output pixels: lower-left, upper-left, upper-right, lower-right)
    // with texture coordinates `uv` (u0, v0 at the top-left, u1, v1 at the bottom-right).
    void AddQuad(platform::Texture* texture, const std::optional<platform::PixelRect>& clip,
                 const std::array<glm::vec2, 4>& corners, glm::vec4 uv, platform::Rgba8 color);
    // The batched calls so far.
    const std::vector<DrawCommand>& Commands() const { return _commands; }
    // Total quads.
    std::size_t QuadCount() const;
    // Forgets everything (keeping the memory for the next frame's quads).
    void Clear();
    // Issues one DrawGeometry per command, setting the clip before each and removing it at the end.
    void Submit(platform::Renderer& renderer) const;
    // Whether `other` holds the same calls with the same quads (so it draws the same picture).
    bool SameAs(const DrawList& other) const;

private:
    // Appends an empty command, reusing a spare one.
    void StartCommand(platform::Texture* texture, const std::optional<platform::PixelRect>& clip);

    std::vector<DrawCommand> _commands;
    // Emptied commands of earlier frames whose vectors keep their capacity, so a steady frame allocates nothing.
    std::vector<DrawCommand> _spare;
};

// What a graphic needs while it adds its quads.
struct DrawContext {
    DrawList* List = nullptr;
    const Stage* TargetStage = nullptr;
    const DisplayObject* Object = nullptr;
    glm::mat3 World{1};  // the object's local-to-canvas matrix, computed once per object
    Rect Local;          // the object's own rectangle in local space
    float Scale = 1;     // output pixels per local unit (the stage's scale times every level's largest scale)
    float Alpha = 1;  // canvas-group alpha above the object
    std::optional<platform::PixelRect> Clip;
    SpriteAtlas* Sprites = nullptr;
    GlyphAtlas* Glyphs = nullptr;

    // Adds a quad given by a rectangle in the object's local space.
    void AddLocalQuad(platform::Texture* texture, glm::vec2 min, glm::vec2 max, glm::vec4 uv, Color color) const;
};

}  // namespace engine
