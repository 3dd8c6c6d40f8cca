/*
 * Compares a clock with a due time on each Update and raises an event once that time is reached.
 * Start puts the first due time one full interval ahead, and each firing sets the next.
 */
#include "frame/TavrinTimer.h"

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"

double TavrinTimer::Now() const {
    // A source that was set wins; with neither a source nor a current scheduler, time stands at 0.
    if (_time) return _time();
    auto* scheduler = base::Scheduler::TryCurrent();
    return scheduler ? scheduler->Clock().Time() : 0.0;
}

void TavrinTimer::Start() { _nextFireTime = Now() + Interval; }

void TavrinTimer::Update(double) {
    const double now = Now();
    // Fires at most once per call and does not catch up: with interval 1 and due time 5.0, an
    // Update at 5.3 fires once and sets 6.3.
    if (now < _nextFireTime) return;
    // The next time is set first: a listener may read it or switch the timer off.
    _nextFireTime = now + Interval;
    TimerEvent.Invoke();
}

void TavrinTimer::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("TavrinTimer", [](engine::DisplayObject& object, const nlohmann::ordered_json& properties,
                                                 engine::SceneReadContext& context) {
        const std::string where = object.Path() + ": TavrinTimer";
        auto& timer = object.AddComponent<TavrinTimer>();
        for (const auto& [key, value] : properties.items()) {
            if (key == "type") continue;
            if (key == "interval") {
                if (!value.is_number() || value.get<double>() < 0)
                    throw base::FormatException(where + ": \"interval\" must be a number of seconds, 0 or more");
                timer.Interval = value.get<float>();
            } else if (key == "onTimer") {
                context.BindHandler(timer.TimerEvent, value, where + ".onTimer");
            } else {
                throw base::FormatException(where + ": unknown property \"" + key + "\"");
            }
        }
    });
}
