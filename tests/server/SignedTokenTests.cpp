// Signed identity tokens of the outside providers: what a token must hold to prove anyone, key files
// the server refuses, logins and links through the game's methods, and the real program with keys.

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>

#include <fstream>
#include <functional>

#include <gmock/gmock.h>

#include "server/GameTestSupport.h"
#include "server/HttpTestClient.h"
#include "server/game/SignedTokenVerifier.h"
#include "support/ServerProcess.h"

namespace {

using gametest::Json;
using server::SignedTokenVerifier;
using ::testing::HasSubstr;

// OpenSSL keys are opaque and reference-counted, so they have to go back through EVP_PKEY_free; a
// plain delete could not destroy them. With this deleter a unique_ptr releases the key even when a
// test leaves early on a failed ASSERT.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

// Keys made once for the whole program: making them is the slow part.
EVP_PKEY* ProviderKey() {
    // The key is made on the first call and freed at program exit. Callers get a borrowed pointer
    // and must not free it or wrap it in a KeyPointer, which would release it a second time.
    static KeyPointer key(EVP_RSA_gen(2048));
    return key.get();
}
// A second, equally valid RSA key. Tokens signed with it are well formed in every way, so a
// verifier that holds only ProviderKey() can refuse them for nothing but the signature.
EVP_PKEY* OtherKey() {
    static KeyPointer key(EVP_RSA_gen(2048));
    return key.get();
}

// Writes the key as PEM text through a memory BIO. The public form is a "BEGIN PUBLIC KEY" block,
// which the verifier reads; the private form is written without encryption, since cipher and
// password are null, and serves as a key file that must be refused.
std::string Pem(EVP_PKEY* key, bool publicPart = true) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (publicPart)
        PEM_write_bio_PUBKEY(bio, key);
    else
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // `data` points into memory the BIO owns, so the text is copied before BIO_free.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}

// Base64 with the URL alphabet and no '=' at the end, as signed tokens use it. Bits collect in
// `buffer` and leave six at a time. The single byte "M" (01001101) gives 010011 = 19 = 'T', then
// the left-over 01 filled up to 010000 = 16 = 'Q', so the result is "TQ". Empty input gives an
// empty string.
std::string Base64Url(std::string_view bytes) {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would spoil the bits
        // already waiting. Old bits that run off the top of `buffer` have been written out before,
        // so they need no clearing.
        buffer = (buffer << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(Alphabet[(buffer >> bits) & 0x3F]);
        }
    }
    // Two or four bits remain when the length is not a multiple of three. They move to the top of
    // the last six-bit group, with zeros below them.
    if (bits > 0) out.push_back(Alphabet[(buffer << (6 - bits)) & 0x3F]);
    return out;
}

// Signs with RSA and SHA-256, using the default PKCS #1 v1.5 padding, which is what RS256 means.
// EVP_DigestSign runs twice: with no output buffer it only reports the room needed, then it signs.
// A 2048-bit key gives 256 bytes.
std::string RsaSignature(EVP_PKEY* key, std::string_view text) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key);
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::string signature(length, '\0');
    EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                   reinterpret_cast<const unsigned char*>(text.data()), text.size());
    EVP_MD_CTX_free(context);
    // The first call reports an upper limit and the second sets `length` to the bytes really
    // written, so the string is cut to that.
    signature.resize(length);
    return signature;
}

// "header.claims.signature" of parts given as they go on the wire, signed with `key`.
std::string SignParts(const std::string& header, const std::string& claims, EVP_PKEY* key) {
    // The signature covers the encoded text with its dot, not the JSON behind it. That lets tests
    // put a true signature on parts that are not valid base64 or JSON.
    const std::string text = header + "." + claims;
    return text + "." + Base64Url(RsaSignature(key, text));
}
// Builds a token from JSON objects. Leaving out the key gives the signature a default Verifier()
// accepts; passing OtherKey() gives one it must refuse.
std::string Signed(const Json& header, const Json& claims, EVP_PKEY* key = ProviderKey()) {
    return SignParts(Base64Url(header.dump()), Base64Url(claims.dump()), key);
}

