#pragma once
// The live display tree: a root object with the canvas, the frame steps of the component
// lifecycle, input routing and the conversion between output pixels and canvas units.
//
// Per frame: BeginFrame(); Handle(event)...; Step(deltaTime); ...draw...; EndFrame().

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "engine/Canvas.h"
#include "engine/DisplayObject.h"
#include "engine/InputRouter.h"
#include "engine/ScreenKeyboard.h"
#include "platform/Event.h"

namespace engine {

class Stage {
public:
    // A stage for an output of `width` x `height` pixels.
    explicit Stage(int width = 1080, int height = 1920);
    // Runs OnDisable / OnDestroy for everything still in the tree.
    ~Stage();
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // The root of the live tree (it carries the Canvas).
    DisplayObject& Root() { return *_root; }
    // The root's canvas.
    Canvas& GetCanvas() { return *_canvas; }
    // Input routing for this tree.
    InputRouter& Input() { return _input; }
    // The on-screen keyboard screens open (the built-in TextInputKeyboardService unless replaced).
    ScreenKeyboardService& Keyboard() { return *_keyboard; }
    // Replaces the keyboard service (a platform's own keyboard); null restores the built-in one.
    void SetKeyboard(std::unique_ptr<ScreenKeyboardService> keyboard);

    // Output width in pixels.
    int OutputWidth() const { return _width; }
    // Output height in pixels.
    int OutputHeight() const { return _height; }
    // Resizes the output: the canvas is scaled again.
    void SetOutputSize(int width, int height);
    // Output pixels per canvas unit.
    float Scale() const { return _canvas->Scale(); }

    // Output pixels (y down) to canvas units (y up).
    glm::vec2 ScreenToCanvas(glm::vec2 screen) const;
    // Canvas units (y up) to output pixels (y down).
    glm::vec2 CanvasToScreen(glm::vec2 canvas) const;

    // Starts a frame (input measured from here).
    void BeginFrame() { _input.BeginFrame(); }
    // Handles one platform event: resizes here, everything else goes to the input router.
    void Handle(const platform::Event& event);
    // Runs pending Starts, then Update on every running component, in tree order.
    void Step(double deltaTime);
    // Ends the frame: pending destructions happen.
    void EndFrame() { DisplayObject::FlushDestroyed(); }
    // Step then EndFrame.
    void RunFrame(double deltaTime) {
        BeginFrame();
        Step(deltaTime);
        EndFrame();
    }
    // Frames stepped so far.
    long long FrameCount() const { return _frames; }

private:
    struct Running {
        Component* Item;
        std::weak_ptr<char> Life;
    };
    void CollectRunning(DisplayObject& object);

    std::vector<Running> _running;
    std::uint64_t _runningRevision = 0;
    bool _runningKnown = false;
    bool _prune = false;
    std::unique_ptr<DisplayObject> _root;
    Canvas* _canvas = nullptr;
    InputRouter _input;
    std::unique_ptr<ScreenKeyboardService> _keyboard = std::make_unique<TextInputKeyboardService>();
    int _width, _height;
    long long _frames = 0;
};

}  // namespace engine
