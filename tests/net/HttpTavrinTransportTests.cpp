// The service client over HTTP against a loopback responder: the wire format of a call, the
// envelope as it comes over the wire, the session cookie, HTTP failures, encrypted calls and addresses.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include "net/HttpTavrinTransport.h"
#include "net/TavrinService.h"
#include "platform/RsaOaep.h"
#include "protocol/ReplyEnvelope.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Response = LoopbackHttpServer::Response;

// Replies the real server never gives, by the path that asks for them.
struct Odd {
    // Compared with the whole request path, so it includes the "/lettrix/" prefix.
    const char* Path;
    const char* ContentType;
    const char* Body;
};
// Each row is called by its last path segment in the case table of
// TheEnvelopeOverTheWireGivesThePayloadOrTheFailure, so a change to a body or content type here
// must be matched there.
const std::vector<Odd> OddReplies{
    {"/lettrix/charset", "application/json; charset=utf-8", R"({"status":"ok","payload":1})"},
    {"/lettrix/capitals", "application/json", R"({"status":"OK","payload":1})"},
    {"/lettrix/nopayload", "application/json", R"({"status":"ok"})"},
    {"/lettrix/nullpayload", "application/json", R"({"status":"ok","payload":null})"},
    {"/lettrix/bareerror", "application/json", R"({"status":"error"})"},
    {"/lettrix/fullerror", "application/json", R"({"status":"error","message":"Room is full","errorId":"R7"})"},
    {"/lettrix/html", "text/html", "<html></html>"},
    {"/lettrix/notjson", "application/json", "{\"status\":"},
};

// Answers like the game server: "/lettrix/login" opens a session, "/lettrix/denied" is refused
// with 401, the odd paths above answer as listed, anything else echoes its arguments as the payload.
Response GameServer(const LoopbackHttpServer::Request& request) {
    Response response;
    // Only the header is added here. The login still falls through to the echo below and gets an
    // ordinary "ok" envelope.
    if (request.Path == "/lettrix/login") response.ExtraHeaders.push_back("Set-Cookie: session=s-42; Path=/; HttpOnly");
    // The body stays an "ok" envelope with a payload, so a client that looked only at the body
    // would take this reply for a success.
    if (request.Path == "/lettrix/denied") response.Status = 401;
    // Returns before the request body is parsed, so these paths answer whatever the arguments
    // were.
    for (const Odd& odd : OddReplies)
        if (request.Path == odd.Path) {
            response.ContentType = odd.ContentType;
            response.Body = odd.Body;
            return response;
        }
    // Json::parse throws on a body that is not JSON, so a plain call has to send valid JSON, if
    // only "{}".
    response.Body = Json::object({{"status", "ok"}, {"payload", Json::parse(request.Body)}}).dump();
    return response;
}

// A key pair made for the test: the public half as the client's XML text, the private half to
// decrypt what the client sent.
class TestKeyPair {
public:
    // EVP_RSA_gen returns null on failure. Throwing then leaves nothing to free, since the
    // destructor does not run for a half-built object.
    explicit TestKeyPair(unsigned bits = 1024) : _key(EVP_RSA_gen(bits)) {
        if (!_key) throw std::runtime_error("no test key");
    }
    ~TestKeyPair() { EVP_PKEY_free(_key); }
    // The raw key pointer is owned, so a copy would free the same key twice.
    TestKeyPair(const TestKeyPair&) = delete;
    TestKeyPair& operator=(const TestKeyPair&) = delete;

