#pragma once
// Secrets in the desktop's Secret Service (through libsecret), one item per key.

#include "platform/CredentialStore.h"

namespace platform {

// Stores each secret as an item of the "org.lettrix.Credential" schema in the default collection.
class SecretServiceCredentialStore : public CredentialStore {
public:
    // Whether this build has libsecret and the session bus has a Secret Service (running or
    // startable). Never starts a bus of its own.
    static bool IsAvailable();

    const char* BackendName() const override { return "secret-service"; }
    std::optional<std::string> Get(const std::string& key) override;
    void Set(const std::string& key, const std::string& secret) override;
    void Delete(const std::string& key) override;
};

}  // namespace platform
