/*
 * Sets a data file aside under a numbered name in its own folder and limits how many such copies
 * stay. The state lives in the folder itself: the names are listed afresh on each call and their
 * numbers give the age order. A new copy is written or moved to a name that does not exist yet,
 * the folder is synced, and then the oldest surplus copies are removed.
 */
#include "platform/KeptCopies.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/PreferencesStore.h"
#include "platform/ReadFile.h"

namespace platform {

namespace {

namespace fs = std::filesystem;

struct Numbered {
    unsigned long Number;
    fs::path Path;
};

// A bare name such as "data.json" has no parent path, so "." stands in and the directory iterator
// gets a folder it can open.
fs::path FolderOf(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string Prefix(const fs::path& file) { return file.filename().string() + ".bad."; }

// The kept copies of `file` with their numbers, oldest first.
std::vector<Numbered> Listed(const fs::path& file) {
    std::vector<Numbered> copies;
    const std::string prefix = Prefix(file);
    std::error_code error;
    // A folder that cannot be opened or read further ends the loop without an exception; the
    // copies found so far are the answer.
    for (fs::directory_iterator it(FolderOf(file), error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // The name has to be longer than the prefix, so `digits` below is not empty and front() is
        // valid.
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        // At most nine digits fit an unsigned long of any width. A leading zero is refused because
        // Named does not write one, so "07" and "7" cannot both count as 7.
        if (digits.size() > 9 || digits.front() == '0') continue;
        unsigned long number = 0;
        const auto [last, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // from_chars stops at the first character that is no digit: "12x" gives 12 but ends short
        // of the end, so the name is skipped.
        if (problem != std::errc() || last != digits.data() + digits.size()) continue;
        copies.push_back({number, it->path()});
    }
    // Directory order is unspecified, while Prune and KeepAside rely on the lowest number being
    // first and the highest last.
    std::sort(copies.begin(), copies.end(), [](const Numbered& a, const Numbered& b) { return a.Number < b.Number; });
    return copies;
}

fs::path Named(const fs::path& file, unsigned long number) {
    return FolderOf(file) / (Prefix(file) + std::to_string(number));
}

[[noreturn]] void Fail(const std::string& what, const fs::path& file, int code) {
    throw base::Exception("Could not keep " + file.string() + " aside (" + what + "): " + std::strerror(code));
}

// Writes `contents` to a new file `path`; false when `path` exists already.
bool WriteNew(const fs::path& path, const std::string& contents, const fs::path& file) {
    // O_EXCL makes the existence test and the creation one step, so a copy made by another process
    // in between is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        Fail("create " + path.filename().string(), file, errno);
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    auto abandon = [&](const char* step) {
        // errno is saved first because close and unlink may change it before Fail reports it.
        const int code = errno;
        ::close(fd);
        ::unlink(path.c_str());
        Fail(step, file, code);
    };
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            abandon("write the copy");
        }
        // A write may take part of the data: with 10 bytes left and 4 written, the next round
        // starts 4 bytes on with 6 left.
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) abandon("flush the copy");
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(path.c_str());
        Fail("close the copy", file, code);
    }
    return true;
}

// Renames `file` to `path` unless `path` exists; false when it does.
bool MoveNew(const fs::path& file, const fs::path& path) {
    if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // These codes mean that the kernel or file system lacks the flag, so the link below is tried;
    // other errors are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) Fail("rename", file, errno);
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(file.c_str(), path.c_str()) != 0) {
        if (errno == EEXIST) return false;
        Fail("link", file, errno);
    }
    ::unlink(file.c_str());
    return true;
}

// With a limit of 5 and copies 3 to 8, number 3 goes. A copy that cannot be removed is logged and
// still dropped from the list, so the loop ends.
void Prune(const fs::path& file) {
    auto copies = Listed(file);
    while (copies.size() > KeptCopyLimit) {
        std::error_code error;
        fs::remove(copies.front().Path, error);
        if (error) spdlog::warn("Could not remove the old copy {}: {}", copies.front().Path.string(), error.message());
        copies.erase(copies.begin());
    }
}

}  // namespace

fs::path KeepAside(const fs::path& file, AsideMode mode) {
    auto copies = Listed(file);
    std::optional<std::string> contents;
    if (mode == AsideMode::Copy) {
        contents = ReadFile(file);
        if (!contents) throw base::Exception("Could not keep " + file.string() + " aside: it cannot be read");
        // Newest first, comparing sizes before contents so that a copy of another length is not
        // read.
        for (auto it = copies.rbegin(); it != copies.rend(); ++it) {
            std::error_code error;
            if (fs::file_size(it->Path, error) != contents->size() || error) continue;
            if (ReadFile(it->Path) == contents) return it->Path;
        }
    }
    unsigned long number = copies.empty() ? 1 : copies.back().Number + 1;
    fs::path aside;
    // Numbers 3 and 7 give 8 as the first try. When that name is taken after all, the loop counts
    // on until one is free.
    for (;; ++number) {
        aside = Named(file, number);
        const bool made = mode == AsideMode::Copy ? WriteNew(aside, *contents, file) : MoveNew(file, aside);
        if (made) break;
    }
    SyncFolder(FolderOf(file));
    Prune(file);
    return aside;
}

std::vector<fs::path> KeptCopies(const fs::path& file) {
    std::vector<fs::path> paths;
    for (auto& copy : Listed(file)) paths.push_back(std::move(copy.Path));
    return paths;
}

}  // namespace platform
