/*
 * Converts the steady clock's time since its epoch into fractional seconds.
 */
#include "platform/Clock.h"

#include <chrono>

namespace platform {

double NowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