constexpr const char* GoogleIssuer = "https://accounts.google.com";
constexpr const char* FacebookIssuer = "https://www.facebook.com";
// Claims() puts this in "aud" and Verifier() expects it there, so an unchanged token is always
// meant for the verifier under test.
constexpr const char* ClientId = "client-1.apps";

// Noon UTC on a fixed day. Verifiers on this clock see no time pass, so expiry can be tested to
// the second.
const std::chrono::system_clock::time_point TestNow =
    std::chrono::sys_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours(12);
// Token times are whole seconds since the Unix epoch, while the system clock may tick finer; the
// cast drops the fraction.
std::int64_t Seconds(std::chrono::system_clock::time_point at) {
    return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// A full set of claims that passes: issued at `now` and valid for one hour. Tests start from it
// and change one claim at a time, so a refusal points to that claim.
Json Claims(std::chrono::system_clock::time_point now, const std::string& subject = "subject-1",
            const char* issuer = GoogleIssuer) {
    return Json::object({{"iss", issuer}, {"aud", ClientId}, {"sub", subject}, {"iat", Seconds(now)},
                         {"exp", Seconds(now) + 3600}});
}
const Json RS256 = Json::object({{"alg", "RS256"}, {"typ", "JWT"}});

// The Google sign-in carries its token in "idToken", the Facebook one in "tokenString". The
// verifier looks only in the field of its own provider, so these two builders must keep them
// apart.
Json GoogleIdentity(const std::string& token) {
    return Json::object({{"provider", "google"}, {"idToken", token}, {"email", "a@b.c"}});
}
// `userId` is sent beside the token and is not covered by its signature. Passing one that differs
// from the token's subject builds an identity that must be refused.
Json FacebookIdentity(const std::string& userId, const std::string& token) {
    return Json::object({{"provider", "facebook"}, {"userId", userId}, {"tokenString", token},
                         {"permissions", Json::array({"public_profile"})}});
}

// Builds a verifier from PEM text in memory, without the key file checks of FromKeyFile. The
// issuer follows from the provider, so a token for the other provider fails on "iss" even when the
// same key signed it.
std::shared_ptr<SignedTokenVerifier> Verifier(SignedTokenVerifier::Provider provider, std::string keys = Pem(ProviderKey()),
                                              SignedTokenVerifier::Clock clock = [] { return TestNow; }) {
    const char* issuer = provider == SignedTokenVerifier::Provider::Google ? GoogleIssuer : FacebookIssuer;
    return std::make_shared<SignedTokenVerifier>(provider, keys, ClientId, issuer, std::move(clock));
}

TEST(SignedToken, OnlyAWellSignedCurrentTokenForUsProvesItsSubject) {
    // Hands out a fresh set of good claims with one change made, so no case sees the change of
    // another.
    auto claims = [](std::function<void(Json&)> change) {
        Json c = Claims(TestNow);
        change(c);
        return c;
    };
    const std::string good = Signed(RS256, Claims(TestNow));
    const std::string goodHeader = Base64Url(RS256.dump());
    // These claims dump to 111 bytes, a multiple of three, hence 148 characters. The case of an
    // impossible length depends on that: one more character makes 149, and a last group of a
    // single character holds six bits, too few for a byte.
    const std::string goodClaims = Base64Url(Claims(TestNow).dump());
    std::string changedSignature = good;
    // Changes the first character of the signature, and picks 'B' if it is 'A' already, so the
    // text surely differs. The last character would be a poor choice: of the 342 that encode 256
    // bytes, it carries only two real bits, and a change could touch just the filler.
    changedSignature[good.rfind('.') + 1] = changedSignature[good.rfind('.') + 1] == 'A' ? 'B' : 'A';
    auto padded = [&](std::size_t padding) {
        return Signed(RS256, claims([&](Json& c) { c["pad"] = std::string(padding, 'x'); }));
    };
    // Finds the longest padding whose token still fits the limit. Each step is repeated while the
    // next token fits, then a smaller one takes over; after step 1, `fits` passes and `fits + 1`
    // is too long. Every try signs a token, so the large steps save time. One more byte adds one
    // or two characters, which is why the longest fitting token may fall just short of the limit.
    // The start of 4000 must itself fit.
    std::size_t fits = 4000;
    for (const std::size_t step : {512u, 64u, 8u, 1u})
        while (padded(fits + step).size() <= SignedTokenVerifier::MaximumTokenBytes) fits += step;
    unsigned char hmac[EVP_MAX_MD_SIZE];
    unsigned int hmacLength = 0;
    // An HMAC made with the text of the public key as its secret. A verifier that let the header
    // choose the algorithm would compute the same value from its own key text and accept a token
    // made without the private key.
    const std::string hsText = Base64Url(R"({"alg":"HS256"})") + "." + goodClaims;
    const std::string publicPem = Pem(ProviderKey());
    HMAC(EVP_sha256(), publicPem.data(), static_cast<int>(publicPem.size()),
         reinterpret_cast<const unsigned char*>(hsText.data()), hsText.size(), hmac, &hmacLength);

    // Where a row tests the content, the token carries a true signature by the provider's key, so
    // only the named flaw can cause the refusal. The rows at 59 and 61 seconds past expiry enclose
    // the leeway; the exact limit between them is not pinned down.
    const struct {
        const char* name;
        // A std::string and not a C string, because the noise row begins with a zero byte and
        // needs its length of 6 given to survive.
        std::string token;
        bool proves;
    } cases[] = {
        {"a good token", good, true},
        {"a key id naming no key", Signed(Json::object({{"alg", "RS256"}, {"kid", "unknown"}}), Claims(TestNow)), true},
        {"expired within the leeway", Signed(RS256, claims([](Json& c) { c["exp"] = Seconds(TestNow) - 59; })), true},
        {"audiences that list ours", Signed(RS256, claims([](Json& c) { c["aud"] = Json::array({"other", ClientId}); })), true},
        {"a token of almost 8 KiB", padded(fits), true},
        {"a token over 8 KiB", padded(fits + 1), false},
        {"signed with another key", Signed(RS256, Claims(TestNow), OtherKey()), false},
        {"a changed signature", changedSignature, false},
        {"claims changed under the signature",
         goodHeader + "." + Base64Url(Claims(TestNow, "someone-else").dump()) + good.substr(good.rfind('.')), false},
        {"expired beyond the leeway", Signed(RS256, claims([](Json& c) { c["exp"] = Seconds(TestNow) - 61; })), false},
        {"no expiry", Signed(RS256, claims([](Json& c) { c.erase("exp"); })), false},
        {"an expiry as text", Signed(RS256, claims([](Json& c) { c["exp"] = "tomorrow"; })), false},
        {"not valid yet", Signed(RS256, claims([](Json& c) { c["nbf"] = Seconds(TestNow) + 120; })), false},
        {"another audience", Signed(RS256, claims([](Json& c) { c["aud"] = "client-2.apps"; })), false},
        {"no audience", Signed(RS256, claims([](Json& c) { c.erase("aud"); })), false},
        {"another issuer", Signed(RS256, claims([](Json& c) { c["iss"] = "https://evil.example"; })), false},
        {"no subject", Signed(RS256, claims([](Json& c) { c.erase("sub"); })), false},
        {"an empty subject", Signed(RS256, claims([](Json& c) { c["sub"] = ""; })), false},
        {"a subject as a number", Signed(RS256, claims([](Json& c) { c["sub"] = 42; })), false},
        {"alg none", Base64Url(R"({"alg":"none"})") + "." + goodClaims + ".", false},
        {"alg none with a signature", SignParts(Base64Url(R"({"alg":"none"})"), goodClaims, ProviderKey()), false},
        {"HS256 keyed with the public key", hsText + "." + Base64Url(std::string(reinterpret_cast<char*>(hmac), hmacLength)),
         false},
        {"RS512 in the header", Signed(Json::object({{"alg", "RS512"}}), Claims(TestNow)), false},
        {"no alg", Signed(Json::object({{"typ", "JWT"}}), Claims(TestNow)), false},
        {"a critical header", Signed(Json::object({{"alg", "RS256"}, {"crit", Json::array({"exp"})}}), Claims(TestNow)), false},
        {"a header that is not JSON", SignParts(Base64Url("not json"), goodClaims, ProviderKey()), false},
        {"claims that are not JSON", SignParts(goodHeader, Base64Url("{\"sub\":"), ProviderKey()), false},
        {"claims that are an array", SignParts(goodHeader, Base64Url("[1,2]"), ProviderKey()), false},
        {"claims that are not UTF-8", SignParts(goodHeader, Base64Url("{\"sub\":\"\xff\xfe\"}"), ProviderKey()), false},
        {"base64 with padding", SignParts(goodHeader, goodClaims + "==", ProviderKey()), false},
        {"a character outside base64url", SignParts(goodHeader, "*" + goodClaims, ProviderKey()), false},
        {"an impossible base64 length", SignParts(goodHeader, goodClaims + "A", ProviderKey()), false},
        {"two parts", goodHeader + "." + goodClaims, false},
        {"four parts", good + ".AAAA", false},
        {"an empty token", "", false},
        {"only dots", "..", false},
        {"binary noise", std::string("\x00\xff.\x01.\x02", 6), false},
    };
    auto google = Verifier(SignedTokenVerifier::Provider::Google);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<server::VerifiedIdentity> verified = google->Verify(GoogleIdentity(c.token));
        // A mismatch ends the whole test, so rows after the first failing one are not run; the
        // trace names the row.
        ASSERT_EQ(verified.has_value(), c.proves);
        if (verified) {
            EXPECT_EQ(verified->Subject, "subject-1");
            EXPECT_EQ(verified->FacebookUserId, "");
        }
    }
    // The token must come where the provider's sign-in puts it.
    EXPECT_FALSE(google->Verify(Json::object({{"provider", "google"}, {"tokenString", good}})));
    // Input of the wrong shape, a number for the token or an array for the identity, must give an
    // empty result and not an exception.
    EXPECT_FALSE(google->Verify(Json::object({{"provider", "google"}, {"idToken", 42}})));
    EXPECT_FALSE(google->Verify(Json::array({good})));
}

