/*
 * Creates, stores and sends the random id that stands for this installation. GetIdentity goes
 * through InstallationId, which draws a new id from _random only when the store holds no usable
 * one.
 */
#include "net/TavrinInstallationIdLoginProvider.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include <openssl/rand.h>

#include "base/Exceptions.h"
#include "platform/CredentialStore.h"

namespace {

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace

TavrinInstallationIdLoginProvider::TavrinInstallationIdLoginProvider(platform::CredentialStore& credentials,
                                                                     TavrinUtils::RandomSource random)
    : _credentials(credentials), _random(random ? std::move(random) : SecureRandomSource()) {}

TavrinUtils::RandomSource TavrinInstallationIdLoginProvider::SecureRandomSource() {
    // The id is a login credential: its characters must not be guessable from earlier draws.
    return [](std::size_t count) -> std::size_t {
        if (count == 0) throw base::ArgumentException("A random index needs a non-empty range");
        const std::uint64_t range = count;
        // The largest multiple of `range` that fits. For a range of 62 the remainder is 15, so the
        // 16 highest values are drawn again; without that, the modulo would favour the low
        // indexes.
        const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
        for (;;) {
            std::uint64_t value = 0;
            // Anything but 1 means no random bytes were delivered, and `value` would still be the
            // predictable 0.
            if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
                throw base::Exception("The secure random source failed");
            if (value < limit) return static_cast<std::size_t>(value % range);
        }
    };
}

std::string TavrinInstallationIdLoginProvider::InstallationId() {
    std::optional<std::string> stored = _credentials.Get(CredentialKey);
    if (stored && !IsBlank(*stored)) return *stored;
    std::string id = TavrinUtils::RandomString(IdLength, true, true, true, false, _random);
    // Stored before it is returned, so the next call finds this id instead of drawing another.
    _credentials.Set(CredentialKey, id);
    return id;
}

base::Task<TavrinLoginProvider::Json> TavrinInstallationIdLoginProvider::GetIdentity() {
    Json identity = Json::object();
    identity["provider"] = "installationId";
    identity["installationId"] = InstallationId();
    co_return identity;
}
