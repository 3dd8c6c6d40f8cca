#pragma once
// A scrolling area: dragging (or the wheel) moves the content object inside the viewport, with
// inertia after a release and an elastic pull back (or a hard clamp) at the ends.

#include <string_view>

#include <glm/glm.hpp>

#include "engine/Component.h"
#include "engine/PointerEvents.h"
#include "engine/RectTransform.h"

namespace engine {

class ScrollView : public ComponentOf<ScrollView>, public IBeginDragHandler, public IDragHandler,
                   public IEndDragHandler, public IScrollHandler {
public:
    enum class Movement { Elastic, Clamped, Unrestricted };

    std::string_view TypeName() const override { return "ScrollView"; }

    // The moving object (its rectangle is the scrolled area).
    DisplayObject* Content = nullptr;
    // The visible window; null means this object.
    DisplayObject* Viewport = nullptr;
    // Whether it scrolls sideways.
    bool Horizontal = false;
    // Whether it scrolls up and down.
    bool Vertical = true;
    // How the ends behave.
    Movement MovementType = Movement::Elastic;
    // Seconds an elastic overshoot takes to settle.
    float Elasticity = 0.1f;
    // Whether it keeps moving after a release.
    bool Inertia = true;
    // Share of the speed left after one second of coasting.
    float DecelerationRate = 0.135f;
    // Canvas units per wheel notch.
    float WheelSensitivity = 60;

    // Current speed in canvas units per second.
    glm::vec2 Velocity() const { return _velocity; }
    // Stops any coasting.
    void StopMovement() { _velocity = {0, 0}; }
    // The content rectangle in the viewport's local space.
    Rect ContentRect() const;
    // The viewport rectangle in its local space.
    Rect ViewportRect() const;
    // Moves the content so its top-left corner meets the viewport's (scrolls to the start).
    void ScrollToStart();
    // How far the content lies outside the allowed range (zero when inside).
    glm::vec2 Overshoot() const;

    void RemapReferences(const CloneMap& map) override;
    void OnBeginDrag(PointerEvent& event) override;
    void OnDrag(PointerEvent& event) override;
    void OnEndDrag(PointerEvent& event) override;
    void OnScroll(PointerEvent& event) override;

protected:
    void OnEnable() override {
        _dragging = false;
        _velocity = _dragDelta = {0, 0};
    }
    void Update(double deltaTime) override;

private:
    DisplayObject& ViewportObject() const;
    void MoveContent(glm::vec2 delta);
    glm::vec2 Offset(glm::vec2 delta) const;

    bool _dragging = false;
    glm::vec2 _pointerStart{0};
    glm::vec2 _contentStart{0};
    glm::vec2 _velocity{0};
    glm::vec2 _lastDragPosition{0};
    double _sinceDrag = 0;
    glm::vec2 _dragDelta{0};
    glm::vec2 _elasticSpeed{0};
};

}  // namespace engine
