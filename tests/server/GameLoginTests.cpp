// Login with every provider, the lockout, sessions, linking, and arguments the methods refuse.

#include <gmock/gmock.h>

#include <cstring>

#include "server/GameTestSupport.h"

namespace {

using namespace gametest;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Besides the answers of the methods, these tests read the tables themselves, to see what was
// stored and in what form. Count expects a query that gives one number, because std::stoi throws
// on other text.
class GameLoginTest : public GameMethodsTest {
protected:
    // How many rows `sql` counts with `value` bound to its one parameter ($1).
    int Count(const std::string& sql, const std::string& value) { return std::stoi(DatabaseText(sql, {value})); }
};

// The order of the three logins matters. The first must be refused and create nothing, the second
// creates the account, and the third finds it without being allowed to create one.
TEST_F(GameLoginTest, AnUnknownDeviceGetsAnAccountOnlyWhenAskedTo) {
    for (const char* provider : {"deviceId", "installationId"}) {
        SCOPED_TRACE(provider);
        // Each provider reads the id from a member of its own. The provider is made a std::string
        // because == on two char pointers would compare addresses, not text.
        const char* member = std::string(provider) == "deviceId" ? "deviceUniqueId" : "installationId";
        const Json identity = Json::object({{"provider", provider}, {member, std::string("unknown-") + provider}});
        server::MethodOutcome refused = Login(identity, false);
        // The whole answer is compared, so a refusal that also carried a user id or a token would
        // fail.
        EXPECT_EQ(refused.Payload, Json::parse(R"({"result":"failed","reason":"No account has this identity"})"));
        EXPECT_FALSE(refused.NewSessionId);

        server::MethodOutcome created = Login(identity, true);
        // A reference into created, which has to stay alive as long as reply is used.
        const Json& reply = created.Payload;
        ASSERT_EQ(reply.value("result", ""), "success");
        EXPECT_EQ(reply["displayName"], "-");
        EXPECT_EQ(reply["accessToken"].get<std::string>().size(), 64u);
        EXPECT_TRUE(reply["region"].is_string());
        ASSERT_TRUE(created.NewSessionId);
        // The new session has to work at once and lead to the account named in the answer.
        EXPECT_EQ(methods->ResolveSession(*created.NewSessionId), reply["userId"].get<std::int64_t>());

        // The same device later: the same account, a new session and token.
        server::MethodOutcome again = Login(identity, false);
        EXPECT_EQ(again.Payload["userId"], reply["userId"]);
        EXPECT_NE(*again.NewSessionId, *created.NewSessionId);
        // A device login hands out a new token each time. A login with an access token differs: it
        // answers the same token back.
        EXPECT_NE(again.Payload["accessToken"], reply["accessToken"]);
    }
}

TEST_F(GameLoginTest, ANewAccountStartsFromTheDefaultProfileWithAUniquePublicId) {
    // The random source repeats itself once: the second account's first id is taken and drawn again.
    std::vector<std::uint64_t> draws = {5, 5, 7};
    // next walks through draws, while calls counts every request for random bytes, whatever its
    // size.
    std::size_t next = 0, calls = 0;
    // Set before Open, so that the methods opened there draw from this source.
    dependencies.Random = [&](unsigned char* out, std::size_t size) {
        ++calls;
        // Every request first gets a pattern that depends on its number, so that tokens and
        // session ids differ between calls. The first request starts with the bytes 13, 20, 27;
        // the second with 26, 33, 40.
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 7 + calls * 13);
        // Eight-byte requests get the next planned number instead. Once the list is used up,
        // std::min holds the index at the last entry, so further requests get 7 and do not read
        // past the end.
        if (size == sizeof(std::uint64_t)) std::memcpy(out, &draws[std::min(next++, draws.size() - 1)], size);
    };
    Open();
    Session first = NewPlayer("a");
    Session second = NewPlayer("b");
    const Json profile = Profile(first);
    // The first draw, 5, becomes 100000005. The second account draws 5 again, finds that id taken
    // and draws 7, which gives 100000007.
    EXPECT_EQ(profile["user"]["tavrinId"], 100000005);
    EXPECT_EQ(Profile(second)["user"]["tavrinId"], 100000007);
    EXPECT_EQ(profile["user"]["displayName"], "-");
    EXPECT_EQ(profile["user"]["life"], 5);
    EXPECT_EQ(profile["user"]["gold"], 0);
    EXPECT_EQ(profile["avatars"], Json::array({"Owl"}));
}

