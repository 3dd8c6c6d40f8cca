#pragma once
// Local and push notifications: four handlers (clicked, received batch, registration failed,
// registration id received) and one initialisation. The desktop build has no push service: its
// registration answers an empty provider and id. Tests script what arrives.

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

// For tests: Initialize answers the scripted registration at the next frame; notifications are
// delivered when the test says so, at once. Needs a current base::Scheduler for Initialize.
class ScriptedNotifications final : public NotificationService {
public:
    void SetHandlers(NotificationHandlers handlers) override { _handlers = std::move(handlers); }
    void Initialize(const NotificationOptions& options) override;

    // The next Initialize answers this registration (the default is an empty provider and id).
    void ScriptRegistration(std::string provider, std::string id);
    // The next Initialize answers a registration failure with `error`.
    void ScriptRegistrationFailure(std::string error);
    // Delivers a tapped notification now.
    void DeliverClicked(const Notification& notification);
    // Delivers a batch of received notifications now.
    void DeliverReceived(const std::vector<Notification>& notifications);

    // How many times Initialize ran, and with what last.
    int InitializeCount() const { return _initializeCount; }
    const NotificationOptions& Options() const { return _options; }

private:
    NotificationHandlers _handlers;
    NotificationOptions _options;
    int _initializeCount = 0;
    std::string _provider;
    std::string _id;
    std::string _failure;
    bool _fails = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace engine
