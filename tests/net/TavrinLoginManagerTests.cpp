// The login manager in a configured application, over a scripted transport: what a login sends and
// keeps, refusals and failures, the providers' identity records, the stored secrets, the device
// description and the keep-logged-in loop on the stepped clock.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinDeviceIdLoginProvider.h"
#include "net/TavrinEmailLoginProvider.h"
#include "net/TavrinInstallationIdLoginProvider.h"
#include "net/TavrinLoginManager.h"
#include "net/TavrinLoginProvider.h"
#include "net/TavrinService.h"
#include "net/TavrinSimpleLoginProvider.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedTransport.h"

namespace {

using Json = nlohmann::ordered_json;

// Runs the login manager inside a configured application whose service talks to a scripted
// transport, so no network is involved. The application's factories create the service first and
// hand it to the login manager; the fixture supplies the default providers over an in-memory
// credential store. A test queues replies, starts a call, steps frames until its task completes,
// then checks the result, the manager's account and the requests the transport recorded. The
// identity and password tests skip the manager and ask the providers directly. Failures are read
// from finished tasks as their message text.
template <class T>
std::string FailureOf(base::Task<T>& task) {
    EXPECT_TRUE(task.IsCompleted());
    try {
        // Result rethrows what the task failed with, which is how the message is obtained.
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    // Distinct from an empty message, which some failures have: a task that succeeded cannot pass
    // for one of those.
    return "(no failure)";
}

struct QuietSceneManager : TavrinSceneManager {
    using TavrinSceneManager::TavrinSceneManager;
    // Completes at once, so the application has no scenes to load in these tests.
    base::Task<> LoadScenes() override { co_return; }
};

// Holds the server client the login manager calls.
struct ServerManager : TavrinManager {
    ServerManager(TavrinApplication& application, std::unique_ptr<ScriptedTransport> transport)
        : TavrinManager(application), server(std::move(transport)) {}
    // Owned by this manager; the application and the login manager refer to it from outside, so it
    // must outlive their use.
    TavrinService server;
};

TavrinDeviceFacts PhoneFacts() {
    TavrinDeviceFacts facts;
    facts.Model = "Pixel 7";
    facts.Name = "Ada's phone";
    facts.UniqueIdentifier = "9c02efc6f9323d52b1bcf0b6f755dabf";
    facts.SystemMemoryMegabytes = 7812;
    facts.GraphicsMemoryMegabytes = 2048;
    facts.ScreenWidth = 1080;
    facts.ScreenHeight = 2400;
    // Given as x, y, width and height; the device description turns it into ranges, so the top
    // edge becomes 96 + 2256 = 2352.
    facts.SafeArea = {0, 96, 1080, 2256};
    return facts;
}

struct LoginApplication : TavrinApplication {
    using TavrinApplication::TavrinApplication;
    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override { return std::make_unique<QuietSceneManager>(*this); }
    // Has to run before CreateLoginManager, which dereferences the server pointer set here.
    std::unique_ptr<TavrinManager> CreateService() override {
        auto owned = std::make_unique<ScriptedTransport>();
        // Taken before the move below, which leaves the local pointer empty. The service then owns
        // the transport, and this one serves only to script and inspect it.
        transport = owned.get();
        auto service = std::make_unique<ServerManager>(*this, std::move(owned));
        server = &service->server;
        return service;
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override {
        return std::make_unique<TavrinLoginManager>(*this, *server, PhoneFacts());
    }
    // These tests need no chat manager, so the application gets none.
    std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }
    ScriptedTransport* transport = nullptr;
    TavrinService* server = nullptr;
};

Json Success(int userId = 42, const std::string& token = "token-42") {
    return {{"result", "success"}, {"userId", userId}, {"displayName", "Ada"}, {"accessToken", token}, {"region", "eu"}};
}
Json Refusal(const std::string& reason) { return {{"result", "refused"}, {"reason", reason}}; }

class Login : public ::testing::Test, protected HeadlessLoop {
protected:
    Login() {
        TavrinApplicationConfiguration configuration;
        // The providers work on the fixture's own store, so a test can read or change what they
        // keep. "device-1" is the id that the DeviceId provider sends.
        configuration.LoginProviders = TavrinLoginManager::DefaultProviders(credentials, "device-1");
        application.Configure(std::move(configuration));
    }
    // The localizer is reached through a static call, so its state would otherwise carry over from
    // this application to the next test.
    ~Login() override { TavrinLocalizer::Reset(); }

    TavrinLoginManager& Manager() { return application.LoginManager<TavrinLoginManager>(); }
    ScriptedTransport& Transport() { return *application.transport; }
    TavrinAccessTokenLoginProvider& Tokens() {
        return *Manager().GetProvider<TavrinAccessTokenLoginProvider>("AccessToken");
    }
    // Runs `task` to its end, a frame at a time.
    template <class T>
    void Finish(base::Task<T>& task) {
        // At the 60 frames a second that the keep-logged-in test counts with, 600 frames are ten
        // seconds of stepped time; a task that hangs fails the test and does not block it.
        for (int i = 0; i < 600 && !task.IsCompleted(); ++i) RunFrames(1);
        // A fatal failure leaves this helper only; the calling test goes on to its next line.
        ASSERT_TRUE(task.IsCompleted());
    }
    // Suits logins that succeed or are refused. One that fails throws from Result, so the failure
    // tests call Login themselves and read the task with FailureOf.
    bool LogIn(const std::string& provider, bool createAccount = false) {
        auto login = Manager().Login(provider, createAccount, false, application.ExitToken());
        Finish(login);
        return login.Result();
    }
    // The provider names in sending order, spelled as in the identity record: "deviceId", not the
    // registered "DeviceId".
    std::vector<std::string> LoginIdentities() const {
        std::vector<std::string> providers;
        for (const Json& arguments : application.transport->SentArguments("login"))
            providers.push_back(arguments["identity"]["provider"].get<std::string>());
        return providers;
    }

    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    // Declared after the stores it was given, so it is destroyed before them.
    LoginApplication application{preferences};
};

TEST_F(Login, ASuccessfulLoginSendsTheIdentityAndDeviceInANewSessionAndKeepsTheAccount) {
    Transport().Reply("login", Success(), 2);
    auto login = Manager().Login("DeviceId", true, false, application.ExitToken());
    // Checked before any frame has run: the reply is still outstanding, and the manager must not
    // count as logged in until it has been handled.
    EXPECT_FALSE(login.IsCompleted());
    EXPECT_FALSE(Manager().IsLoggedIn());
    Finish(login);
    ASSERT_TRUE(login.Result());

    ASSERT_EQ(Transport().Sent().size(), 1u);
    // A login starts a new session, whereas the link requests tested further down keep the current
    // one.
    EXPECT_FALSE(Transport().Sent()[0].KeepSession);
    const Json sent = Transport().SentArguments("login")[0];
    // Compared as text, so the order of the members counts too. The device part is taken from the
    // manager itself; its content has its own test.
    EXPECT_EQ(sent.dump(), Json({{"createAccount", true},
                                 {"identity", {{"provider", "deviceId"}, {"deviceUniqueId", "device-1"}}},
                                 {"deviceInfo", Manager().DeviceInfo()}})
                               .dump());
    EXPECT_TRUE(Manager().IsLoggedIn());
    EXPECT_EQ(Manager().UserId(), 42);
    EXPECT_EQ(Manager().DisplayName(), "Ada");
    EXPECT_EQ(Manager().AccessToken(), "token-42");
    EXPECT_EQ(Manager().Region(), "eu");

    // Logged out, the account reads as empty; nothing is sent.
    Manager().Logout();
    EXPECT_EQ(Manager().UserId(), std::nullopt);
    EXPECT_EQ(Manager().DisplayName(), std::nullopt);
    EXPECT_EQ(Manager().AccessToken(), std::nullopt);
    EXPECT_EQ(Manager().Region(), std::nullopt);
    EXPECT_EQ(Transport().Sent().size(), 1u);
}

TEST_F(Login, ALoginWhileLoggedInAnswersTrueWithoutARequest) {
    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("DeviceId"));
    // Names another provider than the one that logged in, and no frame is run: the answer must be
    // there when the call returns.
    auto again = Manager().Login("InstallationId", false, false, application.ExitToken());
    ASSERT_TRUE(again.IsCompleted());
    EXPECT_TRUE(again.Result());
    EXPECT_EQ(Transport().Sent().size(), 1u);
}

TEST_F(Login, ProvidersAreFoundByNameIgnoringCase) {
    EXPECT_TRUE(Manager().HasProvider("deviceid"));
    EXPECT_TRUE(Manager().HasProvider("ACCESSTOKEN"));
    // A leading part of "DeviceId" is not enough; the whole name has to match apart from case.
    EXPECT_FALSE(Manager().HasProvider("Device"));
    // The provider reports its own spelling, not the one it was asked for.
    EXPECT_EQ(Manager().GetProvider("installationid")->Name(), "InstallationId");
    Transport().Reply("login", Success());
    EXPECT_TRUE(LogIn("deviceId"));
}

TEST_F(Login, ARefusedLoginAnswersFalseKeepsTheReasonAndStaysLoggedOut) {
    Transport().Reply("login", Refusal("Unknown device"));
    EXPECT_FALSE(LogIn("DeviceId"));
    EXPECT_FALSE(Manager().IsLoggedIn());
    EXPECT_EQ(Manager().ErrorMessage(), "Unknown device");
    // The next login starts with a clear reason.
    Transport().Reply("login", Success());
    EXPECT_TRUE(LogIn("DeviceId"));
    EXPECT_EQ(Manager().ErrorMessage(), "");
}

struct FailureCase {
    const char* name;
    std::string provider;
    // Left empty where no reply is needed, and then skipped by the test; the failure cannot come
    // from a server answer in those cases.
    std::function<void(ScriptedTransport&)> script;
    std::string message;  // the failure's message; a regular expression
};

class LoginFailure : public Login, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailure, FailsTheCallAndLeavesTheManagerLoggedOut) {
    const FailureCase& c = GetParam();
    if (c.script) c.script(Transport());
    auto login = Manager().Login(c.provider, false, false, application.ExitToken());
    Finish(login);
    // regex_match needs the whole message to match, hence the ".*" in cases that check just the
    // ending, and an empty pattern accepts an empty message alone. Reading the failure twice works
    // because Result throws again on a second call.
    EXPECT_TRUE(std::regex_match(FailureOf(login), std::regex(c.message))) << FailureOf(login);
    EXPECT_FALSE(Manager().IsLoggedIn());
    EXPECT_EQ(Manager().UserId(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Login, LoginFailure,
    ::testing::Values(
        FailureCase{"UnknownProvider", "Google", {}, "Invalid login provider"},
        FailureCase{"BrokenExchange", "DeviceId", [](ScriptedTransport& t) { t.Fail("login", "connection reset"); },
                    "connection reset"},
        FailureCase{"ServerError", "DeviceId",
                    [](ScriptedTransport& t) {
                        // Raw text replaces the complete reply, so its status can be "error"; the
                        // server's message ends up quoted in the failure.
                        t.Script("login", {ScriptedTransport::Raw(R"({"status":"error","message":"Down"})"), 1, {}, {}});
                    },
                    "Server error occured, 'Down'."},
        FailureCase{"SuccessWithoutAccountId", "DeviceId",
                    [](ScriptedTransport& t) {
                        Json reply = Success();
                        // The result still says "success", so the login must fail on the missing
                        // id and not on a refusal.
                        reply.erase("userId");
                        t.Reply("login", reply);
                    },
                    ".*no account id"},
        FailureCase{"SuccessWithANumberForAToken", "DeviceId",
                    [](ScriptedTransport& t) {
                        Json reply = Success();
                        // A number where text is expected; the failure has to name the member at
                        // fault.
                        reply["accessToken"] = 7;
                        t.Reply("login", reply);
                    },
                    ".*\"accessToken\""},
        FailureCase{"AccessTokenWithoutAStoredToken", "AccessToken", {}, ""},
        FailureCase{"SimpleWithoutAUserName", "Simple", {}, "Username can not be empty"},
        FailureCase{"EmailWithoutAnAddress", "Email", {}, "Email can not be empty"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Login, ACancelledLoginEndsAsCancelled) {
    Transport().Reply("login", Success(), 5);
    base::CancellationTokenSource cancel;
    auto login = Manager().Login("DeviceId", false, false, cancel.Token());
    // One frame gets the login under way, so the cancellation meets it while it waits. The queued
    // reply is a success: a login that ignored the token would end logged in.
    RunFrames(1);
    cancel.Cancel();
    Finish(login);
    EXPECT_TRUE(login.IsCanceled());
    EXPECT_FALSE(Manager().IsLoggedIn());
}

TEST_F(Login, AStoredTokenIsWhatTheNextAccessTokenLoginSends) {
    EXPECT_FALSE(Tokens().HasToken());
    Tokens().StoreToken("first");
    Transport().Reply("login", Success(42, "second"));
    ASSERT_TRUE(LogIn("AccessToken"));
    // Has to come before Logout, after which the manager's token reads as nullopt and could not be
    // dereferenced.
    Tokens().StoreToken(*Manager().AccessToken());
    Manager().Logout();
    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("AccessToken"));

    const auto sent = Transport().SentArguments("login");
    ASSERT_EQ(sent.size(), 2u);
    // The token stored by hand was sent first; the next request carries the one that the first
    // reply brought.
    EXPECT_EQ(sent[0]["identity"].dump(), R"({"provider":"accessToken","token":"first"})");
    EXPECT_EQ(sent[1]["identity"].dump(), R"({"provider":"accessToken","token":"second"})");
    EXPECT_EQ(credentials.Get("AccessToken"), "second");

    Tokens().RemoveToken();
    EXPECT_FALSE(Tokens().HasToken());
    EXPECT_EQ(credentials.Get("AccessToken"), std::nullopt);
    // Storing a blank token is accepted without an error, but it does not count as having one, so
    // callers should ask HasToken first.
    Tokens().StoreToken("  ");
    EXPECT_FALSE(Tokens().HasToken()) << "a blank token is no token";
}

TEST_F(Login, TheInstallationIdIsMadeOnceFromLettersAndDigitsAndKept) {
    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("InstallationId"));
    const std::optional<std::string> stored = credentials.Get("InstallationId");
    ASSERT_TRUE(stored);
    // Forty characters from the 62 letters and digits, with nothing that would need escaping in
    // JSON.
    EXPECT_TRUE(std::regex_match(*stored, std::regex("[a-zA-Z0-9]{40}"))) << *stored;
    EXPECT_EQ(Transport().SentArguments("login")[0]["identity"].dump(),
              Json({{"provider", "installationId"}, {"installationId", *stored}}).dump());

    // Another provider object over the same store reads the same id; a blank one is replaced.
    TavrinInstallationIdLoginProvider again(credentials);
    EXPECT_EQ(again.InstallationId(), *stored);
    // The same provider object has already returned the old id, so it must look into the store
    // again and not rely on a remembered value.
    credentials.Set("InstallationId", " ");
    const std::string fresh = again.InstallationId();
    EXPECT_NE(fresh, *stored);
    EXPECT_EQ(fresh.size(), 40u);
    // The replacement is written back, so later calls and other providers over this store get the
    // same new id.
    EXPECT_EQ(credentials.Get("InstallationId"), fresh);
}

TEST_F(Login, TheSecureRandomSourceCoversItsRangeOnly) {
    const auto random = TavrinInstallationIdLoginProvider::SecureRandomSource();
    std::vector<int> seen(3, 0);
    // With 300 even draws from three values, the chance that one of them never turns up is about
    // 10 to the power of -52, so the check below does not fail by bad luck.
    for (int i = 0; i < 300; ++i) {
        const std::size_t value = random(3);
        ASSERT_LT(value, 3u);
        ++seen[value];
    }
    for (int count : seen) EXPECT_GT(count, 0);
    // An empty range has no value to return, so asking for one is an error.
    EXPECT_THROW(random(0), base::ArgumentException);
}

TEST_F(Login, TheDeviceDescriptionListsTheFactsInOrder) {
    // Pins the whole text, member order included. The safe area is written as x from, x to, y
    // from, y to: 0 and 0 + 1080, then 96 and 96 + 2256 = 2352. The "os" object stays in place
    // although it is empty.
    EXPECT_EQ(Manager().DeviceInfo().dump(),
              R"({"model":"Pixel 7","name":"Ada's phone","uniqueIdentifier":"9c02efc6f9323d52b1bcf0b6f755dabf",)"
              R"("memory":{"system":7812,"graphics":2048},"os":{},)"
              R"("screen":{"size":[1080,2400],"safeArea":[0.0,1080.0,96.0,2352.0],"cutouts":[]}})");
    TavrinDeviceFacts notched = PhoneFacts();
    // A cutout is converted the same way: x 500 with width 80 gives 500 to 580, y 2300 with height
    // 100 gives 2300 to 2400.
    notched.Cutouts = {{500, 2300, 80, 100}};
    EXPECT_EQ(TavrinLoginManager::BuildDeviceInfo(notched)["screen"]["cutouts"].dump(), "[[500.0,580.0,2300.0,2400.0]]");
}

// The identity records, member for member.
struct IdentityCase {
    const char* name;
    // Receives a store that is already filled; providers that keep nothing there ignore the
    // argument.
    std::function<std::shared_ptr<TavrinLoginProvider>(platform::CredentialStore&)> make;
    std::string identity;
};

class Identity : public ::testing::TestWithParam<IdentityCase>, protected HeadlessLoop {};

TEST_P(Identity, IsTheRecordOfItsProvider) {
    platform::MemoryCredentialStore credentials;
    credentials.Set("AccessToken", "tok");
    // Exactly 40 characters, like a generated id. It is set before the provider is made, so the
    // record is expected to show this value and not a fresh random one.
    credentials.Set("InstallationId", "abcdefghijABCDEFGHIJ0123456789abcdefghij");
    auto provider = GetParam().make(credentials);
    auto identity = provider->GetCachedIdentity();
    // No frame is run beforehand: these providers have what they need and must answer at once.
    ASSERT_TRUE(identity.IsCompleted());
    EXPECT_EQ(identity.Result().dump(), GetParam().identity);
}

INSTANTIATE_TEST_SUITE_P(
    Login, Identity,
    ::testing::Values(
        IdentityCase{"Simple",
                     [](platform::CredentialStore&) {
                         auto p = std::make_shared<TavrinSimpleLoginProvider>();
                         p->SetUsername("ada");
                         // Typed as a character here but spelled as the bytes C5 9F in the
                         // expected record, so the digest must be taken over UTF-8.
                         p->SetPassword("şifre");
                         return p;
                     },
                     // SHA-256 of the UTF-8 bytes of "şifre", in base64.
                     R"({"provider":"simple","username":"ada","password":")" +
                         TavrinSimpleLoginProvider::PasswordDigest("\xC5\x9F" "ifre") + R"("})"},
        IdentityCase{"Email",
                     [](platform::CredentialStore&) {
                         auto p = std::make_shared<TavrinEmailLoginProvider>();
                         p->SetEmail("ada@example.com");
                         p->SetVerificationCode("123456");
                         return p;
                     },
                     R"({"provider":"email","email":"ada@example.com","verificationCode":"123456"})"},
        IdentityCase{"InstallationId",
                     [](platform::CredentialStore& c) { return std::make_shared<TavrinInstallationIdLoginProvider>(c); },
                     R"({"provider":"installationId","installationId":"abcdefghijABCDEFGHIJ0123456789abcdefghij"})"},
        IdentityCase{"AccessToken",
                     [](platform::CredentialStore& c) { return std::make_shared<TavrinAccessTokenLoginProvider>(c); },
                     R"({"provider":"accessToken","token":"tok"})"},
        IdentityCase{"DeviceId", [](platform::CredentialStore&) { return std::make_shared<TavrinDeviceIdLoginProvider>("d-1"); },
                     R"({"provider":"deviceId","deviceUniqueId":"d-1"})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoginPassword, TheDigestIsTheBase64OfSha256) {
    // Known SHA-256 digests: of "" and of "abc".
    EXPECT_EQ(TavrinSimpleLoginProvider::PasswordDigest(""), "47SHJpz0IBGy+/JSlO+3KGnpNeJms7SDsOFLP9sZiXX=");
    // A digest is 32 bytes, which base64 writes as 44 characters with one "=" at the end.
    EXPECT_EQ(TavrinSimpleLoginProvider::PasswordDigest("abc"), "unqTe93Cu+fGVDVoSs8bG4UBXgOMY4mlpDW/QfQCFu6=");
}

TEST(LoginEmail, TheEmailProviderAsksForTheCodeAfterTheAddress) {
    TavrinEmailLoginProvider email;
    email.SetEmail("ada@example.com");
    auto identity = email.GetCachedIdentity();
    // With neither value set the message is about the email, as the failure cases show, so the
    // address is checked before the code.
    EXPECT_EQ(FailureOf(identity), "VerificationCode can not be empty");
}

TEST_F(Login, LinkingNeedsALoginAndAKnownProvider) {
    auto loggedOut = Manager().LinkAccount("DeviceId", false, application.ExitToken());
    // FailureOf expects a completed task and no frame has run, so a link without a login fails
    // immediately. Its message is empty.
    EXPECT_EQ(FailureOf(loggedOut), "");
    auto tokenLoggedOut = Manager().LinkedAccountAccessToken("DeviceId", false, application.ExitToken());
    EXPECT_EQ(FailureOf(tokenLoggedOut), "");

    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("DeviceId"));
    auto unknown = Manager().LinkAccount("Google", false, application.ExitToken());
    EXPECT_EQ(FailureOf(unknown), "Invalid login provider");
    // Still just the login: an unknown provider is rejected before anything is sent.
    EXPECT_EQ(Transport().Sent().size(), 1u);
}

TEST_F(Login, LinksSendTheIdentityInTheSessionAndReadTheReply) {
    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("DeviceId"));
    // Replies queued for one method are used in order, so the first link succeeds and the second
    // is refused; the token requests below follow the same pattern.
    Transport().Reply("linkAccount", Json{{"result", "success"}});
    Transport().Reply("linkAccount", Refusal("Already linked to another account"));
    Transport().Reply("linkedAccountAccessToken", Json{{"result", "success"}, {"accessToken", "other"}});
    Transport().Reply("linkedAccountAccessToken", Json{{"result", "unknown"}});

