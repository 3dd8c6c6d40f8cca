/*
 * Fits the owner's rectangle to an output by blending the width and height ratios into one scale
 * and dividing the pixel size by it.
 */
#include "engine/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/DisplayObject.h"

namespace engine {

float Canvas::ScaleFor(int width, int height) const {
    if (width <= 0 || height <= 0 || ReferenceResolution.x <= 0 || ReferenceResolution.y <= 0) return 1;
    float match = std::clamp(MatchWidthOrHeight, 0.0f, 1.0f);
    float logW = std::log2(static_cast<float>(width) / ReferenceResolution.x);
    float logH = std::log2(static_cast<float>(height) / ReferenceResolution.y);
    // With 1080 x 1920 and a match of 0.5, a 2160 x 1920 output gives logs 1 and 0, so 2^0.5,
    // about 1.41.
    return std::exp2(logW + (logH - logW) * match);
}

void Canvas::Apply(int width, int height) {
    _scale = ScaleFor(width, height);
    _size = {static_cast<float>(std::max(width, 1)) / _scale, static_cast<float>(std::max(height, 1)) / _scale};
    auto& rect = Owner().Rect();
    rect.SetAnchors({0, 0}, {0, 0});
    rect.SetPivot({0, 0});
    rect.SetAnchoredPosition({0, 0});
    rect.SetSizeDelta(_size);
}

}  // namespace engine
