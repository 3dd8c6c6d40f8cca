/*
 * Answers whether the network may be reachable by inspecting the interface list; nothing is sent.
 * A test override goes before the offline switch, and the system is asked when neither decides.
 */
#include "platform/NetworkReachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

bool NetworkReachability::IsReachable() const {
    if (_override) return *_override;
    if (_offline) return false;
    return SystemInterfacesReachable();
}

bool NetworkReachability::InterfacesReachable(const ifaddrs* interfaces) {
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // getifaddrs may list an interface without an address; reading its family would
        // dereference null.
        if (!entry->ifa_addr) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK)) continue;
        // The list has one entry per address, so the first fitting one settles the answer.
        if (entry->ifa_addr->sa_family == AF_INET) return true;
        if (entry->ifa_addr->sa_family == AF_INET6) {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
            // Every interface that is up has a link-local address; it reaches no further than the cable.
            if (!IN6_IS_ADDR_LINKLOCAL(&address->sin6_addr)) return true;
        }
    }
    return false;
}

bool NetworkReachability::SystemInterfacesReachable() {
    ifaddrs* interfaces = nullptr;
    // On failure no list was allocated, so there is nothing to free.
    if (::getifaddrs(&interfaces) != 0) return false;
    const bool reachable = InterfacesReachable(interfaces);
    ::freeifaddrs(interfaces);
    return reachable;
}

}  // namespace platform
