#include "platform/PreferencesStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/ReadFile.h"

namespace platform {

std::string MemoryPreferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void MemoryPreferences::SetString(const std::string& key, const std::string& value) { _values[key] = value; }

void MemoryPreferences::DeleteKey(const std::string& key) { _values.erase(key); }

bool MemoryPreferences::HasKey(const std::string& key) const { return _values.count(key) != 0; }

FilePreferences::FilePreferences(std::filesystem::path path) : _path(std::move(path)) {
    std::error_code error;
    if (!std::filesystem::exists(_path, error)) return;
    // An unreadable file counts as a broken one: it is put aside like one.
    const std::string text = ReadFile(_path).value_or(std::string());
    try {
        auto document = nlohmann::json::parse(text);
        if (!document.is_object()) throw base::FormatException("not a JSON object");
        std::map<std::string, std::string> values;
        for (const auto& [key, value] : document.items()) {
            if (!value.is_string()) throw base::FormatException("the value of \"" + key + "\" is not a string");
            values[key] = value.get<std::string>();
        }
        _values = std::move(values);
    } catch (const std::exception& e) {
        auto aside = _path;
        aside += ".bad";
        std::filesystem::rename(_path, aside, error);
        spdlog::error("Preferences file {} is unreadable ({}); kept as {} and starting with defaults",
                      _path.string(), e.what(), aside.string());
    }
}

std::string FilePreferences::GetString(const std::string& key, const std::string& fallback) const {
    auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void FilePreferences::SetString(const std::string& key, const std::string& value) {
    auto it = _values.find(key);
    if (it != _values.end() && it->second == value) return;
    _values[key] = value;
    Save();
}

void FilePreferences::DeleteKey(const std::string& key) {
    if (_values.erase(key)) Save();
}

bool FilePreferences::HasKey(const std::string& key) const { return _values.count(key) != 0; }

void FilePreferences::Save() const {
    nlohmann::json document = nlohmann::json::object();
    for (const auto& [key, value] : _values) document[key] = value;
    WriteFileAtomically(_path, document.dump(2) + "\n");
}

void WriteFileAtomically(const std::filesystem::path& path, const std::string& contents) {
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    auto temporary = path;
    temporary += ".tmp";
    auto fail = [&](const char* step) {
        int code = errno;
        std::filesystem::remove(temporary, error);
        throw base::Exception(std::string("Could not ") + step + " " + path.string() + ": " + std::strerror(code));
    };
    // A leftover temporary keeps its old permissions when reopened, so start from a fresh file.
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) fail("create a temporary file for");
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            fail("write");
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail("flush");
    }
    if (::close(fd) != 0) fail("close");
    if (::rename(temporary.c_str(), path.c_str()) != 0) fail("replace");
}

}  // namespace platform