// The signature proves only the token's subject, so the user id sent next to it counts only when
// both are equal. Otherwise a person with a good token of their own could name any other user.
TEST(SignedToken, AFacebookTokenMustBeForTheUserIdTheClientSends) {
    auto facebook = Verifier(SignedTokenVerifier::Provider::Facebook);
    const std::string token = Signed(RS256, Claims(TestNow, "10229", FacebookIssuer));
    const std::optional<server::VerifiedIdentity> verified = facebook->Verify(FacebookIdentity("10229", token));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->Subject, "10229");
    EXPECT_EQ(verified->FacebookUserId, "10229");
    // The same good token three times: beside another user id, without a user id, and in the field
    // where Google's token goes.
    EXPECT_FALSE(facebook->Verify(FacebookIdentity("10230", token)));
    EXPECT_FALSE(facebook->Verify(Json::object({{"provider", "facebook"}, {"tokenString", token}})));
    EXPECT_FALSE(facebook->Verify(Json::object({{"provider", "facebook"}, {"userId", "10229"}, {"idToken", token}})));
    // A Google token is not a Facebook one: another issuer.
    EXPECT_FALSE(facebook->Verify(FacebookIdentity("10229", Signed(RS256, Claims(TestNow, "10229", GoogleIssuer)))));
}