    auto linked = Manager().LinkAccount("InstallationId", false, application.ExitToken());
    Finish(linked);
    EXPECT_TRUE(linked.Result());
    auto refused = Manager().LinkAccount("InstallationId", false, application.ExitToken());
    Finish(refused);
    EXPECT_FALSE(refused.Result());
    EXPECT_EQ(Manager().ErrorMessage(), "Already linked to another account");
    auto token = Manager().LinkedAccountAccessToken("InstallationId", false, application.ExitToken());
    Finish(token);
    EXPECT_EQ(token.Result(), "other");
    auto none = Manager().LinkedAccountAccessToken("InstallationId", false, application.ExitToken());
    Finish(none);
    // A result other than success gives an empty answer here, not a failed task.
    EXPECT_EQ(none.Result(), std::nullopt);

    const auto& sent = Transport().Sent();
    // One login, two links and two token requests. The loop below starts at 1 to leave out the
    // login, which does not keep the session.
    ASSERT_EQ(sent.size(), 5u);
    for (std::size_t i = 1; i < sent.size(); ++i) EXPECT_TRUE(sent[i].KeepSession) << sent[i].Method;
    const Json link = Transport().SentArguments("linkAccount")[0];
    // A link carries the identity alone, without the createAccount and deviceInfo members of a
    // login.
    EXPECT_EQ(link.size(), 1u);
    EXPECT_EQ(link["identity"]["provider"], "installationId");
    EXPECT_TRUE(Manager().IsLoggedIn()) << "a refused link keeps the login";
}

