#pragma once
// Keeping the screen awake while the game runs.

namespace platform {

// Stops the screen from dimming or sleeping; does nothing without a video subsystem (headless).
void KeepScreenOn();

}  // namespace platform
