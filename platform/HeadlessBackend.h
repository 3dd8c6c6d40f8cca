#pragma once
// A backend with no window: an off-screen software renderer and events that tests inject.

#include <deque>
#include <memory>
#include <set>

#include "platform/Backend.h"
#include "platform/SdlRenderer.h"

namespace platform {

// Draws into memory and replays injected events; needs no display and no SDL video subsystem.
class HeadlessBackend : public Backend {
public:
    // An output of options.Width x options.Height pixels at options.HeadlessDpi.
    explicit HeadlessBackend(const BackendOptions& options = {});

    Renderer& GetRenderer() override { return *_renderer; }
    void PollEvents(std::vector<Event>& events) override;
    void StartTextInput() override { _textInput = true; }
    void StopTextInput() override { _textInput = false; }
    bool IsTextInputActive() const override { return _textInput; }
    bool IsKeyHeld(Key key) const override;
    ScreenFacts Screen() const override;
    bool IsHeadless() const override { return true; }

    // Queues `event` for the next PollEvents. Key events also change what IsKeyHeld reports then;
    // TextInput is delivered whether or not text input is on, so tests can type directly.
    void Inject(Event event);
    // Events queued and not yet polled.
    std::size_t PendingEvents() const { return _queue.size(); }
    // The off-screen renderer, for reading back what was drawn.
    SdlRenderer& GetSdlRenderer() { return *_renderer; }

private:
    std::unique_ptr<SdlRenderer> _renderer;
    float _dpi;
    std::deque<Event> _queue;
    std::set<Key> _held;
    bool _textInput = false;
};

}  // namespace platform