// An access token opens an account that exists. The login answers the same token, so a client can
// go on using the one it has.
TEST_F(GameLoginTest, AnAccessTokenOpensItsAccountAndIsAnsweredBack) {
    Session player = NewPlayer();
    server::MethodOutcome again = Login(Json::object({{"provider", "accessToken"}, {"token", player.AccessToken}}), false);
    EXPECT_EQ(again.Payload["result"], "success");
    EXPECT_EQ(again.Payload["userId"], player.AccountId);
    EXPECT_EQ(again.Payload["accessToken"], player.AccessToken);
    // Creating an account is allowed in this call, yet an unknown token still fails: there is no
    // identity a new account could be given.
    EXPECT_EQ(Login(Json::object({{"provider", "accessToken"}, {"token", "forged"}}), true).Payload["reason"],
              "The access token is not valid");
}

// The password reaches the server as a digest made by the client. The server hashes it again,
// because a stored digest could be sent as it is to log in.
TEST_F(GameLoginTest, APasswordIsKeptOnlyAsASlowHashAndAWrongOneIsRefused) {
    const std::string digest = "n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg=";
    Session player = LoginAs(SimpleIdentity("Ada", digest));
    EXPECT_EQ(Login(SimpleIdentity("ada", digest), false).Payload["userId"], player.AccountId);  // names ignore case
    // The wrong password and the unknown name below get the same reason, so the answer does not
    // tell which user names exist.
    EXPECT_EQ(Login(SimpleIdentity("Ada", "wrong"), false).Payload,
              Json::parse(R"({"result":"failed","reason":"Wrong user name or password"})"));
    // An unknown name answers as a wrong password does.
    EXPECT_EQ(Login(SimpleIdentity("Nobody", digest), false).Payload["reason"], "Wrong user name or password");

    // An encoded Argon2 hash starts with its variant, so this prefix shows which function was
    // used.
    EXPECT_THAT(DatabaseText("SELECT secret FROM identities WHERE provider = 'simple'"), HasSubstr("$argon2id$"));
    // Neither the password's digest, the access token nor the session id is stored as sent.
    EXPECT_EQ(Count("SELECT count(*) FROM identities WHERE secret LIKE '%' || $1 || '%' OR key LIKE '%' || $1 || '%'",
                    digest),
              0);
    // Looks for the token exactly as the client holds it. The next check does the same for the
    // session id, which is stored as a hash.
    EXPECT_EQ(Count("SELECT count(*) FROM identities WHERE key = $1", player.AccessToken), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM sessions WHERE hash = $1", player.Caller.SessionId), 0);
}

// Failures are counted for the account and for the address separately. The test spreads them over
// five addresses so that only the account reaches its limit.
TEST_F(GameLoginTest, FailedPasswordsLockTheAccountOutForTheLockoutTime) {
    const std::string digest = "right";
    Session player = LoginAs(SimpleIdentity("Ada", digest));
    // Five wrong passwords, each from another address, lock the account itself.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Login(SimpleIdentity("Ada", "wrong"), false, "10.0.0." + std::to_string(i)).Payload["reason"],
                  "Wrong user name or password");
    // The right password is refused as well while the lock holds, and with a reason of its own.
    // Otherwise guessing could go on during the lock.
    const Json locked = Login(SimpleIdentity("Ada", digest), false, "10.0.1.1").Payload;
    EXPECT_EQ(locked, Json::parse(R"({"result":"failed","reason":"Too many failed logins, try again later"})"));
    // The address itself is not locked.
    EXPECT_EQ(Login(DeviceIdentity("device-1"), true, "10.0.1.1").Payload["result"], "success");

    // Checks both sides of the ten minutes: still locked after 9:59, open again after 10:01. The
    // attempt at 9:59 also shows that a login refused by the lock does not make it longer.
    now += 9min + 59s;
    EXPECT_EQ(Login(SimpleIdentity("Ada", digest), false, "10.0.1.1").Payload["result"], "failed");
    now += 2s;
    EXPECT_EQ(Login(SimpleIdentity("Ada", digest), false, "10.0.1.1").Payload["userId"], player.AccountId);
}