    std::string PublicXml() const {
        return "<RSAKeyValue><Modulus>" + Part(OSSL_PKEY_PARAM_RSA_N) + "</Modulus><Exponent>" +
               Part(OSSL_PKEY_PARAM_RSA_E) + "</Exponent></RSAKeyValue>";
    }
    // `cipher` decrypted with OAEP, SHA-1 and MGF1 with SHA-1; none when it does not decrypt.
    std::optional<std::string> Decrypt(const std::string& cipher) const {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_pkey(nullptr, _key, nullptr);
        // OAEP plaintext is always shorter than its cipher block, so a buffer of the cipher's size
        // is enough. `length` goes in as the capacity and comes back as the number of bytes
        // written.
        std::string plain(cipher.size(), '\0');
        std::size_t length = plain.size();
        // The order matters: the context must be initialised before any setting, and the OAEP
        // digests are accepted only once OAEP padding is chosen. OpenSSL reports failure as zero
        // or a negative value, hence the comparisons with 1.
        const bool done = EVP_PKEY_decrypt_init(context) == 1 &&
                          EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
                          EVP_PKEY_CTX_set_rsa_oaep_md(context, EVP_sha1()) == 1 &&
                          EVP_PKEY_CTX_set_rsa_mgf1_md(context, EVP_sha1()) == 1 &&
                          EVP_PKEY_decrypt(context, reinterpret_cast<unsigned char*>(plain.data()), &length,
                                           reinterpret_cast<const unsigned char*>(cipher.data()), cipher.size()) == 1;
        // Freed before the result is looked at, so both returns below release the context.
        EVP_PKEY_CTX_free(context);
        if (!done) return std::nullopt;
        plain.resize(length);
        return plain;
    }

private:
    // One number of the key as base64 of its unsigned big-endian bytes without leading zeros, the
    // form the XML elements hold. An exponent of 65537 is the bytes 01 00 01 and gives "AQAB".
    std::string Part(const char* name) const {
        // Starting from null makes OpenSSL allocate the number, which is then ours to free.
        BIGNUM* number = nullptr;
        EVP_PKEY_get_bn_param(_key, name, &number);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(number)));
        BN_bn2bin(number, bytes.data());
        BN_free(number);
        // Base64 takes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a
        // terminating NUL. The 128 bytes of a 1024-bit modulus need 4 * 43 + 1 = 173; the returned
        // length leaves out the NUL, so 172 remain.
        std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
        text.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                                             static_cast<int>(bytes.size()))));
        return text;
    }

    EVP_PKEY* _key;
};

// Each test gets its own responder, HTTP client and service. The loop is a base class, so it is
// built before the members and outlives them. Nothing here runs in the background for the client:
// a test has to pump it, mostly through RunUntil.
class HttpService : public ::testing::Test, protected HeadlessLoop {
protected:
    HttpService() {
        TavrinServiceHooks hooks;
        // The hooks capture `this` and use the fields at the time of the call, so a test can
        // change `reachable` after the service is built.
        hooks.Unauthorized = [this] { ++unauthorized; };
        hooks.IsNetworkReachable = [this] { return reachable; };
        auto transport = std::make_unique<HttpTavrinTransport>(
            http, HttpTavrinTransport::Settings{server.Url("/lettrix/"), "Linux", "1.4.2"});
        service = std::make_unique<TavrinService>(std::move(transport), hooks);
    }

    // Frames, each pumping the HTTP client as the frame loop's network step does, until `task` ends.
    template <class T>
    bool RunUntil(base::Task<T>& task) {
        // The limit on turns makes a call that never ends return false instead of hanging the test
        // run.
        for (int i = 0; i < 2000 && !task.IsCompleted(); ++i) {
            http->Wait(5ms);
            http->Pump();
            RunFrames(1);
        }
        return task.IsCompleted();
    }
    // Makes a call, drives it to its end and returns the payload; a failed call throws from
    // Result. A login passes false for `keepSession`.
    Json Call(std::string method, Json arguments, bool keepSession = true) {
        TavrinCallOptions options;
        options.KeepSession = keepSession;
        auto call = service->Call(std::move(method), std::move(arguments), options, {});
        // EXPECT and not ASSERT, because ASSERT macros return without a value and so cannot be
        // used in a function that returns one.
        EXPECT_TRUE(RunUntil(call));
        return call.Result();
    }

    // Declared before the service so that it is listening when the constructor asks for its
    // address, and is destroyed after the service.
    LoopbackHttpServer server{GameServer};
    // Shared with the transport, so the tests can pump the same client that carries the calls.
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
    std::unique_ptr<TavrinService> service;
    int unauthorized = 0;
    bool reachable = true;
};

