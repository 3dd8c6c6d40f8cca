#pragma once
// Drives a stage the way a user would, for tests and scripts: frames, taps and drags through the
// real pointer path, typed text and keys, and reading what is shown.
//
// Objects are named by path ("Panel/Text - Play", found under any object), by name (the first
// object so named, active ones first), as "@OnPlayClick" (the control bound to that handler) or
// as "SceneClass.FieldName" (the object a scene component's field is bound to).

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/DisplayObject.h"
#include "engine/Stage.h"
#include "platform/Event.h"

namespace engine {

class FrameLoop;

class UiDriver {
public:
    // Drives `stage` alone: its frames step the stage at 1/60 s, with no tasks or tweens.
    explicit UiDriver(Stage& stage);
    // Drives the stage of `loop` (attached by the time the driver is used): frames run the loop,
    // and taps, keys and text arrive through its events step.
    explicit UiDriver(FrameLoop& loop);
    ~UiDriver();
    UiDriver(const UiDriver&) = delete;
    UiDriver& operator=(const UiDriver&) = delete;

    // Runs `count` frames.
    void Frames(int count = 1);
    // Runs frames until the loop's clock has moved on by at least `seconds`: the fixed step's
    // seconds headless, the measured frame times in a window.
    void Seconds(double seconds);
    // Runs frames until `reached` answers true or `seconds` of clock time have passed (checked
    // before each frame); answers `reached()` at the end.
    bool RunUntil(const std::function<bool()>& reached, double seconds);
    // Seconds the loop's clock has run (its unscaled time, so a paused game does not stop a wait).
    double ClockSeconds() const;

    // The object `name` stands for, or null.
    DisplayObject* Find(std::string_view name) const;
    // The object `name` stands for; throws base::ArgumentException naming it when there is none.
    DisplayObject& Require(std::string_view name) const;

    // Presses and releases at the centre of the object on screen (one frame after each), so a
    // covering object or blocked input stops it as it would stop a finger.
    void Tap(std::string_view name);
    // Presses at the object's centre, moves by `pixels` (output pixels, y down) in `steps` frames, releases.
    void Drag(std::string_view name, glm::vec2 pixels, int steps = 5);
    // Presses and releases the mouse at output pixel `screen` (y down), a frame each.
    void TapAt(glm::vec2 screen);
    // Types `text` into whatever holds the keyboard focus.
    void Type(const std::string& text);
    // Presses and releases `key`.
    void Press(platform::Key key);
    // The text of the object's Text (or InputField); throws when it has neither.
    std::string ReadText(std::string_view name) const;
    // Whether the object exists and is active in the hierarchy.
    bool IsActive(std::string_view name) const;
    // The object's centre in output pixels.
    glm::vec2 ScreenCenter(std::string_view name) const;
    // The smallest upright rectangle around the object on screen, in output pixels (y down):
    // x, y of its top-left corner, then width and height.
    glm::vec4 ScreenBounds(std::string_view name) const;

private:
    Stage& GetStage() const;
    // Delivers `event` with the next frame's input.
    void Send(platform::Event event);

    std::unique_ptr<FrameLoop> _ownLoop;
    FrameLoop& _loop;
};

}  // namespace engine
