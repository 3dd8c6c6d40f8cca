#pragma once
// Pointer events as components receive them, and the handler interfaces components implement.

#include <glm/glm.hpp>

namespace engine {

class DisplayObject;

// One pointer's event: positions in canvas units (y up) and in output pixels (y down).
struct PointerEvent {
    int PointerId = 0;                 // 0 for the mouse, 1 and up for touches
    glm::vec2 Position{0};             // where the pointer is now, canvas units
    glm::vec2 ScreenPosition{0};       // the same in output pixels
    glm::vec2 PressPosition{0};        // where it went down, canvas units
    glm::vec2 Delta{0};                // movement since the previous event of this pointer, canvas units
    bool Dragging = false;             // whether it moved beyond the drag threshold since the press
    DisplayObject* PressTarget = nullptr;  // the object that received the press, if any
    DisplayObject* Hit = nullptr;          // the top-most raycast target under the pointer now
    float WheelDelta = 0;              // notches turned, for scroll events
};

// Receives a press on it or on a child without its own press handler.
class IPointerDownHandler {
public:
    virtual ~IPointerDownHandler() = default;
    // The pointer went down over the object.
    virtual void OnPointerDown(PointerEvent& event) = 0;
};
// Receives the release of a pointer that was pressed on it.
class IPointerUpHandler {
public:
    virtual ~IPointerUpHandler() = default;
    // The pointer that pressed the object went up (anywhere).
    virtual void OnPointerUp(PointerEvent& event) = 0;
};
// Receives a press and release on the same object without a drag in between.
class IPointerClickHandler {
public:
    virtual ~IPointerClickHandler() = default;
    // A tap on the object.
    virtual void OnPointerClick(PointerEvent& event) = 0;
};
// Receives the moment a press turns into a drag.
class IBeginDragHandler {
public:
    virtual ~IBeginDragHandler() = default;
    // The pointer moved beyond the drag threshold.
    virtual void OnBeginDrag(PointerEvent& event) = 0;
};
// Receives every move of a drag.
class IDragHandler {
public:
    virtual ~IDragHandler() = default;
    // The dragging pointer moved.
    virtual void OnDrag(PointerEvent& event) = 0;
};
// Receives the end of a drag.
class IEndDragHandler {
public:
    virtual ~IEndDragHandler() = default;
    // The dragging pointer went up.
    virtual void OnEndDrag(PointerEvent& event) = 0;
};
// Receives mouse-wheel turns over the object.
class IScrollHandler {
public:
    virtual ~IScrollHandler() = default;
    // The wheel turned by event.WheelDelta notches.
    virtual void OnScroll(PointerEvent& event) = 0;
};

}  // namespace engine
