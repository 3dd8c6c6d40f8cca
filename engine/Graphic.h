#pragma once
// The base of components that draw in the rectangle of their object and can be hit by the pointer.

#include "engine/Color.h"
#include "engine/Component.h"

namespace engine {

struct DrawContext;

class Graphic : public Component {
public:
    // The colour the drawing is multiplied by.
    Color Tint = Color::White();
    // Whether the pointer can hit this object through this graphic.
    bool RaycastTarget = true;

    // The colour (for tweens and scenes).
    Color GetColor() const { return Tint; }
    // Sets the colour.
    void SetColor(Color c) { Tint = c; }
    // A transient multiplier set by selectables (pressed / disabled look), not saved in scenes.
    Color StateTint = Color::White();

    // Adds this graphic's quads to the context's draw list.
    virtual void Populate(DrawContext& context) const = 0;

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};

}  // namespace engine