// The other half of the counting. The guessed tokens belong to no account, so the failures can be
// held against the address alone.
TEST_F(GameLoginTest, FailedLoginsFromOneAddressLockThatAddressOut) {
    Session player = NewPlayer();
    for (int i = 0; i < 5; ++i)
        Login(Json::object({{"provider", "accessToken"}, {"token", "guess" + std::to_string(i)}}), false, "10.9.9.9");
    // This device is known and would be let in from elsewhere, as the next check shows. The
    // address is what stops it.
    EXPECT_EQ(Login(DeviceIdentity("device-1"), false, "10.9.9.9").Payload["reason"],
              "Too many failed logins, try again later");
    EXPECT_EQ(Login(DeviceIdentity("device-1"), false, "10.9.9.8").Payload["userId"], player.AccountId);
    now += 10min + 1s;
    EXPECT_EQ(Login(DeviceIdentity("device-1"), false, "10.9.9.9").Payload["result"], "success");
}

TEST_F(GameLoginTest, OutsideProvidersNeedAVerifier) {
    // The fake verifiers accept just the tokens listed here. Each gives the subject that
    // identifies the person and, for Facebook, the user id that the profile shows.
    google->Accepted["good-google"] = {"google-subject-1", ""};
    facebook->Accepted["good-facebook"] = {"fb-subject-1", "10229"};
    const Json googleIdentity = Json::object({{"provider", "google"}, {"idToken", "good-google"}, {"email", "a@b.c"}});
    Session viaGoogle = LoginAs(googleIdentity);
    EXPECT_EQ(Login(googleIdentity, false).Payload["userId"], viaGoogle.AccountId);
    // Creating an account is allowed, but a token that fails verification must not lead to one.
    EXPECT_EQ(Login(Json::object({{"provider", "google"}, {"idToken", "bad"}}), true).Payload["reason"],
              "The Google identity could not be verified");
    Session viaFacebook = LoginAs(Json::object({{"provider", "facebook"}, {"userId", "10229"}, {"tokenString", "good-facebook"}}));
    EXPECT_EQ(Profile(viaFacebook)["user"]["facebookUserId"], "10229");
    // No e-mail verifier is configured.
    EXPECT_EQ(Login(Json::object({{"provider", "email"}, {"email", "a@b.c"}, {"verificationCode", "1"}}), true).Payload["reason"],
              "E-mail login is not available on this server");
    // An unknown provider is a failed login with a reason. A provider that is missing or not a
    // text is a MethodError instead, as the argument table below shows.
    EXPECT_EQ(Login(Json::object({{"provider", "carrier-pigeon"}}), true).Payload["reason"], "Unknown login provider");
}

