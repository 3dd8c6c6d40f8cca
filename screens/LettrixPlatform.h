#pragma once
// The platform services the game's screens use, handed over by the program. Each may be absent
// (null) in a test that does not need it.

#include <functional>
#include <memory>
#include <string>

namespace engine {
class AnalyticsService;
class AdvertisingService;
class FacebookSdk;
class GoogleSignIn;
class NotificationService;
class LogConsole;
}
namespace platform {
class CredentialStore;
class DeviceInfo;
class WebAddressOpener;
}
class TavrinTransport;

struct LettrixPlatform {
    engine::AnalyticsService* Analytics = nullptr;
    engine::AdvertisingService* Advertising = nullptr;
    engine::FacebookSdk* Facebook = nullptr;
    // Google sign-in; none: the desktop's, which answers "not available on this platform".
    engine::GoogleSignIn* Google = nullptr;
    // Where the login secrets live; none: in memory only, for this run.
    platform::CredentialStore* Credentials = nullptr;
    // The device facts the login describes the device with; none: only DeviceUniqueId is known.
    const platform::DeviceInfo* Device = nullptr;
    engine::NotificationService* Notifications = nullptr;
    platform::WebAddressOpener* WebPages = nullptr;
    // The log lines the in-game console shows.
    std::shared_ptr<const engine::LogConsole> Console;
    // The device's stable unique identifier (the one the device-id login sends).
    std::string DeviceUniqueId;
    // Dots per inch of the screen.
    float ScreenDpi = 160;
    // Keeps the screen from dimming or sleeping while the program runs.
    std::function<void()> KeepScreenOn;
    // Whether the device reports internet reachability; absent counts as reachable.
    std::function<bool()> IsInternetReachable;
    // Makes the transport that carries calls to the game server at `serviceUri`; absent: the game
    // runs on its local profile only and every server call fails as unavailable.
    std::function<std::unique_ptr<TavrinTransport>(const std::string& serviceUri)> CreateTransport;
};
