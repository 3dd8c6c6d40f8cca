/*
 * Turns platform pointer, wheel, key and text events into handler calls on the stage's objects. A
 * pointer press picks its targets once, by a raycast and a walk up the parents; later moves and
 * the release find that press by pointer id and go to the same targets. Keys and text go to the
 * focused component, and without one the keys feed the held list and the back action. Handlers may
 * destroy objects or change the presses, so targets are kept as handles and presses are looked up
 * again after calls. BeginFrame has to come before the frame's events, as it clears the back flag
 * and touch deltas.
 */
#include "engine/InputRouter.h"

#include <algorithm>
#include <variant>

#include "engine/CanvasGroup.h"
#include "engine/Graphic.h"
#include "engine/RectMask.h"
#include "engine/Stage.h"

namespace engine {

namespace {

// The first object from `from` upwards with a running component implementing I.
template <class I>
DisplayObject* FindHandler(DisplayObject* from) {
    // The nearest object wins, starting with the one hit, so a press on a button's label finds the
    // button.
    for (DisplayObject* o = from; o; o = o->Parent())
        for (auto& c : o->Components())
            if (c->IsActiveAndEnabled() && dynamic_cast<I*>(c.get())) return o;
    return nullptr;
}

// Calls `call` on every running component of `object` implementing I.
template <class I, class F>
void Execute(DisplayObject* object, F&& call) {
    if (!object) return;
    // A handler may destroy the object and with it the components still in the list, so its life
    // is checked before each call. The running state is checked there too, since one handler may
    // disable the next.
    auto life = object->Liveness();
    auto components = object->GetComponents<I>();
    for (auto* handler : components) {
        if (life.expired()) return;
        auto* component = dynamic_cast<Component*>(handler);
        if (component && component->IsActiveAndEnabled()) call(*handler);
    }
}

// Walks the tree depth first and lets each later match overwrite `hit`, so children win over their
// parent and later siblings over earlier ones.
void RaycastInto(DisplayObject& object, glm::vec2 p, bool blocking, DisplayObject*& hit) {
    if (!object.ActiveSelf()) return;
    for (auto* group : object.GetComponents<CanvasGroup>()) {
        if (!group->Enabled()) continue;
        // A group normally can only take blocking away; one that ignores its parents starts
        // afresh. Under a parent that does not block, a blocking child group still yields false,
        // but true with IgnoreParentGroups.
        if (group->IgnoreParentGroups) blocking = group->BlocksRaycasts;
        else blocking = blocking && group->BlocksRaycasts;
    }
    // A point outside an enabled mask skips the object and its whole subtree; a hit found earlier
    // stays.
    for (auto* mask : object.GetComponents<RectMask>())
        if (mask->Enabled() && !object.Rect().ContainsWorldPoint(p)) return;
    if (blocking) {
        for (auto* graphic : object.GetComponents<Graphic>())
            if (graphic->Enabled() && graphic->RaycastTarget && object.Rect().ContainsWorldPoint(p)) {
                hit = &object;
                break;
            }
    }
    // Children are visited even when blocking is off, because a group further down may turn it on
    // again.
    for (std::size_t i = 0; i < object.ChildCount(); ++i) RaycastInto(object.Child(i), p, blocking, hit);
}

}  // namespace

DisplayObject* InputRouter::Raycast(glm::vec2 canvasPoint) const {
    DisplayObject* hit = nullptr;
    RaycastInto(_stage.Root(), canvasPoint, true, hit);
    return hit;
}

void InputRouter::Handle(const platform::Event& event) {
    std::visit(
        [this](auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, platform::PointerDown>) PointerDown(e.Id, {e.X, e.Y});
            else if constexpr (std::is_same_v<E, platform::PointerMove>) PointerMove(e.Id, {e.X, e.Y});
            else if constexpr (std::is_same_v<E, platform::PointerUp>) PointerUp(e.Id, {e.X, e.Y});
            else if constexpr (std::is_same_v<E, platform::Wheel>) Scroll(e.Y);
            else if constexpr (std::is_same_v<E, platform::KeyEvent>) Key(e);
            else if constexpr (std::is_same_v<E, platform::TextInput>) {
                // Text typed while no running component holds the focus is dropped.
                if (auto* handler = FocusedHandler()) handler->OnTextInput(e.Text);
            }
        },
        event);
}

void InputRouter::BeginFrame() {
    _backPressed = false;
    // A holder destroyed with the focus never cleared it.
    if (_textInputOn && !Focused()) SwitchTextInput(false);
    for (auto& touch : _touches) touch.DeltaPosition = {0, 0};
}

InputRouter::Touch InputRouter::GetTouch(int index) const {
    if (index < 0 || index >= TouchCount())
        throw base::ArgumentException("Touch index " + std::to_string(index) + " is out of range");
    return _touches[static_cast<std::size_t>(index)];
}

