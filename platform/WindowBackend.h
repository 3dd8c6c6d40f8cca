#pragma once
// The desktop backend: an SDL window, its renderer and its input events.

#include <memory>

#include "platform/Backend.h"
#include "platform/SdlEventTranslator.h"
#include "platform/Renderer.h"

struct SDL_Window;

namespace platform {

// Opens SDL's video subsystem and one resizable window for the life of the object.
class WindowBackend : public Backend {
public:
    // Opens the window options describe. Throws base::Exception when there is no display or no renderer.
    explicit WindowBackend(const BackendOptions& options);
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    Renderer& GetRenderer() override { return *_renderer; }
    void PollEvents(std::vector<Event>& events) override;
    void WaitForEvent(double seconds) override;
    void StartTextInput() override;
    void StopTextInput() override;
    bool IsTextInputActive() const override;
    bool IsKeyHeld(Key key) const override { return _translator.IsKeyHeld(key); }
    ScreenFacts Screen() const override;
    bool IsHeadless() const override { return false; }

    // The SDL window.
    SDL_Window* Window() const { return _window; }

private:
    void UpdateScale();

    SDL_Window* _window = nullptr;
    std::unique_ptr<Renderer> _renderer;  // a GlRenderer or an SdlRenderer
    SdlEventTranslator _translator;
};

}  // namespace platform
