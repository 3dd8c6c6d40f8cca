#pragma once
// Login with an e-mail address and the verification code the server mailed to it.

#include <string>

#include "net/TavrinLoginProvider.h"

// "Email": {"provider":"email","email","verificationCode"}.
class TavrinEmailLoginProvider : public TavrinLoginProvider {
public:
    std::string Name() const override { return "Email"; }

    // The address sent.
    const std::string& Email() const { return _email; }
    void SetEmail(std::string email) { _email = std::move(email); }
    // The code the server mailed.
    const std::string& VerificationCode() const { return _verificationCode; }
    void SetVerificationCode(std::string code) { _verificationCode = std::move(code); }

protected:
    // Fails with "Email can not be empty", then "VerificationCode can not be empty".
    base::Task<Json> GetIdentity() override;

private:
    std::string _email;
    std::string _verificationCode;
};
