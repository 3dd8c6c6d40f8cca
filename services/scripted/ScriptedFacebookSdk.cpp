/*
 * Answers SDK calls from first-in, first-out queues and records what was asked, so callers can run
 * without the real SDK.
 */
#include "services/scripted/ScriptedFacebookSdk.h"

#include <utility>

namespace engine {

base::Task<void> ScriptedFacebookSdk::Initialize() {
    ++_initializeCount;
    // Success sticks: a later call made with success switched off still counts but leaves the SDK
    // initialised.
    if (_initializeSucceeds) _initialized = true;
    co_return;
}

base::Task<FacebookLoginResult> ScriptedFacebookSdk::LogInWithReadPermissions(std::vector<std::string> permissions) {
    _loginPermissions.push_back(std::move(permissions));
    FacebookLoginResult result;
    // A missing script comes back as an error in the result, not as an exception; the permissions
    // are recorded either way.
    if (_logins.empty()) {
        result.Error = "No scripted login";
    } else {
        result = std::move(_logins.front());
        _logins.pop_front();
    }
    co_return result;
}

base::Task<nlohmann::ordered_json> ScriptedFacebookSdk::AppRequest(FacebookAppRequest request) {
    _appRequests.push_back(std::move(request));
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    if (_appRequestResults.empty()) {
        result["error"] = "No scripted app request";
    } else {
        result = std::move(_appRequestResults.front());
        _appRequestResults.pop_front();
    }
    co_return result;
}

void ScriptedFacebookSdk::ScriptLogin(FacebookLoginResult result) { _logins.push_back(std::move(result)); }

void ScriptedFacebookSdk::ScriptAppRequest(nlohmann::ordered_json result) {
    _appRequestResults.push_back(std::move(result));
}

}  // namespace engine
