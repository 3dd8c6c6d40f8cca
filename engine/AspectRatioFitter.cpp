/*
 * Resizes the owner's rectangle to the ratio on enabling, on each update and when the ratio is
 * set, from one of its own sides or from the parent's size.
 */
#include "engine/AspectRatioFitter.h"

#include <algorithm>

#include "engine/DisplayObject.h"

namespace engine {

void AspectRatioFitter::Apply() {
    if (AspectRatio <= 0) return;
    auto& rect = Owner().Rect();
    switch (AspectMode) {
        case Mode::None: return;
        case Mode::WidthControlsHeight: rect.SetSizeWithCurrentAnchors(1, rect.Size().x / AspectRatio); return;
        case Mode::HeightControlsWidth: rect.SetSizeWithCurrentAnchors(0, rect.Size().y * AspectRatio); return;
        case Mode::FitInParent:
        case Mode::EnvelopeParent: {
            auto* parent = Owner().Parent();
            if (!parent) return;
            glm::vec2 p = parent->Rect().Size();
            if (p.x <= 0 || p.y <= 0) return;
            glm::vec2 size(p.y * AspectRatio, p.y);
            // Both start at the parent's height. With a 400x300 parent and ratio 2, that is
            // 600x300: fitting shrinks it to 400x200 (delta 0, -100), enveloping keeps it (delta
            // 200, 0).
            bool widthBound = AspectMode == Mode::FitInParent ? size.x > p.x : size.x < p.x;
            if (widthBound) size = {p.x, p.x / AspectRatio};
            // Centred, anchored to the whole parent, sized by the difference.
            rect.SetAnchors({0, 0}, {1, 1});
            rect.SetAnchoredPosition({0, 0});
            rect.SetSizeDelta(size - p);
            return;
        }
    }
}

}  // namespace engine
