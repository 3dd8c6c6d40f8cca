// HTTPS: the same layer over TLS with a certificate made by the test, talked to by a bare OpenSSL client.

#include <fstream>

#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "server/HttpTestClient.h"

namespace {

// A self-signed certificate for 127.0.0.1 and its key, as PEM files in `folder`.
void MakeCertificate(const std::filesystem::path& folder) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    FILE* out = std::fopen((folder / "cert.pem").c_str(), "w");
    PEM_write_X509(out, certificate);
    std::fclose(out);
    out = std::fopen((folder / "key.pem").c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

// Sends `request` over TLS on a connection of its own and returns everything read until the
// reply's body is whole.
std::string TlsExchange(unsigned short port, const std::string& request) {
    RawConnection tcp(port);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* tls = SSL_new(context);
    // The raw connection keeps its descriptor; only the test's own certificate is on the other side.
    SSL_set_fd(tls, tcp.Descriptor());
    std::string reply;
    if (SSL_connect(tls) == 1 && SSL_write(tls, request.data(), static_cast<int>(request.size())) > 0) {
        char chunk[4096];
        for (;;) {
            const int n = SSL_read(tls, chunk, sizeof chunk);
            if (n <= 0) break;
            reply.append(chunk, static_cast<std::size_t>(n));
            const std::size_t head = reply.find("\r\n\r\n");
            const std::size_t length = reply.find("Content-Length: ");
            if (head != std::string::npos && length != std::string::npos &&
                reply.size() >= head + 4 + std::stoul(reply.substr(length + 16)))
                break;
        }
    }
    SSL_free(tls);
    SSL_CTX_free(context);
    return reply;
}

class HttpTlsTest : public TempFolderTest {
protected:
    HttpTlsTest() : TempFolderTest("http-tls") {}
};

TEST_F(HttpTlsTest, ServesOverTlsWithASecureCookie) {
    MakeCertificate(folder);
    server::http::HttpServerOptions options;
    options.TlsCertificate = folder / "cert.pem";
    options.TlsKey = folder / "key.pem";
    InProcessServer server(folder, options);
    EXPECT_EQ(server.BaseUrl, "https://127.0.0.1:" + std::to_string(server.Port()) + "/lettrix/");
    const std::string reply = TlsExchange(server.Port(), PostRequest("login", R"({"name":"ann"})"));
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
    EXPECT_NE(reply.find("Set-Cookie: LettrixSession=s-ann-1; Path=/lettrix/; HttpOnly; SameSite=Strict; Secure\r\n"),
              std::string::npos) << reply;
    EXPECT_TRUE(reply.ends_with(R"({"status":"ok","payload":{"accountId":1}})")) << reply;

    // Plain bytes at the TLS port are no request: the connection just ends, and the server goes on.
    RawConnection plain(server.Port());
    plain.Send(PostRequest("echo", "{}"));
    EXPECT_TRUE(plain.EndsWithin(10s));
    EXPECT_NE(TlsExchange(server.Port(), PostRequest("echo", "{}")).find(R"({"status":"ok","payload":{}})"), std::string::npos);
}

}  // namespace
