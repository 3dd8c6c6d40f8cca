#pragma once
// The notification service double that tests and UI scripts drive.

#include <memory>
#include <string>
#include <vector>

#include "services/NotificationService.h"

namespace engine {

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