// A session has no fixed end; it ends when it has not been used for too long.
TEST_F(GameLoginTest, SessionsEndWhenUnknownOrIdleTooLong) {
    Session player = NewPlayer();
    EXPECT_FALSE(methods->ResolveSession(""));
    EXPECT_FALSE(methods->ResolveSession("not-a-session"));
    // The id comes from the client, so even a very long one has to be answered as unknown and not
    // cause an error.
    EXPECT_FALSE(methods->ResolveSession(std::string(100000, 'a')));
    now += 23h;
    EXPECT_EQ(methods->ResolveSession(player.Caller.SessionId), player.AccountId);  // in use: it lives on
    // Now 46 hours after the login. The session is still valid because the check at 23 hours
    // counted as use and started the idle time again.
    now += 23h;
    EXPECT_EQ(methods->ResolveSession(player.Caller.SessionId), player.AccountId);
    // One second more than a day without use since the last check, and the session is gone.
    now += 24h + 1s;
    EXPECT_FALSE(methods->ResolveSession(player.Caller.SessionId));
}

TEST_F(GameLoginTest, OnlyLoginAndSyncTimeGoWithoutASession) {
    for (const char* method : {"login", "syncTime"}) EXPECT_FALSE(methods->NeedsSession(method)) << method;
    // A name that no method has needs a session too, so a new method is closed to callers without
    // one until it is exempted.
    for (const char* method : {"keepAlive", "linkAccount", "linkedAccountAccessToken", "transaction", "profile", "event",
                               "globalRanking", "anything"})
        EXPECT_TRUE(methods->NeedsSession(method)) << method;
    // Called without a caller, each method must refuse before it looks at its arguments: the empty
    // object lacks "transactions" and "identity", yet the error is about the missing session.
    for (const char* method : {"keepAlive", "linkAccount", "linkedAccountAccessToken", "transaction", "profile"})
        EXPECT_THROW(Call(method, Json::object()), server::UnauthorizedError) << method;
    EXPECT_FALSE(methods->Knows("event"));  // the HTTP layer's own
    Session player = NewPlayer();
    EXPECT_EQ(Call("keepAlive", Json::object(), player.Caller).Payload, "ok");
    // Sent without a session. The client's own time comes back unchanged beside the server's,
    // which is the test clock in milliseconds, so the client can work out the difference.
    const Json time = Call("syncTime", Json::object({{"localEpoch", 1000}})).Payload;
    EXPECT_EQ(time, Json::object({{"serverEpoch", std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      now.time_since_epoch()).count()},
                                  {"clientEpoch", 1000}}));
}

TEST_F(GameLoginTest, LinkingAddsAnIdentityAndTellsTheOtherSessions) {
    google->Accepted["g1"] = {"google-1", ""};
    google->Accepted["g2"] = {"google-2", ""};
    Session phone = NewPlayer("phone");
    // A second session of the same account, which makes the phone's change something that others
    // have to hear about.
    Session tablet = LoginAs(Json::object({{"provider", "accessToken"}, {"token", phone.AccessToken}}));
    const Json g1 = Json::object({{"provider", "google"}, {"idToken", "g1"}});
    EXPECT_EQ(Call("linkAccount", Json::object({{"identity", g1}}), phone.Caller).Payload, Json::parse(R"({"result":"success"})"));
    // One event for the account, not one for each session. It names the phone's session as the
    // exception, because that client made the change and has the answer already.
    ASSERT_EQ(events.Published.size(), 1u);
    EXPECT_EQ(events.Published[0].AccountId, phone.AccountId);
    EXPECT_EQ(events.Published[0].ExceptSessionId, phone.Caller.SessionId);
    EXPECT_EQ(events.Published[0].Event["channel"], "Profile");
    EXPECT_EQ(events.Published[0].Event["name"], "Invalidate");
    // The Google identity now opens the phone's account without being allowed to create one.
    EXPECT_EQ(Login(g1, false).Payload["userId"], phone.AccountId);

    // An identity of another account is not taken over; the account holds one Google identity.
    Session other = NewPlayer("other");
    // Refused without changing the owner: the token request further down still leads from g1 to
    // the phone's account.
    EXPECT_EQ(Call("linkAccount", Json::object({{"identity", g1}}), other.Caller).Payload["reason"],
              "This identity belongs to another account");
    // g2 is verified and belongs to nobody, so the refusal can only come from the Google identity
    // the account already has.
    EXPECT_EQ(Call("linkAccount", Json::object({{"identity", Json::object({{"provider", "google"}, {"idToken", "g2"}})}}),
                   phone.Caller)
                  .Payload["reason"],
              "This account is already linked to another Google identity");
    (void)tablet;

    // The linked identity's account answers a token that opens that account.
    const Json token = Call("linkedAccountAccessToken", Json::object({{"identity", g1}}), other.Caller).Payload;
    ASSERT_EQ(token["result"], "success");
    EXPECT_EQ(Login(Json::object({{"provider", "accessToken"}, {"token", token["accessToken"]}}), false).Payload["userId"],
              phone.AccountId);
    // An identity without an account is refused here too, and no account is created for it.
    EXPECT_EQ(Call("linkedAccountAccessToken", Json::object({{"identity", DeviceIdentity("nobody")}}), other.Caller).Payload,
              Json::parse(R"({"result":"failed","reason":"No account has this identity"})"));
}

