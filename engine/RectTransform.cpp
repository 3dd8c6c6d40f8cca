/*
 * Derives a rectangle's size, position and matrices from its anchors, pivot and offsets each time
 * they are asked for; nothing is cached, so a change in a parent shows in the next call. Local
 * space has its origin at the pivot. LocalRectIn and LocalMatrixIn work against a given parent
 * rectangle, WorldMatrix chains them from the root down, and the canvas-space queries build on
 * that matrix.
 */
#include "engine/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "engine/DisplayObject.h"

namespace engine {

Rect Rect::Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.X, b.X), y0 = std::max(a.Y, b.Y);
    float x1 = std::min(a.X + a.Width, b.X + b.Width), y1 = std::min(a.Y + a.Height, b.Y + b.Height);
    // Rectangles that merely share an edge count as not meeting.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

void RectTransform::CopyFrom(const RectTransform& o) {
    _anchorMin = o._anchorMin;
    _anchorMax = o._anchorMax;
    _pivot = o._pivot;
    _anchoredPosition = o._anchoredPosition;
    _sizeDelta = o._sizeDelta;
    _localScale = o._localScale;
    _localEuler = o._localEuler;
    _localZ = o._localZ;
}

void RectTransform::SetOffsetMin(glm::vec2 v) {
    // The upper-right offset is read before anything changes. With pivot 0.5, size delta 100 and
    // position 0, setting -30 gives size delta 80 and position 10, so the upper-right offset stays
    // 50.
    glm::vec2 max = OffsetMax();
    _sizeDelta = max - v;
    _anchoredPosition = v + _sizeDelta * _pivot;
}

void RectTransform::SetOffsetMax(glm::vec2 v) {
    glm::vec2 min = OffsetMin();
    _sizeDelta = v - min;
    _anchoredPosition = min + _sizeDelta * _pivot;
}

void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
    Rect parent = ParentLocalRect();
    float parentSize = axis == 0 ? parent.Width : parent.Height;
    // A parent 200 wide with anchors 0.25 and 0.75 supplies 100 by itself, so a size of 150 stores
    // a delta of 50.
    _sizeDelta[axis] = size - parentSize * (_anchorMax[axis] - _anchorMin[axis]);
}

const RectTransform* RectTransform::ParentRect() const {
    auto* parent = _owner->Parent();
    return parent ? &parent->Rect() : nullptr;
}

Rect RectTransform::ParentLocalRect() const {
    auto* parent = ParentRect();
    // Without a parent the rectangle is empty, so the anchors contribute nothing and the size
    // delta is the whole size.
    return parent ? parent->LocalRect() : Rect{};
}

Rect RectTransform::LocalRect() const { return LocalRectIn(ParentLocalRect()); }

Rect RectTransform::LocalRectIn(const Rect& parent) const {
    glm::vec2 size = (_anchorMax - _anchorMin) * glm::vec2(parent.Width, parent.Height) + _sizeDelta;
    return {-_pivot.x * size.x, -_pivot.y * size.y, size.x, size.y};
}

glm::vec3 RectTransform::LocalPosition() const {
    const Rect parent = ParentLocalRect();
    // The reference point lies between the anchors at the pivot's fraction: a parent from x = -100
    // to 100, anchors 0 and 0.5 and pivot 0.5 give -100 + 0.25 * 200 = -50.
    glm::vec2 reference = parent.Min() + (_anchorMin + (_anchorMax - _anchorMin) * _pivot) *
                                             glm::vec2(parent.Width, parent.Height);
    glm::vec2 p = reference + _anchoredPosition;
    return {p.x, p.y, _localZ};
}

void RectTransform::SetLocalPosition(glm::vec3 v) {
    glm::vec3 now = LocalPosition();
    // The reference point does not depend on the anchored position, so shifting by the difference
    // is enough.
    _anchoredPosition += glm::vec2(v.x - now.x, v.y - now.y);
    _localZ = v.z;
}

glm::mat3 RectTransform::LocalMatrix() const { return LocalMatrixIn(ParentLocalRect()); }

