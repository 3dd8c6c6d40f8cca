#pragma once
// A picture by sprite name in its object's rectangle: stretched (simple) or 9-sliced.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/Atlas.h"
#include "engine/Graphic.h"

namespace engine {

class Camera3D;

class Image : public ComponentOf<Image, Graphic> {
public:
    enum class DrawType { Simple, Sliced };

    std::string_view TypeName() const override { return "Image"; }

    // Sprite name as resources know it ("UI/Panel"); empty draws a plain colour.
    std::string Sprite;
    // Simple stretches the whole picture; Sliced keeps the borders at their size and stretches the middle.
    DrawType Type = DrawType::Simple;
    // Keeps the picture's aspect ratio inside the rectangle (simple drawing only).
    bool PreserveAspect = false;
    // Slice borders in sprite pixels: left, bottom, right, top.
    glm::vec4 Border{0};
    // Sprite pixels per canvas unit (border sizes are divided by it).
    float PixelsPerUnit = 1;

    void Populate(DrawContext& context) const override;

private:
    // The atlas place of the sprite last drawn, so a steady frame looks no name up.
    struct FoundSprite {
        std::string Name;
        std::uint64_t Atlas = 0;
        std::optional<AtlasFrame> Frame;
    };
    mutable FoundSprite _found;
};

// Shows a texture as it is, such as a camera's render target.
class RawImage : public ComponentOf<RawImage, Graphic> {
public:
    std::string_view TypeName() const override { return "RawImage"; }
    // The texture shown (not owned); nothing is drawn while it is null.
    platform::Texture* Texture = nullptr;
    // Part of the texture shown, in texture coordinates (x, y, width, height), y from the top.
    glm::vec4 UvRect{0, 0, 1, 1};
    // A camera whose picture is shown: the UI renderer draws it and sets Texture each frame.
    Camera3D* SourceCamera = nullptr;

    void RemapReferences(const CloneMap& map) override;
    void Populate(DrawContext& context) const override;
};

}  // namespace engine
