/*
 * Turns the address and code set on the provider into a login identity; both must be set first,
 * and only emptiness is checked, not their format.
 */
#include "net/TavrinEmailLoginProvider.h"

#include "base/Exceptions.h"

base::Task<TavrinLoginProvider::Json> TavrinEmailLoginProvider::GetIdentity() {
    if (_email.empty()) throw base::Exception("Email can not be empty");
    if (_verificationCode.empty()) throw base::Exception("VerificationCode can not be empty");
    Json identity = Json::object();
    identity["provider"] = "email";
    identity["email"] = _email;
    identity["verificationCode"] = _verificationCode;
    co_return identity;
}