// The device id arrives in two places, as the identity and inside the description. Both have to be
// dealt with before anything is stored.
TEST_F(GameLoginTest, TheDeviceDescriptionIsKeptWithoutTheDeviceId) {
    server::Caller caller;
    Json deviceInfo = Json::object({{"model", "Pixel"}, {"uniqueIdentifier", "secret-device-id"}});
    server::MethodOutcome outcome = Call(
        "login", Json::object({{"createAccount", true}, {"identity", DeviceIdentity("secret-device-id")}, {"deviceInfo", deviceInfo}}),
        caller);
    ASSERT_EQ(outcome.Payload["result"], "success");
    EXPECT_EQ(outcome.Payload.dump().find("secret-device-id"), std::string::npos);
    // There was one login, so the table has one row. The other members of the description are
    // kept; just the id is taken out.
    EXPECT_EQ(DatabaseText("SELECT device_info FROM sessions"), R"({"model":"Pixel"})");
    // The search pattern has a wildcard on both sides, so a key that merely contained the id would
    // be found as well.
    EXPECT_EQ(Count("SELECT count(*) FROM identities WHERE key LIKE '%' || $1 || '%'", "secret-device-id"), 0);
}

// Wrong arguments throw a MethodError, unlike a failed login, which is a normal answer with a
// reason. The message has to name what is wrong.
TEST_F(GameLoginTest, ArgumentsOfTheWrongKindOrSizeAreMethodErrors) {
    Session player = NewPlayer();
    const Json device = DeviceIdentity("d");
    struct Case {
        const char* method;
        Json arguments;
        // A part of the message, so the wording around it may change.
        const char* message;
    };
    // Several rows sit just past a limit. A device id may have 256 bytes and the row sends 257.
    // The largest unsigned 64-bit number is an integer in JSON but does not fit a signed one, so
    // it is refused like a text.
    const std::vector<Case> cases = {
        {"login", Json::array(), "must be a JSON object"},
        {"login", Json::object(), "\"identity\" must be a JSON object"},
        {"login", Json::object({{"identity", "deviceId"}}), "\"identity\" must be a JSON object"},
        {"login", Json::object({{"identity", Json::object()}}), "needs a text \"provider\""},
        {"login", Json::object({{"identity", {{"provider", 7}}}}), "needs a text \"provider\""},
        {"login", Json::object({{"identity", {{"provider", "deviceId"}, {"deviceUniqueId", 42}}}}), "needs a text \"deviceUniqueId\""},
        {"login", Json::object({{"identity", {{"provider", "deviceId"}, {"deviceUniqueId", ""}}}}), "must be 1 to 256 bytes"},
        {"login", Json::object({{"identity", {{"provider", "deviceId"}, {"deviceUniqueId", std::string(257, 'd')}}}}),
         "must be 1 to 256 bytes"},
        {"login", Json::object({{"identity", {{"provider", "simple"}, {"username", "a\nb"}, {"password", "p"}}}}),
         "control characters"},
        {"login", Json::object({{"identity", {{"provider", "simple"}, {"username", "ada"}}}}), "needs a text \"password\""},
        {"login", Json::object({{"createAccount", "yes"}, {"identity", device}}), "\"createAccount\" must be true or false"},
        {"login", Json::object({{"identity", device}, {"deviceInfo", Json::array()}}), "\"deviceInfo\" must be a JSON object"},
        {"login", Json::object({{"identity", device}, {"deviceInfo", {{"name", std::string(5000, 'x')}}}}), "at most 4096 bytes"},
        {"syncTime", Json::object(), "\"localEpoch\" must be an integer"},
        {"syncTime", Json::object({{"localEpoch", "now"}}), "\"localEpoch\" must be an integer"},
        {"syncTime", Json::object({{"localEpoch", 1.5}}), "\"localEpoch\" must be an integer"},
        {"syncTime", Json::object({{"localEpoch", std::numeric_limits<std::uint64_t>::max()}}), "\"localEpoch\" must be an integer"},
        {"transaction", Json::object(), "\"transactions\" must be an array"},
        {"transaction", Json::object({{"transactions", Json::object()}}), "\"transactions\" must be an array"},
        {"linkAccount", Json::object({{"identity", nullptr}}), "\"identity\" must be a JSON object"},
        {"profile", Json("x"), "must be a JSON object"},
        {"noSuchMethod", Json::object(), "There is no method \"noSuchMethod\""},
    };
    for (const Case& c : cases) {
        // The arguments are cut to 80 characters, because one row alone carries 5000.
        SCOPED_TRACE(std::string(c.method) + " " + c.arguments.dump().substr(0, 80));
        try {
            // Sent with a valid session, so that methods such as transaction and linkAccount get
            // as far as checking their arguments.
            Call(c.method, c.arguments, player.Caller);
            // Reached only when the call returned. EXPECT_THROW would notice that too, but the
            // message and the error id are needed below.
            ADD_FAILURE() << "answered instead of refusing";
        } catch (const server::MethodError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
            EXPECT_FALSE(e.ErrorId().empty());
        }
    }
}

}  // namespace

