/*
 * Feeds injected events to the caller in the order they were queued, with held keys worked out
 * from the events as PollEvents hands them over rather than when Inject is called.
 */
#include "platform/HeadlessBackend.h"

namespace platform {

HeadlessBackend::HeadlessBackend(const BackendOptions& options)
    : _renderer(SdlRenderer::Offscreen(options.Width, options.Height)), _dpi(options.HeadlessDpi) {}

void HeadlessBackend::Inject(Event event) { _queue.push_back(std::move(event)); }

void HeadlessBackend::PollEvents(std::vector<Event>& events) {
    while (!_queue.empty()) {
        Event event = std::move(_queue.front());
        _queue.pop_front();
        // A repeated key-down leaves the set as it is, so one key-up releases the key. Key::Other
        // is passed on but not tracked.
        if (const auto* key = std::get_if<KeyEvent>(&event); key && key->Code != Key::Other) {
            if (key->Down)
                _held.insert(key->Code);
            else
                _held.erase(key->Code);
        }
        events.push_back(std::move(event));
    }
}

bool HeadlessBackend::IsKeyHeld(Key key) const { return key != Key::Other && _held.count(key) != 0; }

ScreenFacts HeadlessBackend::Screen() const { return {_renderer->OutputWidth(), _renderer->OutputHeight(), _dpi}; }

}  // namespace platform
