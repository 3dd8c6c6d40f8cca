#pragma once
// Login with a user name and a password.

#include <string>

#include "net/TavrinLoginProvider.h"

// "Simple": {"provider":"simple","username","password"}, the password sent as the base64 of its
// SHA-256 digest, never as typed.
class TavrinSimpleLoginProvider : public TavrinLoginProvider {
public:
    std::string Name() const override { return "Simple"; }

    // The user name sent.
    const std::string& Username() const { return _username; }
    void SetUsername(std::string username) { _username = std::move(username); }
    // The password as typed (UTF-8); only its digest leaves the device.
    const std::string& Password() const { return _password; }
    void SetPassword(std::string password) { _password = std::move(password); }

    // The base64 of the SHA-256 digest of `password`'s bytes.
    static std::string PasswordDigest(const std::string& password);

protected:
    // Fails with "Username can not be empty" when there is no user name.
    base::Task<Json> GetIdentity() override;

private:
    std::string _username;
    std::string _password;
};
