#pragma once
// The Facebook SDK double that tests and UI scripts drive.

#include <deque>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "services/FacebookSdk.h"

namespace engine {

// For tests: answers come from scripts and complete at once.
class ScriptedFacebookSdk final : public FacebookSdk {
public:
    bool IsInitialized() const override { return _initialized; }
    base::Task<void> Initialize() override;
    base::Task<FacebookLoginResult> LogInWithReadPermissions(std::vector<std::string> permissions) override;
    base::Task<nlohmann::ordered_json> AppRequest(FacebookAppRequest request) override;

    // Whether Initialize leaves the SDK initialised (true by default).
    void SetInitializeSucceeds(bool succeeds) { _initializeSucceeds = succeeds; }
    // Queues the answer of the next login; with none queued a login answers the error "No scripted login".
    void ScriptLogin(FacebookLoginResult result);
    // Queues the result dictionary of the next dialog; with none queued it answers {"error": "No scripted app request"}.
    void ScriptAppRequest(nlohmann::ordered_json result);

    // How many times Initialize ran; the permissions of every login; every dialog opened.
    int InitializeCount() const { return _initializeCount; }
    const std::vector<std::vector<std::string>>& LoginPermissions() const { return _loginPermissions; }
    const std::vector<FacebookAppRequest>& AppRequests() const { return _appRequests; }

private:
    bool _initialized = false;
    bool _initializeSucceeds = true;
    int _initializeCount = 0;
    std::deque<FacebookLoginResult> _logins;
    std::deque<nlohmann::ordered_json> _appRequestResults;
    std::vector<std::vector<std::string>> _loginPermissions;
    std::vector<FacebookAppRequest> _appRequests;
};

}  // namespace engine
