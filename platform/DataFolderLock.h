#pragma once
// One program per data folder: an exclusive lock on a file in the folder, held for the lock's life.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/Exceptions.h"

namespace platform {

// Another process holds the data folder's lock.
class DataFolderInUse : public base::Exception {
public:
    DataFolderInUse(std::filesystem::path folder, std::optional<long> holder);
    // The folder that is in use.
    const std::filesystem::path& Folder() const { return _folder; }
    // The process id the holder wrote into the lock file, when it could be read.
    const std::optional<long>& Holder() const { return _holder; }

private:
    std::filesystem::path _folder;
    std::optional<long> _holder;
};

// An exclusive flock(2) on "<folder>/Lettrix.lock". The kernel drops it when the process ends,
// however it ends, so a killed run never leaves the folder locked. The file is never removed
// (removing it would let two holders lock two different files).
class DataFolderLock {
public:
    // Name of the lock file inside the data folder.
    static constexpr std::string_view FileName = "Lettrix.lock";

    // Takes the lock of `folder`, without waiting. Throws DataFolderInUse when another holder has it
    // (another process, or another DataFolderLock in this one), base::Exception when the lock file
    // cannot be opened.
    explicit DataFolderLock(const std::filesystem::path& folder);
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    // Releases the lock.
    ~DataFolderLock();

    // The folder this lock holds.
    const std::filesystem::path& Folder() const { return _folder; }

private:
    std::filesystem::path _folder;
    int _fd = -1;
};

}  // namespace platform
