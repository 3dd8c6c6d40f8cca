#pragma once
// The failure the desktop build's stand-ins for phone-only services answer with.

#include <string>

#include "base/Exceptions.h"

namespace engine {

// The text of every "this service exists only on a phone" answer.
inline constexpr const char* NotAvailableOnThisPlatform = "not available on this platform";

// A phone-only service was asked for something the desktop build cannot do.
class PlatformNotAvailableException : public base::Exception {
public:
    // Carries the standard "not available on this platform" message.
    PlatformNotAvailableException() : base::Exception(NotAvailableOnThisPlatform) {}
};

}  // namespace engine