class SignedTokenKeyFileTest : public TempFolderTest {
protected:
    SignedTokenKeyFileTest() : TempFolderTest("signed-token-keys") {}
    std::filesystem::path Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the path is returned. An existing file of that name is replaced, and binary mode keeps
        // the line ends as given.
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }
};

// FromKeyFile must throw for each file, and the message must hold both the reason and the path, so
// that whoever starts the server knows which file to mend.
TEST_F(SignedTokenKeyFileTest, BadKeyFilesAreRefusedWithAClearMessage) {
    // A sound key of the wrong kind. Its row puts it after a good RSA key, which shows that one
    // unusable block refuses the whole file and that the message counts blocks from 1.
    KeyPointer ec(EVP_EC_gen("P-256"));
    KeyPointer small(EVP_RSA_gen(1024));
    const std::string good = Pem(ProviderKey());
    const struct {
        const char* name;
        std::optional<std::string> text;  // none: no file at all
        std::string message;
    } cases[] = {
        {"no file", std::nullopt, "is not there or not a file"},
        {"an empty file", "", "holds no \"BEGIN PUBLIC KEY\" block"},
        {"a private key", Pem(ProviderKey(), false), "holds no \"BEGIN PUBLIC KEY\" block"},
        {"a damaged block", "-----BEGIN PUBLIC KEY-----\nAAAAnotakey\n-----END PUBLIC KEY-----\n", "public key 1 cannot be read"},
        {"a block left open", good + "-----BEGIN PUBLIC KEY-----\nMIIB\n", "public key 2 has no \"END PUBLIC KEY\" line"},
        {"an elliptic-curve key", good + Pem(ec.get()), "public key 2 is not an RSA key"},
        {"a short RSA key", Pem(small.get()), "public key 1 has 1024 bits, fewer than 2048"},
        {"a file too large", std::string(SignedTokenVerifier::MaximumKeyFileBytes + 1, '-'), "is larger than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows with text all write over the same keys.pem. "missing.pem" is never written, so that
        // path leads to no file.
        const std::filesystem::path path = c.text ? Write("keys.pem", *c.text) : folder / "missing.pem";
        try {
            SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Google, {path, ClientId, GoogleIssuer});
            // Reached only if nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << "the key file was taken";
        } catch (const server::KeyFileError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
            EXPECT_THAT(error.what(), HasSubstr(path.string()));
        }
    }
    // The key file is good here; the empty client id alone must cause the refusal.
    EXPECT_THROW(SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Google,
                                                  {Write("keys.pem", good), "", GoogleIssuer}),
                 server::KeyFileError);
}

