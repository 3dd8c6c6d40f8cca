#include "platform/DataFolderLock.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

std::string Describe(const std::filesystem::path& folder, const std::optional<long>& holder) {
    std::string text = "Another Lettrix is already using the data folder " + folder.string();
    if (holder) text += " (process " + std::to_string(*holder) + ")";
    return text;
}

// The process id the holder wrote, if the file holds one.
std::optional<long> ReadHolder(int fd) {
    char buffer[32] = {};
    const ssize_t count = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (count <= 0) return std::nullopt;
    long pid = 0;
    const auto [end, problem] = std::from_chars(buffer, buffer + count, pid);
    if (problem != std::errc() || end == buffer || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

DataFolderInUse::DataFolderInUse(std::filesystem::path folder, std::optional<long> holder)
    : base::Exception(Describe(folder, holder)), _folder(std::move(folder)), _holder(holder) {}

DataFolderLock::DataFolderLock(const std::filesystem::path& folder) : _folder(folder) {
    const auto path = folder / FileName;
    // Close-on-exec: a program this one starts must not keep the folder locked after it ends.
    _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
    if (_fd < 0) {
        const int code = errno;
        throw base::Exception("Cannot lock the data folder " + folder.string() + ": " + path.string() + ": " +
                              std::strerror(code));
    }
    int result;
    do result = ::flock(_fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        const auto holder = ReadHolder(_fd);
        ::close(_fd);
        _fd = -1;
        if (code == EWOULDBLOCK) throw DataFolderInUse(folder, holder);
        throw base::Exception("Cannot lock the data folder " + folder.string() + ": " + std::strerror(code));
    }
    // For the message a second instance shows; the lock itself does not depend on it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(_fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(_fd, pid.data(), pid.size(), 0);
    }
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : _folder(std::move(other._folder)), _fd(std::exchange(other._fd, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        if (_fd >= 0) ::close(_fd);
        _folder = std::move(other._folder);
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    // Closing the only descriptor of the open file releases the flock.
    if (_fd >= 0) ::close(_fd);
}

}  // namespace platform
