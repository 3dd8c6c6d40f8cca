/*
 * Moves a content rectangle inside a viewport in answer to drags, wheel steps and frame updates.
 * Offset is the shared measure: it gives, per axis, the shift that would bring the content back
 * into range, and the other methods use it to clamp or to pull back. Drag events place the content
 * and add up the pointer's travel; Update turns that travel into a speed once a frame and, after
 * the release, coasts or settles with it.
 */
#include "engine/ScrollView.h"

#include <cmath>

#include "engine/DisplayObject.h"

namespace engine {

// A cloned component must point at the clone's objects, not at those of the original.
void ScrollView::RemapReferences(const CloneMap& map) {
    Content = map.Map(Content);
    Viewport = map.Map(Viewport);
}

DisplayObject& ScrollView::ViewportObject() const { return Viewport ? *Viewport : Owner(); }

Rect ScrollView::ViewportRect() const { return ViewportObject().Rect().LocalRect(); }

Rect ScrollView::ContentRect() const {
    if (!Content) return {};
    auto& viewport = ViewportObject().Rect();
    // The limits start inside out, so the first corner sets both. The result is an axis-aligned
    // box, which also encloses rotated content.
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (auto corner : Content->Rect().WorldCorners()) {
        glm::vec2 p = viewport.WorldToLocal(corner);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

glm::vec2 ScrollView::Offset(glm::vec2 delta) const {
    // How far the content would need to move back to sit inside the range, per axis.
    Rect view = ViewportRect();
    Rect content = ContentRect();
    content.X += delta.x;
    content.Y += delta.y;
    glm::vec2 offset(0);
    for (int axis = 0; axis < 2; ++axis) {
        if ((axis == 0 && !Horizontal) || (axis == 1 && !Vertical)) continue;
        float cMin = axis == 0 ? content.X : content.Y, cSize = axis == 0 ? content.Width : content.Height;
        float vMin = axis == 0 ? view.X : view.Y, vSize = axis == 0 ? view.Width : view.Height;
        float cMax = cMin + cSize, vMax = vMin + vSize;
        if (cSize <= vSize) {
            // Short content stays at the start: its top (y) or left (x) edge meets the viewport's.
            offset[axis] = axis == 0 ? vMin - cMin : vMax - cMax;
        } else if (cMin > vMin) {
            // With a view from 0 to 100, content from 20 to 320 gives -20 here; content from -250
            // to 50 takes the next branch and gives 50.
            offset[axis] = vMin - cMin;
        } else if (cMax < vMax) {
            offset[axis] = vMax - cMax;
        }
    }
    return offset;
}

glm::vec2 ScrollView::Overshoot() const { return -Offset({0, 0}); }

void ScrollView::MoveContent(glm::vec2 delta) {
    if (!Content) return;
    if (!Horizontal) delta.x = 0;
    if (!Vertical) delta.y = 0;
    auto& rect = Content->Rect();
    rect.SetAnchoredPosition(rect.AnchoredPosition() + delta);
    if (MovementType == Movement::Clamped) {
        // Measured after the move, because Offset reads the content's actual position.
        glm::vec2 back = Offset({0, 0});
        rect.SetAnchoredPosition(rect.AnchoredPosition() + back);
    }
}

void ScrollView::ScrollToStart() {
    if (!Content) return;
    Rect view = ViewportRect();
    Rect content = ContentRect();
    glm::vec2 delta(0);
    if (Horizontal) delta.x = view.X - content.X;
    // Y grows upwards, so the start is where the top edges, not the minimum edges, meet.
    if (Vertical) delta.y = (view.Y + view.Height) - (content.Y + content.Height);
    Content->Rect().SetAnchoredPosition(Content->Rect().AnchoredPosition() + delta);
    StopMovement();
}

void ScrollView::OnBeginDrag(PointerEvent& event) {
    if (!Content) return;
    _dragging = true;
    _velocity = {0, 0};
    _pointerStart = event.Position;
    _lastDragPosition = event.Position;
    _contentStart = Content->Rect().AnchoredPosition();
}

void ScrollView::OnDrag(PointerEvent& event) {
    if (!_dragging || !Content) return;
    // Worked out from where the drag began, not from the last position, so rubber-band corrections
    // don't add up from event to event.
    glm::vec2 target = _contentStart + (event.Position - _pointerStart);
    if (!Horizontal) target.x = _contentStart.x;
    if (!Vertical) target.y = _contentStart.y;
    auto& rect = Content->Rect();
    // The unrestricted target has to be applied first, so that Offset can measure how far it
    // overshoots.
    rect.SetAnchoredPosition(target);
    if (MovementType != Movement::Unrestricted) {
        glm::vec2 back = Offset({0, 0});
        if (MovementType == Movement::Clamped) {
            target += back;
        } else {
            // Past an end the content follows the finger less and less (rubber band).
            glm::vec2 view(ViewportRect().Width, ViewportRect().Height);
            for (int axis = 0; axis < 2; ++axis) {
                if (back[axis] == 0 || view[axis] <= 0) continue;
                float over = -back[axis];
                // Approaches the view size but never reaches it: in a view of 100, an overshoot of
                // 50 gives (1 - 1 / 1.275) * 100, about 21.6, so the content sits 21.6 past the
                // end.
                float rubber = (1 - 1 / (std::abs(over) * 0.55f / view[axis] + 1)) * view[axis];
                target[axis] += back[axis] + (over < 0 ? -rubber : rubber);
            }
        }
        rect.SetAnchoredPosition(target);
    }
    // Several drag events can arrive in one frame; Update uses their sum and clears it.
    _dragDelta += event.Position - _lastDragPosition;
    _lastDragPosition = event.Position;
}

void ScrollView::OnEndDrag(PointerEvent&) { _dragging = false; }

void ScrollView::OnScroll(PointerEvent& event) {
    glm::vec2 delta(0, -event.WheelDelta * WheelSensitivity);
    if (!Vertical && Horizontal) delta = {event.WheelDelta * WheelSensitivity, 0};
    MoveContent(delta);
    if (MovementType == Movement::Elastic) Content->Rect().SetAnchoredPosition(Content->Rect().AnchoredPosition() + Offset({0, 0}));
}

void ScrollView::Update(double deltaTime) {
    if (!Content || deltaTime <= 0) return;
    float dt = static_cast<float>(deltaTime);
    if (_dragging) {
        // The speed at release is the drag speed of the last frame, smoothed.
        glm::vec2 speed = _dragDelta / dt;
        // A frame of 0.02 s moves the speed a fifth of the way to the new value; from 0.1 s on it
        // is taken whole. Holding the pointer still lets the speed fade before the release.
        _velocity = _velocity + (speed - _velocity) * std::min(dt * 10, 1.0f);
        _dragDelta = {0, 0};
        return;
    }
    glm::vec2 offset = Offset({0, 0});
    glm::vec2 position = Content->Rect().AnchoredPosition();
    for (int axis = 0; axis < 2; ++axis) {
        if (MovementType == Movement::Elastic && offset[axis] != 0) {
            // Critically damped pull back over about Elasticity seconds.
            float t = std::min(dt / std::max(Elasticity, 1e-3f) * 3, 1.0f);
            // With Elasticity 0.1 and a frame of 0.02 s, t is 0.6, so an offset of 40 shrinks by
            // 24. Below half a unit the rest is closed at once, or it would only get ever smaller.
            float step = offset[axis] * t;
            if (std::abs(offset[axis]) < 0.5f) step = offset[axis];
            position[axis] += step;
            _velocity[axis] = 0;
        } else if (Inertia) {
            // The power makes the decay independent of frame rate: two half steps multiply to one
            // whole step.
            _velocity[axis] *= std::pow(DecelerationRate, dt);
            if (std::abs(_velocity[axis]) < 1) _velocity[axis] = 0;
            position[axis] += _velocity[axis] * dt;
        } else {
            _velocity[axis] = 0;
        }
    }
    // The loop runs on both axes, so a disabled one gets its old position back here.
    if (!Horizontal) position.x = Content->Rect().AnchoredPosition().x;
    if (!Vertical) position.y = Content->Rect().AnchoredPosition().y;
    Content->Rect().SetAnchoredPosition(position);
    // The zero move is made only for the clamp that follows it in MoveContent.
    if (MovementType == Movement::Clamped) MoveContent({0, 0});
}

}  // namespace engine