// The file holds two keys with plain text before them, which must be skipped. The tokens have no
// "kid" to tell the keys apart, so one token from each key shows that the search does not stop at
// the first key, whichever end it starts from.
TEST_F(SignedTokenKeyFileTest, EveryKeyOfTheFileIsTried) {
    const std::filesystem::path path =
        Write("keys.pem", "Keys of the provider, newest last.\n" + Pem(OtherKey()) + "\n" + Pem(ProviderKey()));
    auto verifier = SignedTokenVerifier::FromKeyFile(SignedTokenVerifier::Provider::Google, {path, ClientId, GoogleIssuer},
                                                     [] { return TestNow; });
    EXPECT_EQ(verifier->KeyCount(), 2u);
    EXPECT_TRUE(verifier->Verify(GoogleIdentity(Signed(RS256, Claims(TestNow), ProviderKey()))));
    EXPECT_TRUE(verifier->Verify(GoogleIdentity(Signed(RS256, Claims(TestNow), OtherKey()))));
}

// The game's methods with the signed-token verifiers on the test's clock.
class SignedLoginTest : public gametest::GameMethodsTest {
protected:
    SignedLoginTest() {
        // The clock reads the fixture's `now` on every call through `this`, not a copy. When a
        // test moves `now`, both verifiers move with it. Both are in place before Open() is
        // called.
        dependencies.Verifiers["google"] = Verifier(SignedTokenVerifier::Provider::Google, Pem(ProviderKey()), [this] { return now; });
        dependencies.Verifiers["facebook"] =
            Verifier(SignedTokenVerifier::Provider::Facebook, Pem(ProviderKey()), [this] { return now; });
        Open();
    }
};

