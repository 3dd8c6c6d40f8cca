#pragma once
// The root canvas: the layout space scaled from a reference resolution to the output.

#include <string_view>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace engine {

class Canvas : public ComponentOf<Canvas> {
public:
    // The layout size the scenes are authored for.
    glm::vec2 ReferenceResolution{1080, 1920};
    // 0 scales by the width ratio, 1 by the height ratio, between blends them logarithmically.
    float MatchWidthOrHeight = 0.5f;

    std::string_view TypeName() const override { return "Canvas"; }

    // Output pixels per canvas unit for an output of `width` x `height` pixels.
    float ScaleFor(int width, int height) const;
    // Output pixels per canvas unit for the output last applied.
    float Scale() const { return _scale; }
    // Canvas size in units for the output last applied.
    glm::vec2 Size() const { return _size; }
    // Resizes the owner's rectangle to cover an output of `width` x `height` pixels.
    void Apply(int width, int height);

private:
    float _scale = 1;
    glm::vec2 _size{1080, 1920};
};

}  // namespace engine
