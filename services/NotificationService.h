#pragma once
// Local and push notifications: four handlers (clicked, received batch, registration failed,
// registration id received) and one initialisation. The desktop build has no push service: its
// registration answers an empty provider and id. Tests script what arrives (scripted/).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

// One notification as it reaches the program.
struct Notification {
    std::int32_t Id = 0;
    std::string Title;
    std::string Text;
    nlohmann::ordered_json UserData = nlohmann::ordered_json::object();  // the payload
};

// How the service is set up.
struct NotificationOptions {
    // Received notifications go to the program's handler rather than straight to the tray.
    bool ProgramHandlesReceived = true;
    // The id of the first local notification.
    std::int32_t FirstNotificationId = 0;
    // Whether local notification ids count up.
    bool IncrementalIds = false;
};

// What the program is told; every handler is optional and runs on the main thread.
struct NotificationHandlers {
    // The player tapped a notification.
    std::function<void(const Notification&)> Clicked;
    // Notifications arrived while the program runs.
    std::function<void(const std::vector<Notification>&)> Received;
    // Push registration failed; the text says why.
    std::function<void(const std::string& error)> RegistrationFailed;
    // Push registration answered; `provider` and `id` are empty when the device has no push service.
    std::function<void(const std::string& provider, const std::string& id)> RegistrationIdReceived;
};

// The notification service as the game uses it.
class NotificationService {
public:
    virtual ~NotificationService() = default;
    // Replaces the handlers; call before Initialize so that no answer is missed.
    virtual void SetHandlers(NotificationHandlers handlers) = 0;
    // Starts the service; the registration answer comes later, on the main thread.
    virtual void Initialize(const NotificationOptions& options) = 0;
};

// The desktop build: no push service. Initialize answers, at the next frame, a registration with an
// empty provider and id; nothing is ever received. Needs a current base::Scheduler.
class DesktopNotifications final : public NotificationService {
public:
    void SetHandlers(NotificationHandlers handlers) override { _handlers = std::move(handlers); }
    void Initialize(const NotificationOptions& options) override;
    // The options given to the last Initialize.
    const NotificationOptions& Options() const { return _options; }

private:
    NotificationHandlers _handlers;
    NotificationOptions _options;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace engine
