/*
 * Turns off the screen saver only if SDL's video subsystem is running.
 */
#include "platform/ScreenSaver.h"

#include <SDL.h>

namespace platform {

void KeepScreenOn() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_DisableScreenSaver();
}

}  // namespace platform
