#pragma once
// A component that raises an event at an interval of platform time.

#include <functional>
#include <string_view>

#include "engine/Component.h"
#include "engine/EventSlot.h"

namespace engine {
class SceneRegistry;
}

// Raises TimerEvent each time `Interval` seconds have passed since it started or last fired.
class TavrinTimer : public engine::ComponentOf<TavrinTimer> {
public:
    // Reads the platform time in seconds.
    using TimeSource = std::function<double()>;

    TavrinTimer() = default;
    // Copies the interval and the event's bindings.
    TavrinTimer(const TavrinTimer& other)
        : engine::ComponentOf<TavrinTimer>(other), Interval(other.Interval), TimerEvent(other.TimerEvent),
          _time(other._time) {}

    std::string_view TypeName() const override { return "TavrinTimer"; }
    void RemapReferences(const engine::CloneMap& map) override { TimerEvent.Remap(map); }

    // Seconds between two events.
    float Interval = 1;
    // Raised when the interval has passed.
    engine::EventSlot TimerEvent;

    // Reads time from `source` instead of the frame clock's scaled time.
    void SetTimeSource(TimeSource source) { _time = std::move(source); }
    // When the event is raised next, in the time source's seconds.
    double NextFireTime() const { return _nextFireTime; }

    // Makes "TavrinTimer" readable from scene assets: "interval" (seconds) and "onTimer" (a handler).
    static void Register(engine::SceneRegistry& registry);

protected:
    void Start() override;
    void Update(double deltaTime) override;

private:
    double Now() const;

    TimeSource _time;
    double _nextFireTime = 0;
};
