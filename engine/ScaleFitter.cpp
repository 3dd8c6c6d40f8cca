#include "engine/ScaleFitter.h"

#include <algorithm>

#include "engine/DisplayObject.h"

namespace engine {

void ScaleFitter::Apply() {
    auto* parent = Owner().Parent();
    if (!parent || ReferenceWidth <= 0 || MinimumHeight <= 0) return;
    const glm::vec2 p = parent->Rect().Size();
    if (p.x <= 0 || p.y <= 0) return;
    const float scale = std::min({1.0f, p.x / ReferenceWidth, p.y / MinimumHeight});
    // In own units: the full parent height, and the parent width up to the reference width.
    const glm::vec2 size(std::min(p.x / scale, ReferenceWidth), p.y / scale);
    auto& rect = Owner().Rect();
    rect.SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
    rect.SetPivot({0.5f, 0.5f});
    rect.SetAnchoredPosition({0, 0});
    rect.SetSizeDelta(size);
    rect.SetLocalScale({scale, scale, 1});
}

}  // namespace engine
