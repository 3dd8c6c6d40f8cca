#pragma once
// Protected storage for login secrets (the access token, the installation id): the desktop's
// Secret Service when the session offers one, else a file only the user can read.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Secrets by key. Implementations never log or print a secret, and their errors never hold one.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // Where the secrets live ("secret-service" or "file"), for logs.
    virtual const char* BackendName() const = 0;
    // The secret under `key`, or none. Throws base::Exception when the store cannot be read.
    virtual std::optional<std::string> Get(const std::string& key) = 0;
    // Stores `secret` under `key`, replacing any. Throws base::Exception when it cannot be kept.
    virtual void Set(const std::string& key, const std::string& secret) = 0;
    // Removes the secret under `key`; nothing happens when there is none.
    virtual void Delete(const std::string& key) = 0;
};

// Which kind of store OpenCredentialStore may pick.
enum class CredentialBackend {
    Automatic,  // the Secret Service when a session bus offers it, else the file
    FileOnly,   // always the file (tests, --headless)
};

// The store for this run: secrets in the Secret Service, or in "credentials.json" in `dataFolder`.
std::unique_ptr<CredentialStore> OpenCredentialStore(const std::filesystem::path& dataFolder,
                                                     CredentialBackend backend = CredentialBackend::Automatic);

// Throws base::ArgumentException unless `key` is a usable credential key (non-empty, at most 200
// bytes, no control characters).
void CheckCredentialKey(const std::string& key);

}  // namespace platform