namespace {

// Uses the real factory and a real folder instead of the prepared dependencies of the tests above.
class GameFactoryTest : public TempFolderTest {
protected:
    GameFactoryTest() : TempFolderTest("server-factory") {}
};

TEST_F(GameFactoryTest, TheFactoryCreatesItsFolderAndDatabaseAndKeepsAccountsAcrossRuns) {
    server::ServerConfig config;
    // Neither "a" nor "b" exists yet, so the factory has to create the whole path and not just the
    // last folder.
    config.DataFolder = folder / "a" / "b";
    std::int64_t userId = 0;
    {
        // The block closes the first set of methods before the second one opens the same database,
        // as a restart of the server would.
        auto methods = server::OpenLettrixMethods(config, nullptr);
        const Json login = Json::object({{"createAccount", true}, {"identity", Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "d"}})}});
        userId = methods->Call("login", login, {}).Payload.at("userId");
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(config.DataFolder / "lettrix.db"));
    auto again = server::OpenLettrixMethods(config, nullptr);
    // Without createAccount an unknown device is refused, so this login can succeed only if the
    // account was read back from the file.
    const Json login = Json::object({{"identity", Json::object({{"provider", "deviceId"}, {"deviceUniqueId", "d"}})}});
    EXPECT_EQ(again->Call("login", login, {}).Payload.at("userId"), userId);

    // A data folder that is a file cannot hold the database: a clear failure, not a crash.
    config.DataFolder = config.DataFolder / "lettrix.db";
    EXPECT_THROW(server::OpenLettrixMethods(config, nullptr), server::StorageError);
}

}  // namespace
