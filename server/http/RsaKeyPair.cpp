#include "server/http/RsaKeyPair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

namespace server::http {

struct RsaKeyPair::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

namespace {

std::string OpenSslMessage() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown OpenSSL error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Writes `bytes` to `path` through a temporary file and a rename, so a crash leaves either the old
// file or the whole new one; `mode` is set when the file is created, before anything is in it.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const std::filesystem::path temporary = path.string() + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw KeyPairError("Cannot write " + path.string() + ": " + std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw KeyPairError("Cannot write " + path.string() + ": " + std::strerror(error));
        }
        written += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, mode);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw KeyPairError("Cannot write " + path.string() + ": " + std::strerror(error));
    }
}

std::string BigNumberBase64(const EVP_PKEY* pkey, const char* name) {
    BIGNUM* number = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &number) != 1) throw KeyPairError("The RSA key has no " + std::string(name));
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number)), '\0');
    BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(number);
    return Base64Encode(bytes);
}

std::string PemOf(EVP_PKEY* pkey) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (!bio || PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        BIO_free(bio);
        throw KeyPairError("Cannot encode the RSA private key: " + OpenSslMessage());
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(length));
    return out;
}

RsaKeyPair::RsaKeyPair(std::unique_ptr<Key> key) : _key(std::move(key)) {
    _publicKeyXml = "<RSAKeyValue><Modulus>" + BigNumberBase64(_key->pkey, OSSL_PKEY_PARAM_RSA_N) +
                    "</Modulus><Exponent>" + BigNumberBase64(_key->pkey, OSSL_PKEY_PARAM_RSA_E) +
                    "</Exponent></RSAKeyValue>";
}

RsaKeyPair::RsaKeyPair(RsaKeyPair&&) noexcept = default;
RsaKeyPair& RsaKeyPair::operator=(RsaKeyPair&&) noexcept = default;
RsaKeyPair::~RsaKeyPair() = default;

RsaKeyPair RsaKeyPair::OpenOrCreate(const std::filesystem::path& folder) {
    const std::filesystem::path privatePath = folder / PrivateKeyFileName;
    const std::filesystem::path publicPath = folder / PublicKeyFileName;
    auto key = std::make_unique<Key>();
    std::error_code ec;
    if (std::filesystem::exists(privatePath, ec)) {
        // Only the owner may read the private key, whoever made the file.
        ::chmod(privatePath.c_str(), S_IRUSR | S_IWUSR);
        const std::string pem = ReadWholeFile(privatePath);
        BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
        key->pkey = bio ? PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        if (!key->pkey || !EVP_PKEY_is_a(key->pkey, "RSA")) {
            ERR_clear_error();
            throw KeyPairError("The private key " + privatePath.string() + " is not an RSA private key in PEM form");
        }
    } else {
        key->pkey = EVP_RSA_gen(static_cast<unsigned int>(KeyBits));
        if (!key->pkey) throw KeyPairError("Cannot make an RSA key pair: " + OpenSslMessage());
        WriteFileAtomically(privatePath, PemOf(key->pkey), S_IRUSR | S_IWUSR);
    }
    RsaKeyPair pair(std::move(key));
    if (!std::filesystem::exists(publicPath, ec) || ReadWholeFile(publicPath) != pair._publicKeyXml)
        WriteFileAtomically(publicPath, pair._publicKeyXml, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    return pair;
}

std::optional<std::string> RsaKeyPair::Decrypt(std::string_view ciphertext) const {
    if (ciphertext.size() != static_cast<std::size_t>(EVP_PKEY_get_size(_key->pkey))) return std::nullopt;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new(_key->pkey, nullptr);
    std::optional<std::string> plaintext;
    std::size_t length = 0;
    const auto* input = reinterpret_cast<const unsigned char*>(ciphertext.data());
    if (context && EVP_PKEY_decrypt_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
        EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha1()) == 1 &&
        EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha1()) == 1 &&
        EVP_PKEY_decrypt(context, nullptr, &length, input, ciphertext.size()) == 1) {
        std::string out(length, '\0');
        if (EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(out.data()), &length, input,
                             ciphertext.size()) == 1) {
            out.resize(length);
            plaintext = std::move(out);
        }
    }
    EVP_PKEY_CTX_free(context);
    ERR_clear_error();
    return plaintext;
}

}  // namespace server::http
