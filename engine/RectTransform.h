#pragma once
// Rectangle layout of a display object, in canvas units with y pointing up:
// anchors (fractions of the parent rectangle), pivot (fraction of the own rectangle), anchored
// position (pivot relative to the anchor reference point) and size delta (size beyond the anchors).

#include <array>

#include <glm/glm.hpp>

namespace engine {

class DisplayObject;

// An axis-aligned rectangle: lower-left corner and size.
struct Rect {
    float X = 0, Y = 0, Width = 0, Height = 0;

    // Lower-left corner.
    glm::vec2 Min() const { return {X, Y}; }
    // Upper-right corner.
    glm::vec2 Max() const { return {X + Width, Y + Height}; }
    // Centre point.
    glm::vec2 Center() const { return {X + Width / 2, Y + Height / 2}; }
    // Whether `p` lies inside (edges included).
    bool Contains(glm::vec2 p) const { return p.x >= X && p.y >= Y && p.x <= X + Width && p.y <= Y + Height; }
    // The overlap of two rectangles (zero-sized when they do not meet).
    static Rect Intersect(const Rect& a, const Rect& b);
    friend bool operator==(const Rect&, const Rect&) = default;
};

class RectTransform {
public:
    explicit RectTransform(DisplayObject& owner) : _owner(&owner) {}
    RectTransform(const RectTransform&) = delete;
    RectTransform& operator=(const RectTransform&) = delete;
    // Copies every layout setting of `other` (not the owner).
    void CopyFrom(const RectTransform& other);

    // The object this transform belongs to.
    DisplayObject& Owner() const { return *_owner; }

    // Lower-left anchor, as a fraction of the parent rectangle.
    glm::vec2 AnchorMin() const { return _anchorMin; }
    // Upper-right anchor, as a fraction of the parent rectangle.
    glm::vec2 AnchorMax() const { return _anchorMax; }
    // The point of the own rectangle that the position refers to, as a fraction of its size.
    glm::vec2 Pivot() const { return _pivot; }
    // Position of the pivot relative to the anchor reference point.
    glm::vec2 AnchoredPosition() const { return _anchoredPosition; }
    // Size beyond the distance between the anchors.
    glm::vec2 SizeDelta() const { return _sizeDelta; }
    // Lower-left corner relative to the lower-left anchor.
    glm::vec2 OffsetMin() const { return _anchoredPosition - _sizeDelta * _pivot; }
    // Upper-right corner relative to the upper-right anchor.
    glm::vec2 OffsetMax() const { return _anchoredPosition + _sizeDelta * (glm::vec2(1) - _pivot); }

    // Sets the lower-left anchor.
    void SetAnchorMin(glm::vec2 v) { _anchorMin = v; }
    // Sets the upper-right anchor.
    void SetAnchorMax(glm::vec2 v) { _anchorMax = v; }
    // Sets both anchors to `v` (a fixed-size rectangle anchored at one point).
    void SetAnchors(glm::vec2 min, glm::vec2 max) { _anchorMin = min; _anchorMax = max; }
    // Sets the pivot; the anchored position is kept, so the rectangle moves.
    void SetPivot(glm::vec2 v) { _pivot = v; }
    // Sets the anchored position.
    void SetAnchoredPosition(glm::vec2 v) { _anchoredPosition = v; }
    // Sets the size delta (keeping the pivot where it is).
    void SetSizeDelta(glm::vec2 v) { _sizeDelta = v; }
    // Moves the lower-left corner keeping the upper-right one.
    void SetOffsetMin(glm::vec2 v);
    // Moves the upper-right corner keeping the lower-left one.
    void SetOffsetMax(glm::vec2 v);
    // Sets the size along one axis (0 = x, 1 = y) keeping the pivot in place.
    void SetSizeWithCurrentAnchors(int axis, float size);

    // Local scale (z used by 3D-looking effects and tweens; x, y scale the drawing).
    glm::vec3 LocalScale() const { return _localScale; }
    // Sets the local scale.
    void SetLocalScale(glm::vec3 v) { _localScale = v; }
    // Local Euler rotation in degrees; only z turns 2D drawing.
    glm::vec3 LocalEulerAngles() const { return _localEuler; }
    // Sets the local Euler rotation in degrees.
    void SetLocalEulerAngles(glm::vec3 v) { _localEuler = v; }
    // Pivot position in the parent's local space (z as set).
    glm::vec3 LocalPosition() const;
    // Moves the pivot to `v` in the parent's local space (changes the anchored position).
    void SetLocalPosition(glm::vec3 v);

    // The own rectangle in local space (origin at the pivot).
    Rect LocalRect() const;
    // LocalRect within a parent whose LocalRect is `parent` (walks down the tree use this).
    Rect LocalRectIn(const Rect& parent) const;
    // LocalMatrix within a parent whose LocalRect is `parent`.
    glm::mat3 LocalMatrixIn(const Rect& parent) const;
    // The size of LocalRect.
    glm::vec2 Size() const { auto r = LocalRect(); return {r.Width, r.Height}; }
    // Local space to parent space.
    glm::mat3 LocalMatrix() const;
    // Local space to canvas space.
    glm::mat3 WorldMatrix() const;
    // Canvas-space corners: lower-left, upper-left, upper-right, lower-right.
    std::array<glm::vec2, 4> WorldCorners() const;
    // Canvas-space bounding box of the corners.
    Rect WorldRect() const;
    // Pivot position in canvas space.
    glm::vec2 WorldPosition() const;
    // Moves the pivot to `p` in canvas space.
    void SetWorldPosition(glm::vec2 p);
    // A canvas point in this object's local space.
    glm::vec2 WorldToLocal(glm::vec2 p) const;
    // A local point in canvas space.
    glm::vec2 LocalToWorld(glm::vec2 p) const;
    // Whether canvas point `p` falls in the own rectangle (rotation and scale honoured).
    bool ContainsWorldPoint(glm::vec2 p) const;

private:
    const RectTransform* ParentRect() const;
    Rect ParentLocalRect() const;

    DisplayObject* _owner;
    glm::vec2 _anchorMin{0.5f};
    glm::vec2 _anchorMax{0.5f};
    glm::vec2 _pivot{0.5f};
    glm::vec2 _anchoredPosition{0.0f};
    glm::vec2 _sizeDelta{100.0f};
    glm::vec3 _localScale{1.0f};
    glm::vec3 _localEuler{0.0f};
    float _localZ = 0;
};

}  // namespace engine
