/*
 * Finishes each task without awaiting anything: Initialize sets the flag IsInitialized reads,
 * while login and the app-request dialog ignore their arguments and return the unavailability text
 * inside the result instead of throwing.
 */
#include "services/FacebookSdk.h"

#include <utility>

#include "services/ServicesErrors.h"

namespace engine {

base::Task<void> DesktopFacebookSdk::Initialize() {
    _initialized = true;
    co_return;
}

base::Task<FacebookLoginResult> DesktopFacebookSdk::LogInWithReadPermissions(std::vector<std::string>) {
    FacebookLoginResult result;
    result.Error = NotAvailableOnThisPlatform;
    co_return result;
}

base::Task<nlohmann::ordered_json> DesktopFacebookSdk::AppRequest(FacebookAppRequest) {
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    result["error"] = NotAvailableOnThisPlatform;
    co_return result;
}

}  // namespace engine
