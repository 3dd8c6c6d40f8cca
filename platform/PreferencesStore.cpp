/*
 * Keeps string preferences in a map, either in memory only or backed by a JSON file, and supplies
 * the file replacement the second kind relies on. FilePreferences loads its file once in the
 * constructor; reads are then answered from the map, and a change goes through Save to
 * WriteFileAtomically. A file that cannot be parsed is put aside first, and a flag shared by the
 * constructor and Save guards it when that fails. The last two functions recognise and remove
 * temporaries left by interrupted writes, so their name pattern must match the one
 * WriteFileAtomically uses.
 */
#include "platform/PreferencesStore.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/KeptCopies.h"
#include "platform/ReadFile.h"

namespace platform {

std::string MemoryPreferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void MemoryPreferences::SetString(const std::string& key, const std::string& value) { _values[key] = value; }

void MemoryPreferences::DeleteKey(const std::string& key) { _values.erase(key); }

bool MemoryPreferences::HasKey(const std::string& key) const { return _values.count(key) != 0; }

// A missing file leaves the store empty, and no file is created until the first change. A file
// that fails to load is logged, not thrown, so the program can still start.
FilePreferences::FilePreferences(std::filesystem::path path) : _path(std::move(path)) {
    std::error_code error;
    if (!std::filesystem::exists(_path, error)) return;
    // An unreadable file counts as a broken one: it is put aside like one.
    const std::string text = ReadFile(_path).value_or(std::string());
    try {
        // Empty text is not valid JSON, so an empty or unreadable file throws here and takes the
        // same path as a damaged one.
        auto document = nlohmann::json::parse(text);
        if (!document.is_object()) throw base::FormatException("not a JSON object");
        // Filled separately and moved into _values only when every entry has passed, so a bad
        // entry halfway through leaves the store empty rather than half loaded.
        std::map<std::string, std::string> values;
        for (const auto& [key, value] : document.items()) {
            if (!value.is_string()) throw base::FormatException("the value of \"" + key + "\" is not a string");
            values[key] = value.get<std::string>();
        }
        _values = std::move(values);
    } catch (const std::exception& e) {
        // KeepAside can throw as well; this inner try turns that into the flag that Save checks.
        try {
            const auto aside = KeepAside(_path, AsideMode::Move);
            spdlog::error("Preferences file {} is unreadable ({}); kept as {} and starting with defaults",
                          _path.string(), e.what(), aside.string());
        } catch (const std::exception& failure) {
            _originalAtRisk = true;
            spdlog::error("Preferences file {} is unreadable ({}) and could not be kept aside ({}); starting with "
                          "defaults, and it is not replaced until a copy is kept",
                          _path.string(), e.what(), failure.what());
        }
    }
}

std::string FilePreferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void FilePreferences::SetString(const std::string& key, const std::string& value) {
    auto it = _values.find(key);
    // Storing the value a key already has costs no disk write. A new key is written even when its
    // value is empty, since HasKey tells the two apart.
    if (it != _values.end() && it->second == value) return;
    _values[key] = value;
    Save();
}

void FilePreferences::DeleteKey(const std::string& key) {
    // erase answers how many entries went, so an absent key causes no write.
    if (_values.erase(key)) Save();
}

bool FilePreferences::HasKey(const std::string& key) const { return _values.count(key) != 0; }

// Writes the whole map each time. It can be const because the only member it changes,
// _originalAtRisk, is mutable.
void FilePreferences::Save() const {
    if (_originalAtRisk) {
        std::error_code error;
        if (std::filesystem::exists(_path, error)) {
            try {
                // Copy, where the constructor tried Move: the original stays at its path until the
                // new file is renamed over it.
                const auto aside = KeepAside(_path, AsideMode::Copy);
                spdlog::warn("Preferences file {} is kept as {} before it is replaced", _path.string(), aside.string());
            } catch (const std::exception& e) {
                throw base::Exception("The preferences are not saved, so as not to replace " + _path.string() +
                                      " before a copy of it is kept: " + e.what());
            }
        }
        // Reached only when no copy was needed or one was made; a failed copy throws above, so the
        // next save tries again.
        _originalAtRisk = false;
    }
    // Starts as an explicit object so that an empty map is written as {} and not as null, which
    // the constructor would reject.
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : _values) document[key] = value;
    // dump throws on text that is not valid UTF-8, and it does so before the file is touched.
    WriteFileAtomically(_path, document.dump(2) + "\n");
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& contents) {
    std::error_code error;
    // The error is not checked here: if the folder is still absent, creating the temporary fails
    // and reports it.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    // A name of its own per write: two writers of one file must never share a temporary.
    std::string name = path.string() + ".XXXXXX.tmp";
    // The 4 is the length of ".tmp", the suffix after the six places. The call writes the chosen
    // letters into name itself, so name is the real file name from here on.
    const int fd = ::mkostemps(name.data(), 4, O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        throw base::Exception("Could not create a temporary file for " + path.string() + ": " + std::strerror(code));
    }
    const std::filesystem::path temporary = name;
    // Takes errno before removing the temporary, because the removal may change it. It always
    // throws, so no caller continues after it.
    auto fail = [&](const char* step) {
        const int code = errno;
        std::filesystem::remove(temporary, error);
        throw base::Exception(std::string("Could not ") + step + " " + path.string() + ": " + std::strerror(code));
    };
    const char* data = contents.data();
    std::size_t left = contents.size();
    // write may accept only part of the data: if 4096 of 10000 bytes go, the next turn starts 4096
    // further on with 5904 left. Empty contents skip the loop and give an empty file.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            // A signal arrived before anything was written, so the same piece is tried again.
            if (errno == EINTR) continue;
            ::close(fd);
            fail("write");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on a file with missing contents.
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("flush");
    }
    if (::close(fd) != 0) fail("close");
    // Both names are in one folder, so rename replaces the target in a single step and readers see
    // either the old file or the new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("replace");
    // Without this the rename itself may be lost on a power cut, leaving the old file.
    SyncFolder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

// Only warns, because by the time WriteFileAtomically calls it the new file is already in place.
void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int code = errno;
        spdlog::warn("Could not flush the folder {} to disk: {}", folder.string(), std::strerror(code));
    }
    if (fd >= 0) ::close(fd);
}

bool IsAtomicWriteTemporary(const std::string& name) {
    // "<name>.XXXXXX.tmp": mkostemps fills the six places with letters and digits.
    constexpr std::size_t tail = 11;  // ".XXXXXX.tmp"
    // At least one character must stand before the tail, so ".a1B2c3.tmp", exactly 11 long, is
    // refused.
    if (name.size() <= tail || name.compare(name.size() - 4, 4, ".tmp") != 0) return false;
    // For "prefs.json.a1B2c3.tmp", 21 characters long, this is 10, and places 11 to 16 must be
    // letters or digits.
    const std::size_t dot = name.size() - tail;
    if (name[dot] != '.') return false;
    for (std::size_t i = dot + 1; i < dot + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code error;
    // A folder that cannot be opened sets error, which ends the loop at once with 0 removed. The
    // entries use error codes of their own, so trouble with one file does not stop the walk.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || !IsAtomicWriteTemporary(it->path().filename().string())) continue;
        std::error_code gone;
        if (std::filesystem::remove(it->path(), gone)) ++removed;
    }
    if (removed > 0) spdlog::info("Removed {} temporary file(s) an interrupted save left in {}", removed, folder.string());
    return removed;
}

}  // namespace platform
