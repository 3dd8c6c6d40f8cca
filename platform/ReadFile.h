#pragma once
// Whole files read in one call: the size is taken first, so the bytes arrive in one read rather
// than in stream-buffer pieces.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace platform {

// The bytes of the regular file at `path`, or none when it is missing, not a regular file or
// cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& path);

// `text` seen as bytes (for the readers of sounds and pictures).
inline std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace platform
