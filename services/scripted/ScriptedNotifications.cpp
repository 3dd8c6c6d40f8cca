/*
 * Registration answers go through the scheduler, while clicked and received notifications go
 * straight to their handlers, if set.
 */
#include "services/scripted/ScriptedNotifications.h"

#include <utility>

#include "base/Scheduler.h"

namespace engine {

namespace {
// Runs `work` at the next frame unless the object behind `alive` is gone by then.
void Later(const std::shared_ptr<bool>& alive, std::function<void()> work) {
    // Captures a weak pointer because a shared one would itself keep the flag alive, and the work
    // would run on a destroyed object.
    base::Scheduler::Current().Post([alive = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (alive.lock()) work();
    });
}
}  // namespace

void ScriptedNotifications::Initialize(const NotificationOptions& options) {
    _options = options;
    ++_initializeCount;
    // The script is copied now, so changing it before the next frame affects only later calls; the
    // handlers are read when the work runs.
    Later(_alive, [this, fails = _fails, failure = _failure, provider = _provider, id = _id] {
        if (fails) {
            if (_handlers.RegistrationFailed) _handlers.RegistrationFailed(failure);
        } else if (_handlers.RegistrationIdReceived) {
            _handlers.RegistrationIdReceived(provider, id);
        }
    });
}

void ScriptedNotifications::ScriptRegistration(std::string provider, std::string id) {
    _fails = false;
    _provider = std::move(provider);
    _id = std::move(id);
}

void ScriptedNotifications::ScriptRegistrationFailure(std::string error) {
    // Stays in force for each Initialize until ScriptRegistration clears it.
    _fails = true;
    _failure = std::move(error);
}

void ScriptedNotifications::DeliverClicked(const Notification& notification) {
    if (_handlers.Clicked) _handlers.Clicked(notification);
}

void ScriptedNotifications::DeliverReceived(const std::vector<Notification>& notifications) {
    if (_handlers.Received) _handlers.Received(notifications);
}

}  // namespace engine
