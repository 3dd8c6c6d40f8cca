#pragma once
// Lays a portrait layout into any parent: the object keeps a fixed width in its own units and at
// least a minimum height, and is scaled down (never up) when the parent is too narrow or too short,
// so a phone layout stays whole in a wide desktop window.

#include <string_view>

#include "engine/Component.h"

namespace engine {

class ScaleFitter : public ComponentOf<ScaleFitter> {
public:
    std::string_view TypeName() const override { return "ScaleFitter"; }
    // Width of the layout in its own units; the object is never wider than that.
    float ReferenceWidth = 1080;
    // Height the layout needs at the least; a shorter parent scales it down.
    float MinimumHeight = 1600;

    // Centres the object in its parent and sets its size and scale for the parent's size.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update(double) override { Apply(); }
};

}  // namespace engine
