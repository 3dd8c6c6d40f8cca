// The game's Google and Facebook logins over the scripted sign-in doubles and the desktop ones: the
// identity records, one sign-in per provider object, one SDK set-up per run, and the failures.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "game/LettrixFacebookLoginProvider.h"
#include "game/LettrixGoogleLoginProvider.h"
#include "services/FacebookSdk.h"
#include "services/GoogleSignIn.h"
#include "services/scripted/ScriptedFacebookSdk.h"
#include "services/scripted/ScriptedGoogleSignIn.h"
#include "support/HeadlessLoop.h"

namespace {

// Turns a finished task into the text it failed with, so a test can compare messages instead of
// catching exceptions. The completion check is not fatal: on an unfinished task it records a
// failure and Result() is still called. A task that succeeds gives "(no failure)", which then
// shows up as a readable mismatch.
template <class T>
std::string FailureOf(base::Task<T>& task) {
    EXPECT_TRUE(task.IsCompleted());
    try {
        task.Result();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

// Filled by position, so the values must keep the order of the struct's members: auth code, email,
// id token, display name, given name, image address, user id, family name. Tests tell the members
// apart by value, which is why no two are alike.
const engine::GoogleSignInUser Ada{"code", "ada@example.com", "id-token", "Ada L", "Ada", "https://x.example/p.png",
                                    "1077", "L"};

// The flag saying that an SDK has been set up is static, one for each kind of provider, and
// outlives a test. It is cleared on the way in, so that an earlier test cannot suppress the set-up
// counted here, and on the way out, so that later tests start fresh. The doubles are new for each
// test because gtest builds a new fixture each time.
class SignInLogin : public ::testing::Test, protected HeadlessLoop {
protected:
    SignInLogin() {
        TavrinGoogleLoginProvider::ForgetSDKInitialization();
        TavrinFacebookLoginProvider::ForgetSDKInitialization();
    }
    ~SignInLogin() override {
        TavrinGoogleLoginProvider::ForgetSDKInitialization();
        TavrinFacebookLoginProvider::ForgetSDKInitialization();
    }
    engine::ScriptedGoogleSignIn google;
    engine::ScriptedFacebookSdk facebook;
};

TEST_F(SignInLogin, GoogleSendsTheSignedInUserMemberForMember) {
    google.ScriptSignIn(Ada);
    LettrixGoogleLoginProvider provider(google, "web-client.apps");
    EXPECT_EQ(provider.Name(), "Google");
    EXPECT_FALSE(provider.ExecuteInEditor());
    // No frame is run before the check: the scripted sign-in answers at once, so the request has
    // finished when it returns.
    auto identity = provider.GetCachedIdentity();
    ASSERT_TRUE(identity.IsCompleted());
    // The comparison is on the dumped text, so the order of the keys is fixed along with their
    // values.
    EXPECT_EQ(identity.Result().dump(),
              R"({"provider":"google","authCode":"code","email":"ada@example.com","idToken":"id-token",)"
              R"("displayName":"Ada L","givenName":"Ada","imageUrl":"https://x.example/p.png","userId":"1077",)"
              R"("familyName":"L"})");
    const auto& configuration = google.Configuration();
    EXPECT_EQ(configuration.WebClientId, "web-client.apps");
    EXPECT_TRUE(configuration.RequestIdToken);
    EXPECT_TRUE(configuration.RequestEmail);
    EXPECT_TRUE(configuration.ForceTokenRefresh);
    EXPECT_FALSE(configuration.UseGameSignIn);
}

TEST_F(SignInLogin, ASecondGoogleRequestDoesNotSignInAgainAndAnswersTheFirstOutcome) {
    struct Case {
        const char* name;
        bool succeeds;
    };
    for (const Case c : {Case{"signed in", true}, Case{"declined", false}}) {
        SCOPED_TRACE(c.name);
        // Each case has its own double, so SignInCount() starts from zero. The static set-up flag
        // is not cleared between the two cases.
        engine::ScriptedGoogleSignIn signIn;
        if (c.succeeds)
            signIn.ScriptSignIn(Ada);
        else
            signIn.ScriptFailure("The user cancelled");
        // A second, different outcome waits behind the first. Were the provider to sign in again,
        // the second request would answer "other" in the first case and succeed in the declined
        // one, instead of repeating the first outcome.
        engine::GoogleSignInUser other = Ada;
        other.AuthCode = "other";
        signIn.ScriptSignIn(other);
        LettrixGoogleLoginProvider provider(signIn, "web");
        auto first = provider.GetCachedIdentity();
        auto second = provider.GetCachedIdentity();
        ASSERT_TRUE(first.IsCompleted() && second.IsCompleted());
        if (c.succeeds) {
            EXPECT_EQ(first.Result()["authCode"], "code");
            EXPECT_EQ(second.Result()["authCode"], "code");
        } else {
            EXPECT_EQ(FailureOf(first), "The user cancelled");
            EXPECT_EQ(FailureOf(second), "The user cancelled");
        }
        EXPECT_EQ(signIn.SignInCount(), 1);
    }
}

TEST_F(SignInLogin, ARequestWhileTheFirstSignInRunsWaitsForItsOutcome) {
    struct SlowSignIn : engine::GoogleSignIn {
        void Configure(const engine::GoogleSignInConfiguration&) override {}
        base::Task<engine::GoogleSignInUser> SignIn() override {
            // Counted before the first suspension, so the count is of sign-ins begun, including
            // one that is still running.
            ++count;
            for (int i = 0; i < 5; ++i) co_await base::NextFrame();
            co_return Ada;
        }
        int count = 0;
    } slow;
    LettrixGoogleLoginProvider provider(slow, "web");
    auto first = provider.GetCachedIdentity();
    // Asked before any frame has run, while the first sign-in is still waiting for its five
    // frames.
    auto second = provider.GetCachedIdentity();
    // Ten frames leave a margin over the five that the sign-in takes.
    RunFrames(10);
    ASSERT_TRUE(first.IsCompleted() && second.IsCompleted());
    EXPECT_EQ(second.Result(), first.Result());
    EXPECT_EQ(slow.count, 1);
}

TEST_F(SignInLogin, TheSdksAreSetUpOncePerRunForEveryProviderOfTheirKind) {
    // One outcome is scripted for each provider, because the outcome is kept per provider object
    // while the set-up is shared by them.
    google.ScriptSignIn(Ada);
    google.ScriptSignIn(Ada);
    LettrixGoogleLoginProvider one(google, "web");
    LettrixGoogleLoginProvider two(google, "web");
    auto a = one.GetCachedIdentity();
    auto b = two.GetCachedIdentity();
    EXPECT_EQ(google.ConfigureCount(), 1);
    EXPECT_EQ(google.SignInCount(), 2) << "each provider object signs in once";
    EXPECT_TRUE(TavrinGoogleLoginProvider::IsSDKInitialized());
    EXPECT_FALSE(TavrinFacebookLoginProvider::IsSDKInitialized()) << "each kind has its own flag";
}

TEST_F(SignInLogin, FacebookSendsTheAccessTokenMemberForMember) {
    // The time is 2031-05-04 03:02:01.500 UTC. The half second is there to show that the
    // expiration text has whole seconds and drops the fraction: 03:02:01, not 03:02:02.
    engine::FacebookAccessToken token{"10001", "EAAB", {"public_profile", "email"},
                                      std::chrono::sys_days{std::chrono::year{2031} / 5 / 4} + std::chrono::hours(3) +
                                          std::chrono::minutes(2) + std::chrono::seconds(1) + std::chrono::milliseconds(500)};
    // The parts of a login result are the error text, the cancelled flag and the token; an empty
    // error, no cancellation and a token make a success.
    facebook.ScriptLogin({"", false, token});
    LettrixFacebookLoginProvider provider(facebook);
    EXPECT_EQ(provider.Name(), "Facebook");
    EXPECT_FALSE(provider.ExecuteInEditor());
    auto identity = provider.GetCachedIdentity();
    ASSERT_TRUE(identity.IsCompleted());
    EXPECT_EQ(identity.Result().dump(),
              R"({"provider":"facebook","userId":"10001","tokenString":"EAAB","permissions":["public_profile","email"],)"
              R"("expirationTime":"2031-05-04T03:02:01Z"})");
    EXPECT_EQ(facebook.InitializeCount(), 1);
    ASSERT_EQ(facebook.LoginPermissions().size(), 1u);
    // The scopes asked for at login are checked apart from those the token carries, although both
    // lists are the same here.
    EXPECT_EQ(facebook.LoginPermissions()[0], (std::vector<std::string>{"public_profile", "email"}));
}

struct FacebookFailure {
    // Becomes part of the generated test name, so it must be unique and made of letters and digits
    // only.
    const char* name;
    bool initializes;
    engine::FacebookLoginResult login;
    std::string message;
};

class FacebookLoginFailure : public SignInLogin, public ::testing::WithParamInterface<FacebookFailure> {};

TEST_P(FacebookLoginFailure, FailsTheIdentityWithTheReason) {
    const auto& c = GetParam();
    // Both doubles' settings must be in place before the identity is requested, since the request
    // runs to its end at once. When the set-up fails, the scripted login is an empty result and
    // the message expected is that of the set-up.
    facebook.SetInitializeSucceeds(c.initializes);
    facebook.ScriptLogin(c.login);
    LettrixFacebookLoginProvider provider(facebook);
    auto identity = provider.GetCachedIdentity();
    EXPECT_EQ(FailureOf(identity), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    SignInLogin, FacebookLoginFailure,
    ::testing::Values(FacebookFailure{"NotInitialised", false, {}, "Facebook initialize failed"},
                      FacebookFailure{"SdkError", true, {"Network unreachable", false, std::nullopt}, "Network unreachable"},
                      FacebookFailure{"Cancelled", true, {"", true, std::nullopt}, "Facebook login was cancelled"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignInLogin, OnTheDesktopBothSignInsAreNotAvailable) {
    engine::DesktopGoogleSignIn desktopGoogle;
    engine::DesktopFacebookSdk desktopFacebook;
    LettrixGoogleLoginProvider googleProvider(desktopGoogle, "web");
    LettrixFacebookLoginProvider facebookProvider(desktopFacebook);
    // The refusal arrives through the returned task: neither building the providers nor requesting
    // the identity throws.
    auto g = googleProvider.GetCachedIdentity();
    auto f = facebookProvider.GetCachedIdentity();
    EXPECT_EQ(FailureOf(g), "not available on this platform");
    EXPECT_EQ(FailureOf(f), "not available on this platform");
}

}  // namespace
