#pragma once
// The real clock of the device, for the frame loop of a windowed run.

namespace platform {

// Seconds on a monotonic clock that never jumps; only differences between readings mean anything.
double NowSeconds();

}  // namespace platform