// Follows one person through the game: a login that makes the account, a second login by a newer
// token, two refusals, then a Facebook identity linked to the same account.
TEST_F(SignedLoginTest, AGoodTokenLogsInAndLinksAndABadOneIsRefused) {
    const std::string first = Signed(RS256, Claims(now, "google-77"));
    gametest::Session viaGoogle = LoginAs(GoogleIdentity(first));
    // A later token of the same person opens the same account.
    now += std::chrono::minutes(5);
    EXPECT_EQ(Login(GoogleIdentity(Signed(RS256, Claims(now, "google-77"))), false).Payload["userId"], viaGoogle.AccountId);
    // Right person and right time, but the wrong key. The whole payload is compared, so a refusal
    // may tell nothing beyond this reason.
    EXPECT_EQ(Login(GoogleIdentity(Signed(RS256, Claims(now, "google-77"), OtherKey())), false).Payload,
              Json::parse(R"({"result":"failed","reason":"The Google identity could not be verified"})"));
    now += std::chrono::hours(2);  // the first token has expired
    // `now` is 125 minutes past the issue of `first`, which was good for 60, so it lies 65 minutes
    // beyond expiry and far outside the leeway.
    EXPECT_EQ(Login(GoogleIdentity(first), false).Payload["reason"], "The Google identity could not be verified");

    // The Facebook token is signed at the moved `now`; one made at the start of the test would
    // have expired too.
    const Json link = Json::object(
        {{"identity", FacebookIdentity("10229", Signed(RS256, Claims(now, "10229", FacebookIssuer)))}});
    EXPECT_EQ(Call("linkAccount", link, viaGoogle.Caller).Payload, Json::parse(R"({"result":"success"})"));
    EXPECT_EQ(Profile(viaGoogle)["user"]["facebookUserId"], "10229");
}

// Options for a server with extra command-line arguments. A data folder is passed only by the test
// that looks into it after a refused start.
ServerProcess::Options WithArguments(std::vector<std::string> arguments, std::filesystem::path data = {}) {
    ServerProcess::Options options;
    options.ExtraArguments = std::move(arguments);
    options.DataFolder = std::move(data);
    return options;
}

// The real program with Facebook keys: one person's identity on two accounts, and the switch.
class SignedTokenServerTest : public TempFolderTest {
protected:
    // Each test of this fixture gets a folder with a good public key file, whether or not its
    // server is started with it.
    SignedTokenServerTest() : TempFolderTest("signed-token-server") {
        std::ofstream(folder / "facebook.pem") << Pem(ProviderKey());
    }
    // What a login leaves behind: the cookie that later calls send back, and the payload of the
    // reply.
    struct Player {
        std::string Cookie;
        Json Reply;
    };
    // Logs in over HTTP on a connection of its own. The connection closes on return, so the cookie
    // is all that ties later calls to this login.
    static Player Login(const ServerProcess& server, const Json& identity, bool createAccount = true) {
        RawConnection connection(server.Port());
        const Json body = Json::object({{"createAccount", createAccount}, {"identity", identity}, {"deviceInfo", Json::object()}});
        const HttpReply reply = connection.Request(PostRequest("login", body.dump()));
        const std::string cookie = reply.Header("set-cookie");
        // Only the part before the first ';' goes back to the server: "a=1; Path=/" becomes "a=1".
        // Without a ';' the find gives npos and the whole text is kept.
        return {cookie.substr(0, cookie.find(';')), reply.Envelope()["payload"]};
    }
    // Calls a method as `player`, again on a new connection. The cookie line is added as raw
    // header text, so it needs its own line end.
    static Json Call(const ServerProcess& server, const std::string& method, const Json& body, const Player& player) {
        RawConnection connection(server.Port());
        return connection.Request(PostRequest(method, body.dump(), "Cookie: " + player.Cookie + "\r\n")).Envelope()["payload"];
    }
};

