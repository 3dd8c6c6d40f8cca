#pragma once
// Secrets held in memory only, for tests of the layers above.

#include <map>

#include "platform/CredentialStore.h"

namespace platform {

// A CredentialStore that forgets everything when it goes.
class MemoryCredentialStore : public CredentialStore {
public:
    const char* BackendName() const override { return "memory"; }
    std::optional<std::string> Get(const std::string& key) override {
        CheckCredentialKey(key);
        auto it = _secrets.find(key);
        return it == _secrets.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    void Set(const std::string& key, const std::string& secret) override {
        CheckCredentialKey(key);
        _secrets[key] = secret;
    }
    void Delete(const std::string& key) override {
        CheckCredentialKey(key);
        _secrets.erase(key);
    }

private:
    std::map<std::string, std::string> _secrets;
};

}  // namespace platform
