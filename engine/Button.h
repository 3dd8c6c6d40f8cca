#pragma once
// A tappable control: calls its click handlers on a tap while interactable, and tints its
// object's graphic for the pressed and disabled looks.

#include <string_view>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/EventSlot.h"
#include "engine/PointerEvents.h"

namespace engine {

class Button : public ComponentOf<Button>, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
public:
    std::string_view TypeName() const override { return "Button"; }
    void RemapReferences(const CloneMap& map) override { OnClick.Remap(map); }

    // Whether taps are taken (a CanvasGroup above may also switch this off).
    bool Interactable = true;
    // Called on a tap.
    EventSlot OnClick;
    // Graphic tint at rest.
    Color NormalColor = Color::White();
    // Graphic tint while held.
    Color PressedColor = Color::FromBytes(200, 200, 200);
    // Graphic tint while not interactable.
    Color DisabledColor = Color::FromBytes(200, 200, 200, 128);

    // Whether a tap would be taken now.
    bool IsInteractable() const;
    // Switches taps on or off.
    void SetInteractable(bool interactable) { Interactable = interactable; ApplyTint(); }
    // Whether the pointer holds the button.
    bool IsPressed() const { return _pressed; }
    // Calls the click handlers as a tap would, when interactable.
    void Click();

    void OnPointerDown(PointerEvent& event) override;
    void OnPointerUp(PointerEvent& event) override;
    void OnPointerClick(PointerEvent& event) override;

protected:
    void OnEnable() override {
        _pressed = false;
        ApplyTint();
    }
    void OnDisable() override { _pressed = false; ApplyTint(); }
    void Update(double) override { ApplyTint(); }

private:
    void ApplyTint();
    bool _pressed = false;
};

// Pointer events of its object turned into bound handlers (the column frame's press, drag, release,
// tap and mouse wheel).
class EventTrigger : public ComponentOf<EventTrigger>, public IPointerDownHandler, public IPointerUpHandler,
                     public IPointerClickHandler, public IBeginDragHandler, public IDragHandler, public IEndDragHandler,
                     public IScrollHandler {
public:
    std::string_view TypeName() const override { return "EventTrigger"; }
    // Handlers of the press, the release, a tap, the start of a drag, each drag move, the drag's end
    // and a turn of the wheel.
    EventSlot PointerDown, PointerUp, Click, BeginDrag, Drag, EndDrag, Scroll;

    void RemapReferences(const CloneMap& map) override;
    void OnPointerDown(PointerEvent& e) override { PointerDown.Invoke({&e}); }
    void OnPointerUp(PointerEvent& e) override { PointerUp.Invoke({&e}); }
    void OnPointerClick(PointerEvent& e) override { Click.Invoke({&e}); }
    void OnBeginDrag(PointerEvent& e) override { BeginDrag.Invoke({&e}); }
    void OnDrag(PointerEvent& e) override { Drag.Invoke({&e}); }
    void OnEndDrag(PointerEvent& e) override { EndDrag.Invoke({&e}); }
    void OnScroll(PointerEvent& e) override { Scroll.Invoke({&e}); }
};

}  // namespace engine
