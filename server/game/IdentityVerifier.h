#pragma once
// The check of an outside provider's identity record (Google, Facebook, e-mail).

#include <optional>
#include <string>

#include "server/game/MethodTable.h"

namespace server {

// Who an identity record of an outside provider proves to be.
struct VerifiedIdentity {
    std::string Subject;         // the provider's stable id of the person (kept as the identity's key)
    std::string FacebookUserId;  // for "facebook": the user id the profile shows; empty otherwise
};

// Checks identity records of one outside provider ("google", "facebook", "email") with that provider.
class IdentityVerifier {
public:
    virtual ~IdentityVerifier() = default;
    // The person `identity` proves to be; none when it proves nothing.
    virtual std::optional<VerifiedIdentity> Verify(const Json& identity) = 0;
};

}  // namespace server
