#pragma once
// Where the program keeps its files on this device.

#include <filesystem>
#include <optional>

namespace platform {

// The persistent data folder: the given override (--data-dir) or the user's per-application
// folder. The folder is created when missing; throws base::Exception when that fails.
std::filesystem::path ResolveDataFolder(const std::optional<std::filesystem::path>& override);

}  // namespace platform
