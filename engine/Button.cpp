/*
 * Turns pointer events into click handler calls and tints the object's graphic to match the
 * button's state.
 */
#include "engine/Button.h"

#include "engine/CanvasGroup.h"
#include "engine/DisplayObject.h"
#include "engine/Graphic.h"

namespace engine {

bool Button::IsInteractable() const { return Interactable && CanvasGroup::IsInteractable(Owner()); }

void Button::ApplyTint() {
    auto* graphic = Owner().GetComponent<Graphic>();
    if (!graphic) return;
    // Disabled wins over pressed, so a button switched off while held looks disabled.
    graphic->StateTint = !IsInteractable() ? DisabledColor : _pressed ? PressedColor : NormalColor;
}

void Button::Click() {
    if (!IsActiveAndEnabled() || !IsInteractable()) return;
    // No pointer event exists here, so handlers get an empty argument list, unlike on a real tap.
    OnClick.Invoke({});
}

void Button::OnPointerDown(PointerEvent&) {
    if (!IsInteractable()) return;
    _pressed = true;
    ApplyTint();
}

// Not guarded by interactability, so a button disabled during the press is still released.
void Button::OnPointerUp(PointerEvent&) {
    _pressed = false;
    ApplyTint();
}

void Button::OnPointerClick(PointerEvent& event) {
    if (!IsInteractable()) return;
    OnClick.Invoke({&event});
}

void EventTrigger::RemapReferences(const CloneMap& map) {
    for (auto* slot : {&PointerDown, &PointerUp, &Click, &BeginDrag, &Drag, &EndDrag, &Scroll}) slot->Remap(map);
}

}  // namespace engine
