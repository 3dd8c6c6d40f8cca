/*
 * Keeps secrets in a map in memory, loaded once by the constructor and written out whole by Save
 * after each change. Get answers from the map and does not look at the file again. Set and Delete
 * change the map first and put it back if saving throws, so memory does not claim something the
 * file lacks.
 */
#include "platform/FileCredentialStore.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/KeptCopies.h"
#include "platform/PreferencesStore.h"

namespace platform {

namespace {

// The whole file, read through a descriptor opened without following links.
std::string ReadPrivateFile(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw base::Exception("Cannot open the credentials file " + path.string() + ": " + std::strerror(errno));
    struct stat info {};
    // The mask 077 covers the group and other bits: mode 0644 leaves 044 and is narrowed, 0600
    // leaves 0. Working on the descriptor means the file checked is the same one that is read.
    if (::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0) {
        // Someone widened the permissions; take them back before reading.
        if (::fchmod(fd, 0600) == 0)
            spdlog::warn("The credentials file {} was readable by others; narrowed to owner only", path.string());
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may overwrite errno.
            int code = errno;
            ::close(fd);
            throw base::Exception("Cannot read the credentials file " + path.string() + ": " + std::strerror(code));
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace

FileCredentialStore::FileCredentialStore(std::filesystem::path path) : _path(std::move(path)) {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling link counts as present and is
    // then refused by the open instead of passing for a missing file.
    if (!std::filesystem::exists(std::filesystem::symlink_status(_path, error))) return;
    // Outside the try block on purpose of effect: a file that cannot be read makes the constructor
    // throw, and only unusable contents are moved aside.
    const std::string text = ReadPrivateFile(_path);
    try {
        // Parse errors quote no part of the file, so no secret reaches the log.
        auto document = nlohmann::json::parse(text, nullptr, false);
        if (document.is_discarded() || !document.is_object()) throw base::FormatException("not a JSON object");
        // Filled separately and moved into the member after the last value passes, so one bad
        // value leaves the store empty, not half loaded.
        std::map<std::string, std::string> secrets;
        for (const auto& [key, value] : document.items()) {
            if (!value.is_string()) throw base::FormatException("a value is not a string");
            secrets[key] = value.get<std::string>();
        }
        _secrets = std::move(secrets);
    } catch (const base::Exception& e) {
        // Kept (never over an earlier copy) rather than lost: the player may still need what it held.
        try {
            const auto aside = KeepAside(_path, AsideMode::Move);
            spdlog::error("The credentials file {} is unreadable ({}); kept as {} and starting empty", _path.string(),
                          e.what(), aside.string());
        } catch (const std::exception& keep) {
            spdlog::error("The credentials file {} is unreadable ({}) and could not be kept aside ({}); starting empty",
                          _path.string(), e.what(), keep.what());
        }
    }
}

std::optional<std::string> FileCredentialStore::Get(const std::string& key) {
    CheckCredentialKey(key);
    auto it = _secrets.find(key);
    return it == _secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void FileCredentialStore::Set(const std::string& key, const std::string& secret) {
    CheckCredentialKey(key);
    // Tried before the map is touched, since Save could not serialise invalid UTF-8.
    try {
        (void)nlohmann::json(secret).dump();
    } catch (const nlohmann::json::exception&) {
        throw base::ArgumentException("A secret must be UTF-8 text");
    }
    auto it = _secrets.find(key);
    // An unchanged secret causes no write.
    if (it != _secrets.end() && it->second == secret) return;
    // Copying the whole map lets one assignment undo both a replaced and a newly added key.
    const auto previous = _secrets;
    _secrets[key] = secret;
    try {
        Save();
    } catch (...) {
        _secrets = previous;
        throw;
    }
}

void FileCredentialStore::Delete(const std::string& key) {
    CheckCredentialKey(key);
    auto it = _secrets.find(key);
    if (it == _secrets.end()) return;
    // Copied because erasing the entry destroys the string it refers to.
    const std::string removed = it->second;
    _secrets.erase(it);
    try {
        Save();
    } catch (...) {
        _secrets[key] = removed;
        throw;
    }
}

void FileCredentialStore::Save() const {
    // Starting from an object makes an empty map save as {} and not null, which the constructor
    // would reject as not an object.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, secret] : _secrets) document[key] = secret;
    // The temporary file is created 0600 and renamed over the old one, so the mode holds throughout.
    WriteFileAtomically(_path, document.dump(2) + "\n");
}

}  // namespace platform