glm::mat3 RectTransform::LocalMatrixIn(const Rect& parent) const {
    const glm::vec2 reference = parent.Min() + (_anchorMin + (_anchorMax - _anchorMin) * _pivot) *
                                                   glm::vec2(parent.Width, parent.Height);
    const glm::vec2 p = reference + _anchoredPosition;
    if (_localEuler.z == 0)
        return glm::mat3(glm::vec3(_localScale.x, 0, 0), glm::vec3(0, _localScale.y, 0), glm::vec3(p.x, p.y, 1));
    float radians = glm::radians(_localEuler.z);
    float c = std::cos(radians), s = std::sin(radians);
    // Column-major: T * R * S.
    return glm::mat3(glm::vec3(c * _localScale.x, s * _localScale.x, 0), glm::vec3(-s * _localScale.y, c * _localScale.y, 0),
                     glm::vec3(p.x, p.y, 1));
}

glm::mat3 RectTransform::WorldMatrix() const {
    // Top down, so each rectangle of the chain is computed once.
    std::array<const RectTransform*, 64> chain{};
    std::size_t n = 0;
    for (const RectTransform* r = this; r; r = r->ParentRect()) {
        // Chains deeper than 64 climb from child to root instead, which gives the same product but
        // works out the parent rectangles again at each step.
        if (n == chain.size()) {
            glm::mat3 m = LocalMatrix();
            for (auto* parent = ParentRect(); parent; parent = parent->ParentRect()) m = parent->LocalMatrix() * m;
            return m;
        }
        chain[n++] = r;
    }
    Rect parentRect{};
    glm::mat3 m(1);
    for (std::size_t i = n; i-- > 0;) {
        // chain[0] is this object, so counting down starts at the root. The matrix needs the
        // parent's rectangle, so parentRect moves on after this line.
        m = m * chain[i]->LocalMatrixIn(parentRect);
        parentRect = chain[i]->LocalRectIn(parentRect);
    }
    return m;
}

std::array<glm::vec2, 4> RectTransform::WorldCorners() const {
    Rect r = LocalRect();
    glm::mat3 m = WorldMatrix();
    auto map = [&](float x, float y) { glm::vec3 w = m * glm::vec3(x, y, 1); return glm::vec2(w.x, w.y); };
    return {map(r.X, r.Y), map(r.X, r.Y + r.Height), map(r.X + r.Width, r.Y + r.Height), map(r.X + r.Width, r.Y)};
}

Rect RectTransform::WorldRect() const {
    auto corners = WorldCorners();
    glm::vec2 lo = corners[0], hi = corners[0];
    for (auto& c : corners) {
        lo = glm::min(lo, c);
        hi = glm::max(hi, c);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

glm::vec2 RectTransform::WorldPosition() const {
    glm::mat3 m = WorldMatrix();
    // The third column is where the local origin, the pivot, lands.
    return {m[2].x, m[2].y};
}

void RectTransform::SetWorldPosition(glm::vec2 p) {
    auto* parent = ParentRect();
    glm::vec2 local = parent ? parent->WorldToLocal(p) : p;
    SetLocalPosition({local.x, local.y, _localZ});
}

glm::vec2 RectTransform::WorldToLocal(glm::vec2 p) const {
    glm::mat3 m = WorldMatrix();
    // A zero x or y scale anywhere in the chain leaves no inverse; the pivot's local position is
    // answered instead.
    if (std::abs(glm::determinant(m)) < 1e-12f) return {0, 0};
    glm::vec3 l = glm::inverse(m) * glm::vec3(p, 1);
    return {l.x, l.y};
}

glm::vec2 RectTransform::LocalToWorld(glm::vec2 p) const {
    glm::vec3 w = WorldMatrix() * glm::vec3(p, 1);
    return {w.x, w.y};
}

bool RectTransform::ContainsWorldPoint(glm::vec2 p) const {
    glm::mat3 m = WorldMatrix();
    // Checked here as well because WorldToLocal answers the pivot for a flattened object, which
    // would usually count as a hit.
    if (std::abs(glm::determinant(m)) < 1e-12f) return false;
    return LocalRect().Contains(WorldToLocal(p));
}

}  // namespace engine
