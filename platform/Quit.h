#pragma once
// The program's request to end, read by the frame loop.

namespace platform {

// Asks the frame loop to end the process after the current frame.
void RequestQuit();
// Whether an end was requested.
bool IsQuitRequested();

}  // namespace platform
