#include "services/NotificationService.h"

#include <utility>

#include "base/Scheduler.h"

namespace engine {

namespace {
// Runs `work` at the next frame unless the object behind `alive` is gone by then.
void Later(const std::shared_ptr<bool>& alive, std::function<void()> work) {
    base::Scheduler::Current().Post([alive = std::weak_ptr<bool>(alive), work = std::move(work)] {
        if (alive.lock()) work();
    });
}
}  // namespace

void DesktopNotifications::Initialize(const NotificationOptions& options) {
    _options = options;
    Later(_alive, [this] {
        if (_handlers.RegistrationIdReceived) _handlers.RegistrationIdReceived({}, {});
    });
}

}  // namespace engine
