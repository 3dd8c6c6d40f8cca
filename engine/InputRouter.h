#pragma once
// Routes platform input to the display tree: pointer presses, drags, releases and clicks to the
// top-most raycast target under the pointer; keys and text to the focused keyboard handler; the
// Escape key to the back callback. Touches are tracked for pinches.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/DisplayObject.h"
#include "engine/PointerEvents.h"
#include "platform/Event.h"

namespace engine {

class Stage;

// Receives typed text and keys while it holds the keyboard focus.
class IKeyboardHandler {
public:
    virtual ~IKeyboardHandler() = default;
    // Text typed (UTF-8).
    virtual void OnTextInput(const std::string& text) = 0;
    // A key went down (auto-repeats included).
    virtual void OnKeyDown(const platform::KeyEvent& key) = 0;
    // The focus moved elsewhere.
    virtual void OnFocusLost() = 0;
};

class InputRouter {
public:
    // One finger on the screen: positions in output pixels (y down).
    struct Touch {
        int Id = 0;
        glm::vec2 Position{0};
        glm::vec2 DeltaPosition{0};  // movement since the start of this frame
    };

    // Routes into `stage`'s tree.
    explicit InputRouter(Stage& stage) : _stage(stage) {}

    // Handles one event (window events are the stage's, not handled here).
    void Handle(const platform::Event& event);
    // Starts a new frame: touch movements are measured from here.
    void BeginFrame();

    // Distance in output pixels a press must move before it becomes a drag.
    float DragThreshold = 10;

    // Counts the input block up: while the count is above 0 pointer input is swallowed.
    void BlockInput() { ++_blockCount; }
    // Counts the input block down (no lower bound, like the scene manager's blocker).
    void UnblockInput() { --_blockCount; }
    // Whether pointer input is swallowed.
    bool IsBlocked() const { return _blockCount > 0; }
    // The block count.
    int BlockCount() const { return _blockCount; }

    // The top-most object whose raycast target contains `canvasPoint`, or null.
    DisplayObject* Raycast(glm::vec2 canvasPoint) const;

    // Fingers down now (the mouse is not counted).
    int TouchCount() const { return static_cast<int>(_touches.size()); }
    // Finger `index` in press order; throws base::ArgumentException when out of range.
    Touch GetTouch(int index) const;
    // Whether pointer `id` is down.
    bool IsPointerDown(int id) const;
    // Last known position of the mouse in output pixels.
    glm::vec2 MousePosition() const { return _mouse; }

    // Called when Escape goes down (not on auto-repeat).
    void SetBackHandler(std::function<void()> handler) { _back = std::move(handler); }
    // Whether Escape went down since the last BeginFrame.
    bool WasBackPressed() const { return _backPressed; }
    // Whether the left Control key is held.
    bool IsLeftControlHeld() const { return _leftControl; }
    // Whether `key` is held down outside any focused keyboard handler (a text field keeps its keys).
    bool IsKeyHeld(platform::Key key) const;

    // Gives the keyboard focus to `handler` (a component), taking it from the previous holder.
    void SetFocus(Component* handler);
    // The component holding the keyboard focus, or null.
    Component* Focused() const;
    // Takes the focus away (the holder gets OnFocusLost).
    void ClearFocus() { SetFocus(nullptr); }
    // Called with true when a keyboard handler takes the focus and false when none holds it any
    // more: the program turns the platform's text input (a phone's system keyboard) on and off.
    void SetTextInputSwitch(std::function<void(bool)> textInput) { _textInput = std::move(textInput); }

private:
    struct Press {
        int Id = 0;
        glm::vec2 PressScreen{0};
        glm::vec2 PressCanvas{0};
        glm::vec2 LastCanvas{0};
        ObjectHandle Down, Click, Drag;
        bool Dragging = false;
        bool EligibleForClick = true;
    };

    void PointerDown(int id, glm::vec2 screen);
    void PointerMove(int id, glm::vec2 screen);
    void PointerUp(int id, glm::vec2 screen);
    void Scroll(float notches);
    void Key(const platform::KeyEvent& key);
    PointerEvent MakeEvent(const Press& press, glm::vec2 screen) const;
    Press* FindPress(int id);
    IKeyboardHandler* FocusedHandler() const;
    void SwitchTextInput(bool on);

    Stage& _stage;
    int _blockCount = 0;
    std::vector<Press> _presses;
    std::vector<Touch> _touches;
    std::vector<glm::vec2> _touchFrameStart;
    glm::vec2 _mouse{0};
    std::function<void()> _back;
    bool _backPressed = false;
    bool _leftControl = false;
    std::vector<platform::Key> _held;
    Component* _focus = nullptr;
    std::weak_ptr<char> _focusLife;
    std::function<void(bool)> _textInput;
    bool _textInputOn = false;
};

}  // namespace engine
