/*
 * Chooses the headless or the windowed backend from the options; an exception from either
 * constructor reaches the caller.
 */
#include "platform/Backend.h"

#include "platform/HeadlessBackend.h"
#include "platform/WindowBackend.h"

namespace platform {

std::unique_ptr<Backend> CreateBackend(const BackendOptions& options) {
    if (options.Headless) return std::make_unique<HeadlessBackend>(options);
    return std::make_unique<WindowBackend>(options);
}

}  // namespace platform