TEST_F(HttpService, ACallIsAPostOfItsArgumentsToTheMethodsAddress) {
    // The responder echoes the arguments, so an equal result shows that they survived both
    // directions.
    EXPECT_EQ(Call("searchUserByTavrinId", Json::object({{"tavrinId", 7}, {"name", "Ayşe"}})),
              Json::parse(R"({"tavrinId": 7, "name": "Ayşe"})"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/lettrix/searchUserByTavrinId");
    EXPECT_EQ(request.Body, R"({"tavrinId":7,"name":"Ayşe"})");
    EXPECT_EQ(request.Headers.at("accept-language"), "en-US");
    EXPECT_EQ(request.Headers.at("x-devicetype"), "Linux");
    EXPECT_EQ(request.Headers.at("x-clientversion"), "1.4.2");
    EXPECT_EQ(request.Headers.at("accept"), "application/json");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
    // The length counts bytes, not characters: "ş" takes two bytes in UTF-8, so this body of 28
    // characters is 29 bytes long.
    EXPECT_EQ(request.Headers.at("content-length"), std::to_string(request.Body.size()));
    // An Expect header would have the client hold back the body until the server gives an interim
    // answer.
    EXPECT_FALSE(request.Headers.count("expect"));
    EXPECT_FALSE(request.Headers.count("x-encryption"));
}

TEST_F(HttpService, ALoginStartsAFreshSessionThatLaterCallsCarry) {
    Call("login", Json::object(), false);
    Call("profile", Json::object());
    // By now the client holds the cookie of the first login, so its absence from this request
    // shows that the session was dropped.
    Call("login", Json::object(), false);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].Headers.count("cookie"));
    ASSERT_TRUE(requests[1].Headers.count("cookie"));
    // Only the name and value go back; Path and HttpOnly are instructions to the client.
    EXPECT_EQ(requests[1].Headers.at("cookie"), "session=s-42");
    EXPECT_FALSE(requests[2].Headers.count("cookie")) << "the earlier session is dropped before the login is sent";
    EXPECT_EQ(server.Connections(), 1) << "the connection is kept alive";
}

TEST_F(HttpService, A401FailsTheCallAndReportsTheLostLogin) {
    auto call = service->Call("denied", Json::object(), {}, {});
    ASSERT_TRUE(RunUntil(call));
    // The 401 reply carries a well-formed "ok" envelope, so this failure can come only from the
    // status.
    EXPECT_THROW(call.Result(), TavrinHttpException);
    EXPECT_EQ(unauthorized, 1);
}

