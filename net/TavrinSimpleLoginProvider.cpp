/*
 * Turns the stored user name and password into the identity object of a login: GetIdentity rejects
 * an empty user name first, then calls PasswordDigest so that the object holds the digest in place
 * of the typed password.
 */
#include "net/TavrinSimpleLoginProvider.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/Exceptions.h"

std::string TavrinSimpleLoginProvider::PasswordDigest(const std::string& password) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    unsigned int length = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw base::Exception("The password could not be hashed");
    // Base64 of 32 bytes is 44 characters; EVP_EncodeBlock adds the terminating zero.
    unsigned char text[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int written = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    // EVP_EncodeBlock's count leaves out the terminating zero, so the 32-byte digest becomes a
    // string of exactly 44 characters.
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(written));
}

base::Task<TavrinLoginProvider::Json> TavrinSimpleLoginProvider::GetIdentity() {
    if (_username.empty()) throw base::Exception("Username can not be empty");
    Json identity = Json::object();
    identity["provider"] = "simple";
    identity["username"] = _username;
    identity["password"] = PasswordDigest(_password);
    co_return identity;
}
