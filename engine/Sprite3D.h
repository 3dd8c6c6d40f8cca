#pragma once
// A flat picture placed in 3D by its object's Transform3D (local x-y plane, facing local -z), with
// an optional short label drawn over its middle, such as a letter on a plate. Drawn by a Camera3D
// with a target size into its picture (see UiRenderer); back faces are left out.

#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {

class Sprite3D : public ComponentOf<Sprite3D> {
public:
    std::string_view TypeName() const override { return "Sprite3D"; }

    // Picture name as resources know it; empty draws no picture.
    std::string Sprite;
    // Tint of the picture.
    Color Tint = Color::White();
    // Width and height in local units.
    glm::vec2 Size{1, 1};
    // Text drawn centred over the picture (UTF-8); empty draws none.
    std::string Label;
    // Colour of the label.
    Color LabelColor = Color::Black();
    // Height of the label's capital letters as a share of Size.y.
    float LabelHeight = 0.5f;
    // Whether the label is bold.
    bool LabelBold = true;
};

}  // namespace engine
