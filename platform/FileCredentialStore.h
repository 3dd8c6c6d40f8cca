#pragma once
// Secrets in one JSON file that only its owner may read or write (mode 0600).

#include <filesystem>
#include <map>

#include "platform/CredentialStore.h"

namespace platform {

// Keeps every secret in `path`, rewritten atomically after each change.
class FileCredentialStore : public CredentialStore {
public:
    // Reads `path` when it exists, first narrowing its permissions to 0600 if they were wider. A
    // file that is not a JSON object of strings is moved aside to "<path>.bad" (still 0600) and the
    // store starts empty. Throws base::Exception when the file exists but cannot be read.
    explicit FileCredentialStore(std::filesystem::path path);

    const char* BackendName() const override { return "file"; }
    std::optional<std::string> Get(const std::string& key) override;
    void Set(const std::string& key, const std::string& secret) override;
    void Delete(const std::string& key) override;
    // The file this store keeps.
    const std::filesystem::path& Path() const { return _path; }

private:
    void Save() const;

    std::filesystem::path _path;
    std::map<std::string, std::string> _secrets;
};

}  // namespace platform
