#pragma once
// Persistent per-user key-value preferences: one string per key.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace platform {

// A string store that survives restarts.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // The value under `key`, or `fallback` when the key is absent.
    virtual std::string GetString(const std::string& key, const std::string& fallback = {}) const = 0;
    // Stores `value` under `key`.
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    // Removes `key`; nothing happens when it is absent.
    virtual void DeleteKey(const std::string& key) = 0;
    // Whether `key` is present.
    virtual bool HasKey(const std::string& key) const = 0;
};

// Preferences held in memory only, for tests and for runs that must not touch the disk.
class MemoryPreferences : public PreferencesStore {
public:
    std::string GetString(const std::string& key, const std::string& fallback = {}) const override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    bool HasKey(const std::string& key) const override;
    // Every stored pair, for inspection.
    const std::map<std::string, std::string>& Values() const { return _values; }

private:
    std::map<std::string, std::string> _values;
};

// Preferences kept as one JSON object in a file, replaced atomically after every change.
class FilePreferences : public PreferencesStore {
public:
    // Reads `path` if it exists. A file that is not a JSON object of strings is moved aside to a
    // fresh "<path>.bad.<N>" (see KeepAside) and the store starts empty; when it cannot be moved,
    // saves refuse to replace it until a copy has been kept.
    explicit FilePreferences(std::filesystem::path path);

    std::string GetString(const std::string& key, const std::string& fallback = {}) const override;
    void SetString(const std::string& key, const std::string& value) override;
    void DeleteKey(const std::string& key) override;
    bool HasKey(const std::string& key) const override;
    // The file this store writes.
    const std::filesystem::path& Path() const { return _path; }

private:
    void Save() const;

    std::filesystem::path _path;
    std::map<std::string, std::string> _values;
    // The file on disk could not be kept aside yet, so no save may replace it.
    mutable bool _originalAtRisk = false;
};

// Writes `contents` to `path` through a temporary file of its own in the same folder
// ("<path>.XXXXXX.tmp", unique per write, so concurrent writers never share one) that is flushed to
// disk and then renamed over the target; the folder is flushed after the rename. A crash leaves
// either the old or the new file. Throws base::Exception on failure, leaving the old file untouched.
void WriteFileAtomically(const std::filesystem::path& path, const std::string& contents);

// Flushes the entries of `folder` (a rename in it) to disk; logs a warning when that fails.
void SyncFolder(const std::filesystem::path& folder);

// Whether `name` is one of WriteFileAtomically's temporaries ("<name>.XXXXXX.tmp").
bool IsAtomicWriteTemporary(const std::string& name);

// Removes the temporaries a killed run of WriteFileAtomically left in `folder` (not its subfolders)
// and answers how many went. Only for a folder no other process writes: call it while holding its
// DataFolderLock.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& folder);

}  // namespace platform
