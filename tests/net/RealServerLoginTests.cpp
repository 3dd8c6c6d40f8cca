// The login manager and the service client against the real lettrix-server: accounts made and found
// by device id, access tokens, refused passwords and the lockout, sessions that the server no longer
// knows, keepAlive and the server clock.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "support/RealServerDevice.h"
#include "net/TavrinSimpleLoginProvider.h"

namespace {

using namespace realserver;

// One server for the suite: every test's device has an account of its own on it.
class RealServerLogin : public DeviceTest {
protected:
    static void SetUpTestSuite() { server = std::make_unique<ServerProcess>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<ServerProcess> server;
};

TEST_F(RealServerLogin, ADeviceIdLoginWithCreateAccountOpensAnAccountWithANineDigitPublicId) {
    StartDevice(*server);
    ASSERT_TRUE(LogIn("DeviceId", true)) << Login().ErrorMessage();
    ASSERT_TRUE(Login().IsLoggedIn());
    const int userId = Login().UserId().value();
    EXPECT_GT(userId, 0);
    EXPECT_EQ(Login().DisplayName(), "-");
    EXPECT_EQ(Login().Region(), "Global");
    EXPECT_EQ(Login().AccessToken().value_or("").size(), 64u);

    const Json profile = Call("profile");
    EXPECT_EQ(profile["user"]["id"], userId);
    const std::int64_t tavrinId = profile["user"]["tavrinId"].get<std::int64_t>();
    EXPECT_GE(tavrinId, 100'000'000);
    EXPECT_LE(tavrinId, 999'999'999);
    EXPECT_EQ(profile["user"]["displayName"], "-");

    // The same device without createAccount finds that account again, in a new session.
    Login().Logout();
    ASSERT_TRUE(LogIn("DeviceId", false)) << Login().ErrorMessage();
    EXPECT_EQ(Login().UserId(), userId);
    EXPECT_EQ(Call("profile")["user"]["tavrinId"], tavrinId);
}

TEST_F(RealServerLogin, AnUnknownDeviceWithoutCreateAccountIsRefusedAndGetsNoSession) {
    StartDevice(*server);
    EXPECT_FALSE(LogIn("DeviceId", false));
    EXPECT_EQ(Login().ErrorMessage(), "No account has this identity");
    EXPECT_FALSE(Login().IsLoggedIn());
    EXPECT_EQ(Login().UserId(), std::nullopt);
    EXPECT_EQ(StatusOf("profile"), 401);
}

TEST_F(RealServerLogin, TheStoredAccessTokenLogsInAgainAndAnUnknownOneIsRefused) {
    StartDevice(*server);
    ASSERT_TRUE(LogIn("DeviceId", true));
    const int userId = Login().UserId().value();
    const std::string token = Login().AccessToken().value();
    Tokens().StoreToken(token);
    Login().Logout();
    ASSERT_TRUE(LogIn("AccessToken")) << Login().ErrorMessage();
    EXPECT_EQ(Login().UserId(), userId);
    EXPECT_EQ(Login().AccessToken(), token);
    EXPECT_EQ(Call("keepAlive"), "ok");

    Tokens().StoreToken(std::string(64, 'f'));
    Login().Logout();
    EXPECT_FALSE(LogIn("AccessToken"));
    EXPECT_EQ(Login().ErrorMessage(), "The access token is not valid");
    EXPECT_FALSE(Login().IsLoggedIn());
}

// Failed logins lock the whole loopback address out, so this test has a server of its own.
TEST_F(RealServerLogin, WrongPasswordsAreRefusedAndTheFifthLocksEvenTheRightOneOut) {
    ServerProcess::Options options;
    options.ExtraArguments = {"--fast-password-hashing"};
    ServerProcess locking(std::move(options));
    StartDevice(locking);
    const std::string username = "player" + std::to_string(::getpid());

    // The account, made with the right password by a provider of its own.
    TavrinSimpleLoginProvider right;
    right.SetUsername(username);
    right.SetPassword("correct horse");
    auto identifying = right.GetCachedIdentity();
    const Json identity = Await(identifying);
    Json created = Json::object({{"createAccount", true}, {"identity", identity}});
    auto creating = Server().Call("login", created, TavrinCallOptions{.KeepSession = false}, {});
    ASSERT_EQ(Await(creating)["result"], "success");

    auto& simple = *Login().GetProvider<TavrinSimpleLoginProvider>("simple");
    simple.SetUsername(username);
    simple.SetPassword("wrong horse");
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(LogIn("Simple"));
        EXPECT_EQ(Login().ErrorMessage(), "Wrong user name or password");
        EXPECT_FALSE(Login().IsLoggedIn());
    }
    EXPECT_FALSE(LogIn("Simple"));
    EXPECT_EQ(Login().ErrorMessage(), "Too many failed logins, try again later");

    Json again = Json::object({{"createAccount", false}, {"identity", identity}});
    auto locked = Server().Call("login", again, TavrinCallOptions{.KeepSession = false}, {});
    const Json refusal = Await(locked);
    EXPECT_EQ(refusal["result"], "failed");
    EXPECT_EQ(refusal["reason"], "Too many failed logins, try again later");
}

TEST_F(RealServerLogin, KeepAliveAnswersOkWithASessionAnd401Without) {
    StartDevice(*server);
    EXPECT_EQ(StatusOf("keepAlive"), 401) << "no login yet";
    ASSERT_TRUE(LogIn("DeviceId", true));
    EXPECT_EQ(Call("keepAlive"), "ok");
    EXPECT_TRUE(Login().IsLoggedIn());
}

TEST_F(RealServerLogin, ACallWithoutTheSessionCookieAnswers401AndTheKeepLoggedInLoopLogsInAgain) {
    StartDevice(*server);
    ASSERT_TRUE(LogIn("DeviceId", true));
    const int userId = Login().UserId().value();
    Tokens().StoreToken(Login().AccessToken().value());
    Login().KeepLoggedIn("AccessToken");
    RunFrames(3);

    http.Client().ClearCookies();
    EXPECT_EQ(StatusOf("keepAlive"), 401);
    EXPECT_FALSE(Login().IsLoggedIn()) << "a 401 forgets the login";

    ASSERT_TRUE(RunUntil([this] { return Login().IsLoggedIn(); })) << "the loop logs in again";
    EXPECT_EQ(Login().UserId(), userId);
    EXPECT_EQ(Call("keepAlive"), "ok");

    // The loop's wait is asked every frame: once the manager has gone it must not read it.
    application.reset();
    RunFrames(3);
}

TEST_F(RealServerLogin, TheServersClockIsWithinASecondOfTheDevicesOnLoopback) {
    StartDevice(*server);
    auto sync = Server().SyncServerTime(application->ExitToken());
    Await(sync);
    EXPECT_LT(std::abs(Server().ServerTimeDelta().count()), 1000) << Server().ServerTimeDelta().count() << " ms";
    const auto gap = Server().ServerTime() - std::chrono::system_clock::now();
    EXPECT_LT(std::abs(std::chrono::duration_cast<std::chrono::milliseconds>(gap).count()), 1000);
}

}  // namespace
