#pragma once
// Frame timing: counts frames and measures scaled and real time between them.

#include <cstdint>
#include <functional>

namespace base {

// Time as the program sees it, advanced once at the start of every frame.
class FrameClock {
public:
    // Reads a monotonic clock in seconds.
    using TimeSource = std::function<double()>;

    // A clock that advances by exactly `step` seconds per frame, whatever the wall clock says.
    static FrameClock FixedStep(double step = 1.0 / 60.0);
    // A clock that measures frames with `source`; the steady system clock when none is given.
    explicit FrameClock(TimeSource source = {});

    // Starts a new frame: counts it and measures the time since the previous one.
    void Advance();

    // Frames started so far; 0 before the first Advance.
    std::int64_t FrameCount() const { return _frameCount; }
    // Scaled seconds of the current frame.
    double DeltaTime() const { return _unscaledDelta * _timeScale; }
    // Real seconds of the current frame.
    double UnscaledDeltaTime() const { return _unscaledDelta; }
    // A moving average of the scaled frame time, steadier than DeltaTime.
    double SmoothDeltaTime() const { return _smoothDelta * _timeScale; }
    // Scaled seconds since the clock began.
    double Time() const { return _time; }
    // Real seconds since the clock began.
    double RealTime() const { return _realTime; }
    // Factor applied to scaled time (1 by default; 0 pauses scaled time).
    double TimeScale() const { return _timeScale; }
    // Sets the factor applied to scaled time from the next frame on; negative values count as 0.
    void SetTimeScale(double scale) { _timeScale = scale < 0 ? 0 : scale; }
    // Whether frames advance by a fixed step rather than by the wall clock.
    bool IsFixedStep() const { return _fixedStep > 0; }
    // The fixed step in seconds, or 0 for a measured clock.
    double FixedStepSeconds() const { return _fixedStep; }

private:
    TimeSource _source;
    double _fixedStep = 0;
    double _lastReading = 0;
    std::int64_t _frameCount = 0;
    double _unscaledDelta = 0;
    double _smoothDelta = 0;
    double _time = 0;
    double _realTime = 0;
    double _timeScale = 1;
};

}  // namespace base
