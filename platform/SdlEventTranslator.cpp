/*
 * Turns SDL events into the platform's own events and appends them to the caller's list. The mouse
 * is pointer 0 and fingers are numbered from 1, with positions given in output pixels. SetScale
 * supplies the sizes this needs, so it has to be called again when the window or output changes.
 * Finger numbers and held keys are remembered from one Translate call to the next.
 */
#include "platform/SdlEventTranslator.h"

#include <algorithm>

#include <SDL.h>

namespace platform {

void SdlEventTranslator::SetScale(int windowWidth, int windowHeight, int outputWidth, int outputHeight) {
    // A window 800 wide with an output 1600 wide gives 2, so a mouse at x 100 is reported at 200.
    // A window size of 0 falls back to 1 and avoids dividing by zero.
    _scaleX = windowWidth > 0 ? static_cast<float>(outputWidth) / static_cast<float>(windowWidth) : 1.0f;
    _scaleY = windowHeight > 0 ? static_cast<float>(outputHeight) / static_cast<float>(windowHeight) : 1.0f;
    _outputWidth = outputWidth;
    _outputHeight = outputHeight;
}

Key SdlEventTranslator::KeyFromKeycode(std::int32_t keycode) {
    switch (keycode) {
        case SDLK_ESCAPE:
        // The Android back button acts as Escape.
        case SDLK_AC_BACK: return Key::Escape;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::Return;
        case SDLK_BACKSPACE: return Key::Backspace;
        case SDLK_DELETE: return Key::Delete;
        case SDLK_LEFT: return Key::Left;
        case SDLK_RIGHT: return Key::Right;
        case SDLK_UP: return Key::Up;
        case SDLK_DOWN: return Key::Down;
        case SDLK_HOME: return Key::Home;
        case SDLK_END: return Key::End;
        case SDLK_TAB: return Key::Tab;
        case SDLK_LCTRL: return Key::LeftControl;
        default: return Key::Other;
    }
}

// Answers -1 for a finger it does not know unless allocate is set. With fingers 1 and 2 down,
// lifting the first frees 1 for the next finger that lands.
int SdlEventTranslator::PointerIdForFinger(std::int64_t finger, bool allocate) {
    auto it = _fingers.find(finger);
    if (it != _fingers.end()) return it->second;
    if (!allocate) return -1;
    // The lowest free Id, so a lone finger is always 1.
    int id = 1;
    while (std::any_of(_fingers.begin(), _fingers.end(), [id](const auto& entry) { return entry.second == id; })) ++id;
    _fingers[finger] = id;
    return id;
}

void SdlEventTranslator::Translate(const SDL_Event& event, std::vector<Event>& out) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches arrive as finger events of their own.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) return;
            const float x = static_cast<float>(event.button.x) * _scaleX;
            const float y = static_cast<float>(event.button.y) * _scaleY;
            if (event.type == SDL_MOUSEBUTTONDOWN)
                out.emplace_back(PointerDown{0, x, y});
            else
                out.emplace_back(PointerUp{0, x, y});
            return;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return;
            out.emplace_back(PointerMove{0, static_cast<float>(event.motion.x) * _scaleX,
                                         static_cast<float>(event.motion.y) * _scaleY});
            return;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
            float y = event.wheel.preciseY;
            // SDL negates the amounts when the system scrolls in the flipped direction; this
            // undoes it, so Wheel has the same sign either way.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            out.emplace_back(Wheel{y});
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window, not pixels, so they are
            // multiplied by the output size and not by _scaleX: 0.5 of 1600 is 800.
            const float x = event.tfinger.x * static_cast<float>(_outputWidth);
            const float y = event.tfinger.y * static_cast<float>(_outputHeight);
            // Only a touch that starts may take a new number; a motion or lift of an unknown
            // finger is dropped below.
            const int id = PointerIdForFinger(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (id < 0) return;  // a finger that went down before we listened
            if (event.type == SDL_FINGERDOWN) {
                out.emplace_back(PointerDown{id, x, y});
            } else if (event.type == SDL_FINGERMOTION) {
                out.emplace_back(PointerMove{id, x, y});
            } else {
                out.emplace_back(PointerUp{id, x, y});
                // Frees the number only after the PointerUp that carries it has been added.
                _fingers.erase(event.tfinger.fingerId);
            }
            return;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const std::int32_t keycode = event.key.keysym.sym;
            const Key key = KeyFromKeycode(keycode);
            const bool down = event.type == SDL_KEYDOWN;
            // Many keys share Key::Other, so releasing one would wrongly mark the rest as
            // released; none of them is tracked.
            if (key != Key::Other) {
                if (down)
                    _held.insert(key);
                else
                    _held.erase(key);
            }
            // Sent for Key::Other too, where keycode is what tells the keys apart. The last value
            // marks a repeat and is false on release.
            out.emplace_back(KeyEvent{key, keycode, down, down && event.key.repeat != 0});
            return;
        }
        case SDL_TEXTINPUT: out.emplace_back(TextInput{event.text.text}); return;
        case SDL_QUIT: out.emplace_back(QuitRequested{}); return;
        default: return;
    }
}

// Forgets the held keys without producing any KeyEvent, so the caller gets no releases for them.
void SdlEventTranslator::ReleaseKeys() { _held.clear(); }

bool SdlEventTranslator::IsKeyHeld(Key key) const { return key != Key::Other && _held.count(key) != 0; }

}  // namespace platform
