#include "net/TavrinFacebookLoginProvider.h"

#include <ctime>

#include <fmt/format.h>

std::string TavrinFacebookLoginProvider::FormatDateTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

base::Task<TavrinLoginProvider::Json> TavrinFacebookLoginProvider::GetIdentity() {
    if (!_sdkInitialized) {
        co_await InitializeSDK();
        _sdkInitialized = true;
    }
    TavrinFacebookSignInResult result = co_await SignIn();
    Json identity = Json::object();
    identity["provider"] = "facebook";
    identity["userId"] = result.UserId;
    identity["tokenString"] = result.TokenString;
    identity["permissions"] = result.Permissions;
    identity["expirationTime"] = FormatDateTime(result.ExpirationTime);
    co_return identity;
}
