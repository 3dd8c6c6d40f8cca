// Encrypted request bodies and the key pair they are made with: the test encrypts as a client does,
// with nothing but the public key text the server wrote.

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "server/HttpTestClient.h"

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t start = text.find(open);
    const std::size_t end = text.find(close);
    if (start == std::string::npos || end == std::string::npos) throw std::runtime_error("no " + open + " in " + text);
    return text.substr(start + open.size(), end - start - open.size());
}

std::string Base64Decode(const std::string& text) {
    std::string out(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) throw std::runtime_error("not base64: " + text);
    out.resize(static_cast<std::size_t>(length) - std::count(text.end() - 2, text.end(), '='));
    return out;
}

// RSA-OAEP (SHA-1, MGF1-SHA-1) of `plaintext` under the RSAKeyValue text `xml`, as the client encrypts.
std::string EncryptFor(const std::string& xml, const std::string& plaintext) {
    const std::string modulus = Base64Decode(Between(xml, "<Modulus>", "</Modulus>"));
    const std::string exponent = Base64Decode(Between(xml, "<Exponent>", "</Exponent>"));
    BIGNUM* n = BN_bin2bn(reinterpret_cast<const unsigned char*>(modulus.data()), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(reinterpret_cast<const unsigned char*>(exponent.data()), static_cast<int>(exponent.size()), nullptr);
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    EVP_PKEY_CTX* fromData = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(fromData);
    EVP_PKEY_fromdata(fromData, &key, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(key, nullptr);
    std::string out;
    std::size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(plaintext.data());
    if (EVP_PKEY_encrypt_init(context) == 1 && EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha1()) == 1 && EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha1()) == 1 &&
        EVP_PKEY_encrypt(context, nullptr, &length, input, plaintext.size()) == 1) {
        out.resize(length);
        if (EVP_PKEY_encrypt(context, reinterpret_cast<unsigned char*>(out.data()), &length, input, plaintext.size()) != 1)
            out.clear();
        out.resize(length);
    }
    EVP_PKEY_CTX_free(context);
    EVP_PKEY_free(key);
    EVP_PKEY_CTX_free(fromData);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(builder);
    BN_free(n);
    BN_free(e);
    if (out.empty()) throw std::runtime_error("encryption failed");
    return out;
}

class HttpEncryptionTest : public TempFolderTest {
protected:
    HttpEncryptionTest() : TempFolderTest("http-rsa") {}
};

TEST_F(HttpEncryptionTest, AnEncryptedBodyIsDecryptedAndLosesItsNonce) {
    InProcessServer server(folder);
    const std::string xml = ReadText(folder / "RSAPublicKey.xml");
    const std::string ciphertext = EncryptFor(xml, R"({"roomId":"r1","encryptionNonce":1767225600000,"n":[1,2]})");
    EXPECT_EQ(ciphertext.size(), 256u);
    RawConnection connection(server.Port());
    const HttpReply reply = connection.Request(PostRequest("echo", ciphertext, "X-Encryption: Present\r\n"));
    EXPECT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Body, R"({"status":"ok","payload":{"roomId":"r1","n":[1,2]}})");

    // What does not decrypt, or decrypts to no object, is refused; the connection goes on.
    std::string tampered = ciphertext;
    tampered[100] ^= 1;
    for (const std::string& body : {tampered, ciphertext.substr(0, 128), std::string("{}")}) {
        const HttpReply refused = connection.Request(PostRequest("echo", body, "X-Encryption: Present\r\n"));
        EXPECT_EQ(refused.Status, 400);
        EXPECT_EQ(refused.Envelope()["message"], "The encrypted body could not be decrypted");
    }
    const HttpReply notObject = connection.Request(PostRequest("echo", EncryptFor(xml, "[1]"), "X-Encryption: Present\r\n"));
    EXPECT_EQ(notObject.Status, 400);
    EXPECT_EQ(notObject.Envelope()["message"], "The request body is not a JSON object");
}

TEST_F(HttpEncryptionTest, TheKeyPairIsMadeOnceAndItsPrivateHalfKeptToTheOwner) {
    std::string xml;
    {
        const auto keys = server::http::RsaKeyPair::OpenOrCreate(folder);
        xml = keys.PublicKeyXml();
        EXPECT_TRUE(xml.starts_with("<RSAKeyValue><Modulus>")) << xml;
        EXPECT_TRUE(xml.ends_with("</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>")) << xml;
        EXPECT_EQ(Base64Decode(Between(xml, "<Modulus>", "</Modulus>")).size(), 256u);
    }
    EXPECT_EQ(ReadText(folder / "RSAPublicKey.xml"), xml);
    struct stat info{};
    ASSERT_EQ(::stat((folder / "RSAPrivateKey.pem").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    // A later start reads the same pair back and writes a lost public file again.
    std::filesystem::remove(folder / "RSAPublicKey.xml");
    const auto again = server::http::RsaKeyPair::OpenOrCreate(folder);
    EXPECT_EQ(again.PublicKeyXml(), xml);
    EXPECT_EQ(ReadText(folder / "RSAPublicKey.xml"), xml);
    const auto plaintext = again.Decrypt(EncryptFor(xml, "hello"));
    ASSERT_TRUE(plaintext.has_value());
    EXPECT_EQ(*plaintext, "hello");
}

TEST_F(HttpEncryptionTest, AnUnreadablePrivateKeyIsAnErrorAndIsLeftAlone) {
    {
        std::ofstream broken(folder / "RSAPrivateKey.pem");
        broken << "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n";
    }
    const std::string before = ReadText(folder / "RSAPrivateKey.pem");
    try {
        server::http::RsaKeyPair::OpenOrCreate(folder);
        FAIL() << "a broken key was accepted";
    } catch (const server::http::KeyPairError& error) {
        EXPECT_NE(std::string(error.what()).find("is not an RSA private key in PEM form"), std::string::npos) << error.what();
    }
    EXPECT_EQ(ReadText(folder / "RSAPrivateKey.pem"), before);
}

}  // namespace
