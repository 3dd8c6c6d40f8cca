#pragma once
// Login with an identifier made once for this installation and kept in the credential store.

#include <cstddef>
#include <string>

#include "frame/TavrinUtils.h"
#include "net/TavrinLoginProvider.h"

namespace platform {
class CredentialStore;
}

// "InstallationId": {"provider":"installationId","installationId"}. The id lives under the
// credential key "InstallationId"; a missing or blank one is replaced by 40 random characters of
// [a-zA-Z0-9] before use.
class TavrinInstallationIdLoginProvider : public TavrinLoginProvider {
public:
    static constexpr const char* CredentialKey = "InstallationId";
    static constexpr int IdLength = 40;

    // Keeps the id in `credentials`, which must outlive the provider. The id's characters come from
    // `random` (none: the operating system's secure random source).
    explicit TavrinInstallationIdLoginProvider(platform::CredentialStore& credentials,
                                               TavrinUtils::RandomSource random = {});

    std::string Name() const override { return "InstallationId"; }

    // The stored id, made and stored first when there is none.
    std::string InstallationId();

    // Uniform indexes from the operating system's secure random source.
    static TavrinUtils::RandomSource SecureRandomSource();

protected:
    base::Task<Json> GetIdentity() override;

private:
    platform::CredentialStore& _credentials;
    TavrinUtils::RandomSource _random;
};
