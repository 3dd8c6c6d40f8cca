/*
 * An atomic flag carries the quit request across threads; nothing here clears it.
 */
#include "platform/Quit.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_quitRequested{false};
}

void RequestQuit() { g_quitRequested = true; }

bool IsQuitRequested() { return g_quitRequested; }

}  // namespace platform
