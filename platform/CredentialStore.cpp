/*
 * Picks the store that keeps login secrets and holds the key rules that the file store applies on
 * each call. The Secret Service is probed only for the Automatic choice; otherwise a JSON file in
 * the data folder is used.
 */
#include "platform/CredentialStore.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/FileCredentialStore.h"
#include "platform/SecretServiceCredentialStore.h"

namespace platform {

void CheckCredentialKey(const std::string& key) {
    if (key.empty()) throw base::ArgumentException("A credential key cannot be empty");
    if (key.size() > 200) throw base::ArgumentException("A credential key is limited to 200 bytes");
    // Bytes are compared unsigned, so UTF-8 bytes from 0x80 up pass instead of looking negative.
    for (unsigned char c : key)
        if (c < 0x20 || c == 0x7f) throw base::ArgumentException("A credential key cannot hold control characters");
    // Serialising throws on invalid UTF-8, which a JSON file could not hold.
    try {
        (void)nlohmann::json(key).dump();
    } catch (const nlohmann::json::exception&) {
        throw base::ArgumentException("A credential key must be UTF-8 text");
    }
}

std::unique_ptr<CredentialStore> OpenCredentialStore(const std::filesystem::path& dataFolder, CredentialBackend backend) {
    if (backend == CredentialBackend::Automatic && SecretServiceCredentialStore::IsAvailable()) {
        spdlog::info("Credentials are kept in the Secret Service");
        return std::make_unique<SecretServiceCredentialStore>();
    }
    return std::make_unique<FileCredentialStore>(dataFolder / "credentials.json");
}

}  // namespace platform
