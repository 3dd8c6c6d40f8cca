#pragma once
// Clips the drawing and the pointer hits of everything below its object to the object's rectangle.

#include <string_view>

#include "engine/Component.h"

namespace engine {

class RectMask : public ComponentOf<RectMask> {
public:
    std::string_view TypeName() const override { return "RectMask"; }
};

}  // namespace engine
