#pragma once
// Turns SDL's input events into platform events: mouse and touch in output pixels, keys, text.

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "platform/Event.h"

union SDL_Event;

namespace platform {

// Translates SDL events and remembers which keys are held and which finger has which pointer Id.
class SdlEventTranslator {
public:
    // Tells how window coordinates map to output pixels (they differ on high-density screens).
    void SetScale(int windowWidth, int windowHeight, int outputWidth, int outputHeight);
    // Appends the platform events `event` stands for (none for events it does not handle).
    void Translate(const SDL_Event& event, std::vector<Event>& out);
    // Forgets held keys (the window lost focus, so their releases will not arrive).
    void ReleaseKeys();
    // Whether `key` is down now, as far as the translated events tell.
    bool IsKeyHeld(Key key) const;
    // The Key an SDL keycode stands for; Key::Other for the rest.
    static Key KeyFromKeycode(std::int32_t keycode);

private:
    int PointerIdForFinger(std::int64_t finger, bool allocate);

    float _scaleX = 1, _scaleY = 1;
    int _outputWidth = 0, _outputHeight = 0;
    std::set<Key> _held;
    std::map<std::int64_t, int> _fingers;  // SDL finger -> pointer Id (1 and up)
};

}  // namespace platform