bool InputRouter::IsPointerDown(int id) const {
    return std::any_of(_presses.begin(), _presses.end(), [&](const Press& p) { return p.Id == id; });
}

InputRouter::Press* InputRouter::FindPress(int id) {
    for (auto& p : _presses)
        if (p.Id == id) return &p;
    return nullptr;
}

PointerEvent InputRouter::MakeEvent(const Press& press, glm::vec2 screen) const {
    PointerEvent e;
    e.PointerId = press.Id;
    e.ScreenPosition = screen;
    e.Position = _stage.ScreenToCanvas(screen);
    e.PressPosition = press.PressCanvas;
    // Measured from LastCanvas, so a caller must build the event before moving LastCanvas on.
    e.Delta = e.Position - press.LastCanvas;
    e.Dragging = press.Dragging;
    e.PressTarget = press.Down.Get() ? press.Down.Get() : press.Click.Get();
    e.Hit = Raycast(e.Position);
    return e;
}

void InputRouter::PointerDown(int id, glm::vec2 screen) {
    if (id == 0) _mouse = screen;
    // Touches are tracked ahead of the block test, so the list stays right while input is blocked.
    if (id > 0) {
        _touches.erase(std::remove_if(_touches.begin(), _touches.end(), [&](const Touch& t) { return t.Id == id; }),
                       _touches.end());
        _touches.push_back({id, screen, {0, 0}});
    }
    if (IsBlocked()) return;
    // A second press of the same pointer without a release replaces the first.
    _presses.erase(std::remove_if(_presses.begin(), _presses.end(), [&](const Press& p) { return p.Id == id; }),
                   _presses.end());

    glm::vec2 canvas = _stage.ScreenToCanvas(screen);
    DisplayObject* hit = Raycast(canvas);
    // A press within the focused object's own subtree keeps the focus; one elsewhere, or on
    // nothing, ends it.
    if (auto* focused = Focused(); focused && (!hit || !hit->IsDescendantOf(focused->Owner()))) ClearFocus();

    Press press;
    press.Id = id;
    press.PressScreen = screen;
    press.PressCanvas = canvas;
    press.LastCanvas = canvas;
    // Each kind of handler is searched for separately, so the targets can differ: a button in a
    // scrolling list may take the click while the list takes the drag.
    press.Down = ObjectHandle(FindHandler<IPointerDownHandler>(hit));
    press.Click = ObjectHandle(FindHandler<IPointerClickHandler>(hit));
    press.Drag = ObjectHandle(FindHandler<IDragHandler>(hit));
    // Stored before the handler runs, so the handler already sees this pointer as down. The local
    // copy is used from here on, as a handler may change the stored presses.
    _presses.push_back(press);

    PointerEvent e = MakeEvent(press, screen);
    e.Hit = hit;
    Execute<IPointerDownHandler>(press.Down.Get(), [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
}

void InputRouter::PointerMove(int id, glm::vec2 screen) {
    if (id == 0) _mouse = screen;
    for (auto& touch : _touches)
        if (touch.Id == id) {
            // Several moves in one frame add up: steps of 3 and 4 give a delta of 7.
            touch.DeltaPosition += screen - touch.Position;
            touch.Position = screen;
        }
    if (IsBlocked()) return;
    Press* press = FindPress(id);
    if (!press) return;
    if (!press->Dragging && glm::distance(screen, press->PressScreen) >= DragThreshold) {
        // Past the threshold the press can no longer be a tap, drag handler or not.
        press->EligibleForClick = false;
        if (DisplayObject* drag = press->Drag.Get()) {
            press->Dragging = true;
            PointerEvent e = MakeEvent(*press, screen);
            e.Position = press->PressCanvas;  // a drag begins where the press was
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            // A press held by another object than the one dragged is let go, as if released.
            press = FindPress(id);
            if (!press) return;
            DisplayObject* down = press->Down.Get() ? press->Down.Get() : press->Click.Get();
            if (down && down != press->Drag.Get()) {
                PointerEvent up = MakeEvent(*press, screen);
                Execute<IPointerUpHandler>(down, [&](IPointerUpHandler& h) { h.OnPointerUp(up); });
                press = FindPress(id);
                if (!press) return;
                // With both targets cleared, the later release does not send OnPointerUp to this
                // object a second time.
                press->Down = ObjectHandle();
                press->Click = ObjectHandle();
            }
        }
    }
    if (press->Dragging) {
        PointerEvent e = MakeEvent(*press, screen);
        // Updated after MakeEvent has read it and before the handler can invalidate `press`. From
        // 100, moves to 110 and 115 give deltas of 10 and 5.
        press->LastCanvas = e.Position;
        Execute<IDragHandler>(press->Drag.Get(), [&](IDragHandler& h) { h.OnDrag(e); });
    } else {
        // Followed before a drag as well, so the first drag delta covers the last move only and
        // not the whole way from the press.
        press->LastCanvas = _stage.ScreenToCanvas(screen);
    }
}

void InputRouter::PointerUp(int id, glm::vec2 screen) {
    if (id == 0) _mouse = screen;
    _touches.erase(std::remove_if(_touches.begin(), _touches.end(), [&](const Touch& t) { return t.Id == id; }),
                   _touches.end());
    Press* found = FindPress(id);
    if (!found) return;
    // Copied and removed before any handler runs, so handlers see the pointer as up and may start
    // new presses without disturbing this one.
    Press press = *found;
    _presses.erase(std::remove_if(_presses.begin(), _presses.end(), [&](const Press& p) { return p.Id == id; }),
                   _presses.end());

    PointerEvent e = MakeEvent(press, screen);
    DisplayObject* down = press.Down.Get() ? press.Down.Get() : press.Click.Get();
    // The release always reaches the pressed object so that it never stays pressed; a blocked
    // release never counts as a tap.
    Execute<IPointerUpHandler>(down, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    if (!IsBlocked() && press.EligibleForClick && !press.Dragging) {
        DisplayObject* click = press.Click.Get();
        // The object under the release must lead to the same click target, so sliding from a
        // button's icon to its label still counts as a tap.
        if (click && FindHandler<IPointerClickHandler>(e.Hit) == click)
            Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    // The drag's end comes after the release and is sent even while input is blocked, so a drag
    // that began is also ended.
    if (press.Dragging)
        Execute<IEndDragHandler>(press.Drag.Get(), [&](IEndDragHandler& h) { h.OnEndDrag(e); });
}

void InputRouter::Scroll(float notches) {
    if (IsBlocked()) return;
    // A temporary press that is never stored; with both canvas points at the mouse, the event's
    // Delta is zero.
    Press press;
    press.PressCanvas = press.LastCanvas = _stage.ScreenToCanvas(_mouse);
    PointerEvent e = MakeEvent(press, _mouse);
    e.WheelDelta = notches;
    Execute<IScrollHandler>(FindHandler<IScrollHandler>(e.Hit), [&](IScrollHandler& h) { h.OnScroll(e); });
}

void InputRouter::Key(const platform::KeyEvent& key) {
    // Tracked apart from the other keys, whoever holds the focus, and never passed to the focused
    // component.
    if (key.Code == platform::Key::LeftControl) {
        _leftControl = key.Down;
        return;
    }
    // Releases only update the held list; the focused component receives presses alone.
    if (!key.Down) {
        _held.erase(std::remove(_held.begin(), _held.end(), key.Code), _held.end());
        return;
    }
    // The focused component takes the key whole, so Escape in a text field does not also trigger
    // the back action.
    if (auto* handler = FocusedHandler()) {
        handler->OnKeyDown(key);
        return;
    }
    if (!IsKeyHeld(key.Code)) _held.push_back(key.Code);
    if (key.Code == platform::Key::Escape && !key.Repeat) {
        _backPressed = true;
        if (_back) _back();
    }
}

bool InputRouter::IsKeyHeld(platform::Key key) const {
    return key != platform::Key::Other && std::find(_held.begin(), _held.end(), key) != _held.end();
}

void InputRouter::SetFocus(Component* handler) {
    Component* previous = Focused();
    if (previous == handler) return;
    // Keys held when a text field takes the focus are its own from now on; their releases may never come.
    if (handler) _held.clear();
    // A component that cannot take keys leaves the focus empty, just as null does.
    _focus = handler && dynamic_cast<IKeyboardHandler*>(handler) ? handler : nullptr;
    _focusLife = _focus ? _focus->Liveness() : std::weak_ptr<char>{};
    // The new state is complete before the previous holder is told, so its OnFocusLost already
    // finds itself unfocused. Going from one field straight to another leaves text input on
    // without a switch.
    SwitchTextInput(_focus != nullptr);
    if (previous)
        if (auto* keyboard = dynamic_cast<IKeyboardHandler*>(previous)) keyboard->OnFocusLost();
}

void InputRouter::SwitchTextInput(bool on) {
    if (on == _textInputOn) return;
    _textInputOn = on;
    if (_textInput) _textInput(on);
}

// The liveness is tested before the raw pointer is handed out, so a destroyed holder reads as no
// focus.
Component* InputRouter::Focused() const { return _focusLife.expired() ? nullptr : _focus; }

IKeyboardHandler* InputRouter::FocusedHandler() const {
    Component* focused = Focused();
    // A disabled holder keeps the focus but gets no input, and its keys are then handled as if
    // nothing were focused.
    if (!focused || !focused->IsActiveAndEnabled()) return nullptr;
    return dynamic_cast<IKeyboardHandler*>(focused);
}

}  // namespace engine
