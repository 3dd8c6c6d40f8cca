#pragma once
// Copies of a data file kept aside before it is repaired or replaced: "<file>.bad.<N>", numbered
// upwards so that a later copy never overwrites an earlier one, the newest KeptCopyLimit kept.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace platform {

// How many copies of one file stay; older ones are removed when a new one is made.
inline constexpr std::size_t KeptCopyLimit = 5;

// Whether the file stays where it is (the next save replaces it) or is taken away.
enum class AsideMode { Copy, Move };

// Keeps the current contents of `file` under "<file>.bad.<N>", N one past the highest kept, and
// answers that name; a copy identical to one already kept is not made twice (that one is answered).
// Move takes `file` away. Throws base::Exception, leaving `file` as it was, when that fails.
std::filesystem::path KeepAside(const std::filesystem::path& file, AsideMode mode);

// The copies of `file` that are kept, oldest first.
std::vector<std::filesystem::path> KeptCopies(const std::filesystem::path& file);

}  // namespace platform
