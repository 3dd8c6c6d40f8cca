/*
 * Owns the SDL window and the renderer that draws into it, and turns SDL's event queue into the
 * program's own events. Construction goes from subsystem to window to renderer, and teardown runs
 * in reverse. The translator shared by the event methods needs the ratio of window size to output
 * size, so the scale is set once a renderer exists and again on each size change.
 */
#include "platform/WindowBackend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/GlRenderer.h"
#include "platform/SdlPixels.h"
#include "platform/SdlRenderer.h"

namespace platform {

namespace {
constexpr Uint32 Subsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;
constexpr float FallbackDpi = 96;
}  // namespace

WindowBackend::WindowBackend(const BackendOptions& options) {
    // Touches are read as finger events; SDL must not also report them as a mouse.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // SDL counts subsystem starts, so each one needs a matching quit. The destructor does not run
    // when the constructor throws, which is why the failure paths below undo the earlier steps
    // themselves.
    if (SDL_InitSubSystem(Subsystems) != 0) throw base::Exception("Cannot open the display: " + SdlError());
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.OwnOpenGl) flags |= SDL_WINDOW_OPENGL;
    _window = SDL_CreateWindow(options.Title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.Width,
                               options.Height, flags);
    if (!_window) {
        std::string error = SdlError();
        SDL_QuitSubSystem(Subsystems);
        throw base::Exception("Cannot open a window: " + error);
    }
    if (options.OwnOpenGl) {
        try {
            _renderer = GlRenderer::ForWindow(_window, options.VSync);
        } catch (const std::exception& e) {
            // A failure here is not fatal: `_renderer` stays null, and the next block tries SDL's
            // renderer on the same window.
            spdlog::warn("{}; drawing through SDL's renderer instead", e.what());
        }
    }
    if (!_renderer) {
        try {
            _renderer = SdlRenderer::ForWindow(
                _window, options.SoftwareRenderer ? RendererChoice::Software : RendererChoice::Automatic, options.VSync);
        } catch (...) {
            SDL_DestroyWindow(_window);
            SDL_QuitSubSystem(Subsystems);
            throw;
        }
    }
    // SDL starts with text input on; fields turn it on when they take focus.
    SDL_StopTextInput();
    UpdateScale();
}

WindowBackend::~WindowBackend() {
    // The renderer draws into the window, so it must go before the window is destroyed.
    _renderer.reset();
    SDL_DestroyWindow(_window);
    SDL_QuitSubSystem(Subsystems);
    // With nothing else open, SDL's own leftovers (its D-Bus connection, hints) go too.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// On a high-DPI display the two sizes differ, for example an 800 x 600 window with 1600 x 1200
// output pixels. Needs both the window and the renderer.
void WindowBackend::UpdateScale() {
    int windowWidth = 0, windowHeight = 0;
    SDL_GetWindowSize(_window, &windowWidth, &windowHeight);
    _translator.SetScale(windowWidth, windowHeight, _renderer->OutputWidth(), _renderer->OutputHeight());
}

// Drains the queue without waiting and appends to `events`, leaving what is already there.
void WindowBackend::PollEvents(std::vector<Event>& events) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type != SDL_WINDOWEVENT) {
            _translator.Translate(event, events);
            continue;
        }
        switch (event.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                // Comes before the Resized event so that input later in the same queue is
                // translated with the new scale.
                UpdateScale();
                events.emplace_back(Resized{_renderer->OutputWidth(), _renderer->OutputHeight()});
                break;
            // The release of a held key may go to another window once focus is lost, so held keys
            // are let go here.
            case SDL_WINDOWEVENT_FOCUS_LOST: _translator.ReleaseKeys(); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_SHOWN: events.emplace_back(Exposed{}); break;
            default: break;
        }
    }
}

void WindowBackend::WaitForEvent(double seconds) {
    // Rounding up keeps a short wait from becoming zero and spinning: 0.0004 s gives 1 ms.
    // Negative values become 0 and return at once, and 25 s is cut to 10000 ms.
    const int milliseconds = static_cast<int>(std::ceil(std::clamp(seconds, 0.0, 10.0) * 1000));
    // Leaves the event queued for the next PollEvents.
    if (milliseconds > 0) SDL_WaitEventTimeout(nullptr, milliseconds);
}

void WindowBackend::StartTextInput() { SDL_StartTextInput(); }

void WindowBackend::StopTextInput() { SDL_StopTextInput(); }

bool WindowBackend::IsTextInputActive() const { return SDL_IsTextInputActive() == SDL_TRUE; }

ScreenFacts WindowBackend::Screen() const {
    float dpi = 0;
    const int display = SDL_GetWindowDisplayIndex(_window);
    // Falls back when the display is unknown, the query fails or the reported density is not
    // positive, so `dpi` is above zero for callers that divide by it.
    if (display < 0 || SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) != 0 || dpi <= 0) dpi = FallbackDpi;
    return {_renderer->OutputWidth(), _renderer->OutputHeight(), dpi};
}

}  // namespace platform
