#pragma once
// The output and input of one run: a window with its renderer and events, or a headless stand-in.

#include <memory>
#include <string>
#include <vector>

#include "platform/Event.h"
#include "platform/Renderer.h"

namespace platform {

// The screen as the program measures it.
struct ScreenFacts {
    int Width = 0;     // output width in pixels
    int Height = 0;    // output height in pixels
    float Dpi = 0;     // dots per inch of the display
};

// How to set up the backend.
struct BackendOptions {
    std::string Title = "Lettrix";  // window title
    int Width = 540;                // window width in screen units, or the headless output width in pixels
    int Height = 960;               // window height in screen units, or the headless output height in pixels
    bool Headless = false;          // no window, no video subsystem: an off-screen output and injected events
    bool SoftwareRenderer = false;  // windowed only: use SDL's software renderer even when acceleration exists
    bool VSync = true;              // windowed only: present in step with the display
    bool OwnOpenGl = false;         // windowed only: draw with OpenGL directly rather than through SDL's renderer
    float HeadlessDpi = 160;        // the dots per inch a headless screen reports
};

// Owns the output, its renderer and the source of input events.
class Backend {
public:
    virtual ~Backend() = default;
    // The renderer of the output; lives as long as the backend.
    virtual Renderer& GetRenderer() = 0;
    // Appends the events that arrived since the last call, in order.
    virtual void PollEvents(std::vector<Event>& events) = 0;
    // Waits up to `seconds` until an event arrives (it stays for the next PollEvents); headless
    // backends answer at once.
    virtual void WaitForEvent(double seconds) { (void)seconds; }
    // Starts delivering TextInput events (an input field took focus).
    virtual void StartTextInput() = 0;
    // Stops delivering TextInput events.
    virtual void StopTextInput() = 0;
    // Whether text input is on.
    virtual bool IsTextInputActive() const = 0;
    // Whether `key` is held down now (left Control for the developer shortcuts).
    virtual bool IsKeyHeld(Key key) const = 0;
    // The current size and density of the output.
    virtual ScreenFacts Screen() const = 0;
    // Whether there is no window (tests, benchmarks, --headless).
    virtual bool IsHeadless() const = 0;
};

// The backend `options` ask for: HeadlessBackend or WindowBackend. Throws base::Exception when the
// window or its renderer cannot be made.
std::unique_ptr<Backend> CreateBackend(const BackendOptions& options);

}  // namespace platform
