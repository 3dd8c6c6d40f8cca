#pragma once
// Whether the internet may be reachable, as the device's network interfaces tell.

#include <optional>

struct ifaddrs;

namespace platform {

// Answers the reachability question the program asks before it goes online.
class NetworkReachability {
public:
    // `offline` (--offline) makes every answer "unreachable" unless a test override is set.
    explicit NetworkReachability(bool offline = false) : _offline(offline) {}

    // The override when one is set; else false when offline; else whether an interface is usable.
    bool IsReachable() const;
    // Fixes the answer for tests; none goes back to asking the system.
    void SetOverride(std::optional<bool> reachable) { _override = reachable; }
    // The override in force, if any.
    std::optional<bool> Override() const { return _override; }
    // Whether --offline was given.
    bool IsForcedOffline() const { return _offline; }

    // Whether `interfaces` (a getifaddrs list) holds an interface that is up and running, not
    // loopback, with an IPv4 address or an IPv6 address beyond link-local.
    static bool InterfacesReachable(const ifaddrs* interfaces);
    // InterfacesReachable over the system's interfaces now; false when they cannot be listed.
    static bool SystemInterfacesReachable();

private:
    bool _offline;
    std::optional<bool> _override;
};

}  // namespace platform