TEST_F(SignedTokenServerTest, AnIdentityOfAnotherAccountSwitchesToIt) {
    ServerProcess server(
        WithArguments({"--facebook-keys", (folder / "facebook.pem").string(), "--facebook-app-id", ClientId}));
    // The program runs on the real clock, so the tokens here are made from the real time and not
    // from TestNow.
    const auto now = std::chrono::system_clock::now();
    const Json identity = FacebookIdentity("10229", Signed(RS256, Claims(now, "10229", FacebookIssuer)));
    const Player ann = Login(server, Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "signed-ann"}}));
    const Player bob = Login(server, Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "signed-bob"}}));
    ASSERT_EQ(ann.Reply["result"], "success") << ann.Reply.dump();

    EXPECT_EQ(Call(server, "linkAccount", Json::object({{"identity", identity}}), ann), Json::parse(R"({"result":"success"})"));
    // The identity is already Ann's. Bob's link must fail and leave it with her, which the switch
    // below relies on.
    EXPECT_EQ(Call(server, "linkAccount", Json::object({{"identity", identity}}), bob),
              Json::parse(R"({"result":"failed","reason":"This identity belongs to another account"})"));
    // Bob, still logged in to his own account, shows the same identity and gets an access token
    // for the account it belongs to. Logging in with that token must lead to Ann's user id, and
    // createAccount is false so that no new account can stand in for hers.
    const Json switched = Call(server, "linkedAccountAccessToken", Json::object({{"identity", identity}}), bob);
    ASSERT_EQ(switched["result"], "success") << switched.dump();
    const Player asAnn =
        Login(server, Json::object({{"provider", "accessToken"}, {"token", switched["accessToken"]}}), false);
    EXPECT_EQ(asAnn.Reply["userId"], ann.Reply["userId"]);
    EXPECT_EQ(Call(server, "profile", Json::object(), asAnn)["user"]["facebookUserId"], "10229");

    // A forged token, and a provider the program has no keys for.
    const Json forged = FacebookIdentity("10229", Signed(RS256, Claims(now, "10229", FacebookIssuer), OtherKey()));
    EXPECT_EQ(Login(server, forged, false).Reply["reason"], "The Facebook identity could not be verified");
    // The server was started with Facebook keys only. The token is good and createAccount is true,
    // yet the login must fail with a reason that differs from that of a bad token.
    EXPECT_EQ(Login(server, GoogleIdentity(Signed(RS256, Claims(now))), true).Reply["reason"],
              "Google login is not available on this server");
    EXPECT_EQ(server.Log().find(identity["tokenString"].get<std::string>()), std::string::npos) << "no token is logged";
}

// A bad option must stop the program before it writes its own key to the data folder, and the
// error must name the option or file at fault.
TEST_F(SignedTokenServerTest, BadOptionsStopTheStartWithAClearMessage) {
    std::ofstream(folder / "garbage.pem") << "not a key";
    // A good key file, so that the row using it can fail only for the missing audience option.
    const std::string keys = (folder / "facebook.pem").string();
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--google-keys", (folder / "missing.pem").string(), "--google-audience", "c"}, "missing.pem is not there or not a file"},
        {{"--facebook-keys", (folder / "garbage.pem").string(), "--facebook-app-id", "a"}, "holds no \"BEGIN PUBLIC KEY\" block"},
        {{"--google-keys", keys}, "--google-keys requires --google-audience"},
        {{"--facebook-app-id", "a"}, "--facebook-app-id requires --facebook-keys"},
        {{"--facebook-issuer", "x"}, "--facebook-issuer requires --facebook-keys"},
        {{"--region", "Two words"}, "--region"},
        {{"--region", std::string(33, 'a')}, "--region"},
        {{"--ranking-min-weekly-points", "-1"}, "--ranking-min-weekly-points"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const std::filesystem::path data = folder / "data";
        try {
            // The constructor throws when the program does not come up, and the exception carries
            // the message searched below.
            ServerProcess server(WithArguments(c.arguments, data));
            ADD_FAILURE() << "it started";
        } catch (const std::runtime_error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message));
        }
        EXPECT_FALSE(std::filesystem::exists(data / "RSAPrivateKey.pem")) << "a refused start makes nothing";
        // The rows share one folder path. Clearing it keeps what one start left behind from
        // failing the check of the next.
        std::filesystem::remove_all(data);
    }
}

TEST_F(SignedTokenServerTest, NewAccountsBelongToTheServersRegion) {
    // A threshold of 0 lets accounts without points into the ranking; both accounts below are new
    // and have not played.
    ServerProcess server(WithArguments({"--region", "Izmir-2", "--ranking-min-weekly-points", "0"}));
    const Player ann = Login(server, Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "region-ann"}}));
    // Bob makes no calls of his own. He is there so that the ranking has a second account of the
    // same region to list.
    const Player bob = Login(server, Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "region-bob"}}));
    EXPECT_EQ(ann.Reply["region"], "Izmir-2");
    // With no threshold everyone is listed, points or not.
    EXPECT_EQ(Call(server, "localRanking", Json::object(), ann).size(), 2u);
    EXPECT_EQ(Call(server, "localRandomRanking", Json::object(), ann).size(), 1u);
}

}  // namespace