TEST_F(HttpService, TheEnvelopeOverTheWireGivesThePayloadOrTheFailure) {
    struct Case {
        const char* Method;
        std::optional<Json> Payload;   // none: the call fails
        std::string Message;           // the failure's message; empty for a malformed reply
        // None means that the id is not checked; an empty string means that it must be present and
        // empty, as for "bareerror".
        std::optional<std::string> ErrorId;
    };
    // A missing payload and a null payload differ: "nopayload" must fail, while "nullpayload"
    // succeeds with JSON null. `{}` leaves the optional empty, whereas Json(nullptr) fills it with
    // a null value.
    const std::vector<Case> cases{
        {"charset", {}, "Invalid response content type 'application/json; charset=utf-8'.", {}},
        {"capitals", {}, "Unexpected status type, 'OK'.", {}},
        {"nopayload", {}, "Invalid server reponse, payload not found.", {}},
        {"nullpayload", Json(nullptr), "", {}},
        {"bareerror", {}, "Server error occured, ''.", ""},
        {"fullerror", {}, "Server error occured, 'Room is full'.", "R7"},
        {"html", {}, "Invalid response content type 'text/html'.", {}},
        {"notjson", {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Method);
        auto call = service->Call(c.Method, Json::object(), {}, {});
        ASSERT_TRUE(RunUntil(call));
        // Tests whether a payload is expected, not what it is, so the null payload takes this
        // branch too.
        if (c.Payload) {
            EXPECT_EQ(call.Result(), *c.Payload);
            continue;
        }
        try {
            call.Result();
            ADD_FAILURE() << "the call succeeded";
        } catch (const base::Exception& e) {
            // A malformed reply is recognised by its exception type, so the test does not depend
            // on the parser's wording.
            if (c.Message.empty())
                EXPECT_TRUE(dynamic_cast<const base::FormatException*>(&e)) << e.what();
            else
                EXPECT_EQ(e.Message(), c.Message);
            if (c.ErrorId) {
                EXPECT_EQ(e.Data().at("ErrorId"), *c.ErrorId);
            }
        }
    }
    EXPECT_EQ(server.Connections(), 1) << "odd replies leave the connection usable";
}

TEST_F(HttpService, WithoutNetworkACallSendsNothing) {
    reachable = false;
    auto call = service->Call("keepAlive", Json::object(), {}, {});
    // Checked without a single pump: the call has to fail at once, inside Call itself.
    ASSERT_TRUE(call.IsCompleted());
    try {
        call.Result();
        ADD_FAILURE() << "the call succeeded";
    } catch (const base::Exception& e) {
        EXPECT_EQ(e.Message(), "No connection");
    }
    // Gives a request that was queued by mistake the time to reach the responder before the checks
    // below.
    for (int i = 0; i < 20; ++i) {
        http->Wait(1ms);
        http->Pump();
        RunFrames(1);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(server.Connections(), 0);
}

TEST(HttpServiceEncryption, AnEncryptedCallCarriesItsArgumentsAndANonceForTheServerOnly) {
    HeadlessLoop loop;
    // Declared before the server because the responder holds a reference to it and must not
    // outlive it.
    const TestKeyPair keys;
    // The responder decrypts and echoes what it read.
    LoopbackHttpServer server([&keys](const LoopbackHttpServer::Request& request) {
        Response response;
        const auto plain = keys.Decrypt(request.Body);
        // A body that does not decrypt becomes an error envelope, which makes the call's Result
        // throw further down.
        response.Body = plain ? protocol::OkReply(Json::parse(*plain)).dump() : protocol::ErrorReply("undecryptable").dump();
        return response;
    });
    auto http = std::make_shared<platform::HttpClient>();
    TavrinService service(std::make_unique<HttpTavrinTransport>(
        http, HttpTavrinTransport::Settings{server.Url("/lettrix/"), "Linux", "1.4.2"}));
    service.SetRsaPublicKey(keys.PublicXml());

    TavrinCallOptions encrypted;
    encrypted.Encrypt = true;
    // The nonce is expected to be the time in milliseconds since the Unix epoch. Taking the clock
    // on both sides of the call brackets it; equality is allowed because all three readings may
    // fall in the same millisecond.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    auto call = service.Call("linkAccount", Json::object({{"token", "g-7"}, {"name", "Ayşe"}}), encrypted, {});
    for (int i = 0; i < 2000 && !call.IsCompleted(); ++i) {
        http->Wait(2ms);
        http->Pump();
        loop.RunFrames(1);
    }
    ASSERT_TRUE(call.IsCompleted());
    const Json echoed = call.Result();
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_EQ(echoed["token"], "g-7");
    EXPECT_EQ(echoed["name"], "Ayşe");
    ASSERT_TRUE(echoed["encryptionNonce"].is_number_integer());
    EXPECT_GE(echoed["encryptionNonce"].get<std::int64_t>(), before);
    EXPECT_LE(echoed["encryptionNonce"].get<std::int64_t>(), after);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // An RSA cipher is as long as the modulus, 1024 / 8 = 128 bytes, however short the arguments
    // are.
    EXPECT_EQ(requests[0].Body.size(), 128u) << "one block of the 1024-bit key";
    EXPECT_EQ(requests[0].Body.find("g-7"), std::string::npos);
    EXPECT_EQ(requests[0].Headers.at("x-encryption"), "Present");
    EXPECT_EQ(requests[0].Headers.at("content-type"), "application/json");
    EXPECT_EQ(requests[0].Headers.at("content-length"), "128");

    // 86 bytes is the most a 1024-bit key takes: a longer text fails before anything is sent.
    std::string name(60, 'n');
    // The arguments alone are 71 bytes as compact JSON and would fit. The nonce member with its
    // 13-digit time adds 32, which makes 103 and passes the limit.
    auto tooLong = service.Call("linkAccount", Json::object({{"name", name}}), encrypted, {});
    ASSERT_TRUE(tooLong.IsCompleted());
    EXPECT_THROW(tooLong.Result(), platform::CryptographicException);
    EXPECT_EQ(server.Requests().size(), 1u);

    service.SetRsaPublicKey("");
    auto keyless = service.Call("linkAccount", Json::object(), encrypted, {});
    EXPECT_THROW(keyless.Result(), platform::CryptographicException);
}

TEST(HttpServiceEncryption, AKeyTextThatIsNoKeyIsRefused) {
    const TestKeyPair keys(512);
    const std::string good = keys.PublicXml();
    // Changes the first occurrence of `from`. It must occur in the text, or std::string::replace
    // throws out_of_range.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // Apart from the first and the tiny key, each text is the good one with a single change: a
    // wrong outer tag, no Exponent element, a character outside base64, one character too many,
    // one padding sign too many, an even exponent, and two keys in a row. "AQAB" as a modulus is
    // only three bytes, and "AQAA" is 65536.
    const std::vector<std::string> bad{
        "not a key",
        replaced("<RSAKeyValue>", "<Key>"),
        replaced("<Exponent>", "<Exp>"),
        replaced("<Modulus>", "<Modulus>*"),
        replaced("<Modulus>", "<Modulus>A"),
        replaced("</Modulus>", "=</Modulus>"),
        "<RSAKeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>",
        replaced("<Exponent>AQAB", "<Exponent>AQAA"),
        good + good,
    };
    TavrinService service;
    for (const std::string& text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(service.SetRsaPublicKey(text), platform::CryptographicException);
    }
    EXPECT_NO_THROW(service.SetRsaPublicKey(good));
    // OAEP with SHA-1 uses two 20-byte digests and two more bytes, 42 in all, so the 64-byte
    // modulus of a 512-bit key leaves 22 for the message.
    EXPECT_EQ(platform::RsaPublicKey::FromXml(good).MaximumMessageBytes(), 64u - 42u);
    // White space between the base64 characters, as XML writers put it, is fine.
    EXPECT_NO_THROW(platform::RsaPublicKey::FromXml(replaced("<Modulus>", "<Modulus>\n  ")));
}

TEST_F(HttpService, AServerThatIsNotThereFailsAsATransportFailure) {
    int freePort = 0;
    {
        // A responder is started only to learn a port that was free, then destroyed at the end of
        // the block so that nothing listens there.
        LoopbackHttpServer gone(GameServer);
        freePort = gone.Port();
    }
    // Uses the fixture's HTTP client, since that is the one RunUntil pumps.
    TavrinService nowhere(std::make_unique<HttpTavrinTransport>(
        http, HttpTavrinTransport::Settings{"http://127.0.0.1:" + std::to_string(freePort) + "/lettrix/", "Linux", "1"}));
    auto call = nowhere.Call("keepAlive", Json::object(), {}, {});
    ASSERT_TRUE(RunUntil(call));
    EXPECT_THROW(call.Result(), TavrinTransportException);
}

TEST_F(HttpService, MethodAddressesReplaceTheLastPathSegment) {
    struct Case {
        std::string Service, Method, Expected;
    };
    // The method resolves like a relative link: "old" has no slash after it and is replaced, a
    // trailing slash keeps the whole path, and a bare host gains a slash. A query in the method is
    // kept.
    const std::vector<Case> cases{
        {"https://play.example/lettrix/", "login", "https://play.example/lettrix/login"},
        {"https://play.example/lettrix/old", "login", "https://play.example/lettrix/login"},
        {"https://play.example", "login", "https://play.example/login"},
        {"http://127.0.0.1:9000/lettrix/", "objects/5?update", "http://127.0.0.1:9000/lettrix/objects/5?update"},
    };
    for (const Case& c : cases) {
        HttpTavrinTransport transport(http, {c.Service, "Linux", "1"});
        EXPECT_EQ(transport.MethodUri(c.Method), c.Expected) << c.Service;
    }
    // In order: empty, no scheme, a scheme other than HTTP, no host, and plain http to a named
    // host, although the table above accepts plain http for 127.0.0.1.
    for (const char* bad : {"", "play.example/lettrix/", "ftp://play.example/", "https://", "http://play.example/lettrix/"})
        EXPECT_THROW(HttpTavrinTransport(http, {bad, "Linux", "1"}), base::ArgumentException) << bad;
    // The address is a valid one, so the refusal is due to the null client.
    EXPECT_THROW(HttpTavrinTransport(nullptr, {"https://play.example/", "Linux", "1"}), base::ArgumentException);
}

}  // namespace
