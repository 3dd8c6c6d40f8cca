#include "base/FrameClock.h"

#include <chrono>

namespace base {

namespace {
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
// Weight of the newest frame in the smoothed frame time.
constexpr double SmoothingWeight = 0.2;
}  // namespace

FrameClock FrameClock::FixedStep(double step) {
    FrameClock clock([] { return 0.0; });
    clock._fixedStep = step > 0 ? step : 1.0 / 60.0;
    return clock;
}

FrameClock::FrameClock(TimeSource source) : _source(source ? std::move(source) : TimeSource(SteadySeconds)) {
    _lastReading = _source();
}

void FrameClock::Advance() {
    double delta;
    if (_fixedStep > 0) {
        delta = _fixedStep;
    } else {
        double now = _source();
        delta = now > _lastReading ? now - _lastReading : 0;
        _lastReading = now;
    }
    ++_frameCount;
    _unscaledDelta = delta;
    _smoothDelta = _frameCount == 1 ? delta : _smoothDelta + (delta - _smoothDelta) * SmoothingWeight;
    // Fixed-step real time is derived from the frame count so that it does not drift.
    _realTime = _fixedStep > 0 ? _fixedStep * static_cast<double>(_frameCount) : _realTime + delta;
    _time += delta * _timeScale;
}

}  // namespace base