TEST_F(Login, AHugeRefusalReasonIsCut) {
    Transport().Reply("login", Refusal(std::string(100000, 'x')));
    EXPECT_FALSE(LogIn("DeviceId"));
    // A loose bound: it requires the 100000 characters to be cut drastically without fixing the
    // exact length.
    EXPECT_LT(Manager().ErrorMessage().size(), 1000u);
}

TEST_F(Login, KeepingTheLoginLogsInAgainAfterALogoutAndRetriesARefusalFiveSecondsLater) {
    Transport().Reply("login", Success());
    ASSERT_TRUE(LogIn("DeviceId"));
    // The AccessToken provider fails without a stored token, so the loop needs this one before it
    // can send its login.
    Tokens().StoreToken("token-42");
    Manager().KeepLoggedIn("AccessToken");
    Manager().KeepLoggedIn("DeviceId");  // started once: the first provider stays
    EXPECT_TRUE(Manager().IsKeepingLoggedIn());
    // One second of stepped time, enough for a loop that ignored the current login to show itself.
    RunFrames(60);
    EXPECT_EQ(Transport().Sent().size(), 1u) << "nothing is sent while logged in";

    // The session drops: the next frame logs in again, without creating an account; refused.
    Transport().Reply("login", Refusal("Token expired"));
    Manager().Logout();
    RunFrames(3);
    // The second entry is "accessToken", which also proves that the later KeepLoggedIn call with
    // "DeviceId" changed nothing.
    ASSERT_EQ(LoginIdentities(), (std::vector<std::string>{"deviceId", "accessToken"}));
    EXPECT_FALSE(Transport().SentArguments("login")[1]["createAccount"].get<bool>());
    EXPECT_FALSE(Manager().IsLoggedIn());

    // The retry comes 5 s after the refusal, not before.
    Transport().Reply("login", Success(43, "token-43"));
    // 290 frames, or 293 with the three since the logout, stay below the 300 that make five
    // seconds. The 20 frames after the check bring it to 313, past the retry even though the
    // refusal itself took a frame or so to arrive.
    RunFrames(5 * 60 - 10);
    EXPECT_EQ(LoginIdentities().size(), 2u);
    RunFrames(20);
    EXPECT_EQ(LoginIdentities().size(), 3u);
    EXPECT_TRUE(Manager().IsLoggedIn());
    // 43 comes from the retry's reply; the first login had 42, so the account was replaced and not
    // restored.
    EXPECT_EQ(Manager().UserId(), 43);
}

}  // namespace
