/*
 * Checks sign-in and notification services, both the desktop versions, which answer that the
 * platform lacks the feature or register with empty values, and the scripted versions, which
 * replay answers queued by the test. Sign-in tasks are complete as soon as they are returned, so
 * those tests run no frame loop. Registration answers arrive through handlers on a later frame, so
 * the notification tests step a headless loop and compare the lines that a small log has gathered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "services/FacebookSdk.h"
#include "services/scripted/ScriptedFacebookSdk.h"
#include "services/GoogleSignIn.h"
#include "services/scripted/ScriptedGoogleSignIn.h"
#include "services/NotificationService.h"
#include "services/scripted/ScriptedNotifications.h"
#include "services/ServicesErrors.h"
#include "support/HeadlessLoop.h"

using namespace engine;

namespace {

// The failure message of a completed task, or "" when it succeeded.
template <class T>
std::string FailureOf(base::Task<T>& task) {
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_TRUE(task.IsCompleted());
    try {
        // Rethrows the task's failure if there is one. Exceptions not derived from base::Exception
        // pass through to the calling test.
        task.Result();
    } catch (const base::Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(DesktopSignInTest, GoogleAndFacebookAnswerNotAvailableOnThisPlatform) {
    DesktopGoogleSignIn google;
    google.Configure({"client-id", true, true, true, false});
    auto signIn = google.SignIn();
    ASSERT_TRUE(signIn.IsFaulted());
    EXPECT_THROW(signIn.Result(), PlatformNotAvailableException);
    auto again = google.SignIn();
    // Reads the message from a second attempt, which also shows that a refusal does not change the
    // next answer.
    EXPECT_EQ(FailureOf(again), "not available on this platform");

    DesktopFacebookSdk facebook;
    EXPECT_FALSE(facebook.IsInitialized());
    auto initialize = facebook.Initialize();
    ASSERT_TRUE(initialize.IsCompleted());
    initialize.Result();
    // Initialization succeeds even though login and requests are unavailable, so this flag alone
    // does not mean that a login can work.
    EXPECT_TRUE(facebook.IsInitialized());

    auto login = facebook.LogInWithReadPermissions({"public_profile", "email"});
    ASSERT_TRUE(login.IsCompleted());
    const auto result = login.Result();
    // Unlike Google's faulted task, Facebook's task succeeds and carries the refusal in its
    // result, so callers must look at Error.
    EXPECT_EQ(result.Error, "not available on this platform");
    EXPECT_FALSE(result.AccessToken);

    FacebookAppRequest invitation;
    invitation.Message = "Come play Lettrix with me!";
    auto request = facebook.AppRequest(invitation);
    ASSERT_TRUE(request.IsCompleted());
    const auto dictionary = request.Result();
    EXPECT_FALSE(dictionary.contains("to"));
    EXPECT_EQ(dictionary.dump(), R"({"error":"not available on this platform"})");
}

TEST(ScriptedSignInTest, GoogleAnswersInScriptedOrderThenRefuses) {
    ScriptedGoogleSignIn google;
    GoogleSignInConfiguration configuration;
    configuration.WebClientId = "web";
    google.Configure(configuration);
    const GoogleSignInUser user{"code", "a@b.c", "id-token", "Ada L", "Ada", "https://x/p.png", "42", "L"};
    google.ScriptSignIn(user);
    google.ScriptFailure("The user cancelled");

    auto first = google.SignIn();
    ASSERT_TRUE(first.IsCompleted());
    EXPECT_EQ(first.Result(), user);
    auto second = google.SignIn();
    EXPECT_EQ(FailureOf(second), "The user cancelled");
    auto third = google.SignIn();
    EXPECT_EQ(FailureOf(third), "No scripted sign-in");
    // Counts the refused third attempt as well as the two scripted ones.
    EXPECT_EQ(google.SignInCount(), 3);
    EXPECT_EQ(google.ConfigureCount(), 1);
    EXPECT_EQ(google.Configuration().WebClientId, "web");
}

TEST(ScriptedSignInTest, FacebookFollowsItsScripts) {
    ScriptedFacebookSdk facebook;
    facebook.SetInitializeSucceeds(false);
    // Result() returns normally although initialization is set not to succeed; the outcome shows
    // only in IsInitialized().
    facebook.Initialize().Result();
    EXPECT_FALSE(facebook.IsInitialized());
    facebook.SetInitializeSucceeds(true);
    facebook.Initialize().Result();
    EXPECT_TRUE(facebook.IsInitialized());
    EXPECT_EQ(facebook.InitializeCount(), 2);

    const FacebookAccessToken token{"1001", "secret-token", {"public_profile", "email"},
                                    std::chrono::system_clock::time_point(std::chrono::hours(500000))};
    FacebookLoginResult success;
    success.AccessToken = token;
    FacebookLoginResult cancel;
    cancel.Cancelled = true;
    facebook.ScriptLogin(success);
    facebook.ScriptLogin(cancel);
    auto login = facebook.LogInWithReadPermissions({"public_profile", "email"});
    EXPECT_EQ(login.Result().AccessToken, token);
    auto cancelled = facebook.LogInWithReadPermissions({"public_profile"});
    const auto cancelledResult = cancelled.Result();
    EXPECT_TRUE(cancelledResult.Cancelled);
    EXPECT_FALSE(cancelledResult.AccessToken);
    auto unscripted = facebook.LogInWithReadPermissions({});
    // With both scripted logins used up, the answer is an error inside the result, not an
    // exception.
    EXPECT_EQ(unscripted.Result().Error, "No scripted login");
    // The unscripted call is recorded too, hence three entries for two scripts.
    ASSERT_EQ(facebook.LoginPermissions().size(), 3u);
    EXPECT_EQ(facebook.LoginPermissions()[0], (std::vector<std::string>{"public_profile", "email"}));

    facebook.ScriptAppRequest({{"request", "77"}, {"to", "5,6"}});
    facebook.ScriptAppRequest({{"to", ""}});
    FacebookAppRequest hi;
    hi.Message = "Hi";
    EXPECT_EQ(facebook.AppRequest(hi).Result()["to"], "5,6");
    EXPECT_EQ(facebook.AppRequest(hi).Result()["to"], "");
    // Uses contains() because a missing "to" differs from the empty one just above: an empty value
    // was scripted, while here no script is left.
    EXPECT_FALSE(facebook.AppRequest({}).Result().contains("to"));
    ASSERT_EQ(facebook.AppRequests().size(), 3u);
    EXPECT_EQ(facebook.AppRequests()[0].Message, "Hi");
}

// ---- notifications ----

struct NotificationLog {
    std::vector<std::string> lines;
    // The handlers capture this, so the log must stay in place and outlive any service that may
    // still call them. The tests declare it before the service, which is therefore destroyed
    // first.
    NotificationHandlers Handlers() {
        return {
            [this](const Notification& n) { lines.push_back("clicked " + n.UserData.dump()); },
            [this](const std::vector<Notification>& batch) {
                // One line per notification, so a batch of two adds two lines.
                for (const auto& n : batch) lines.push_back("received " + std::to_string(n.Id) + " " + n.Title);
            },
            [this](const std::string& error) { lines.push_back("failed " + error); },
            [this](const std::string& provider, const std::string& id) {
                // The quotes keep empty values visible: an empty provider and id give "registered
                // '' ''".
                lines.push_back("registered '" + provider + "' '" + id + "'");
            },
        };
    }
};

TEST(NotificationsTest, DesktopRegistrationAnswersAnEmptyProviderAndIdAtTheNextFrame) {
    // Comes first because it installs the current scheduler, on whose frames the registration
    // answers arrive.
    HeadlessLoop loop;
    NotificationLog log;
    DesktopNotifications notifications;
    notifications.SetHandlers(log.Handlers());
    notifications.Initialize(NotificationOptions{true, 0, false});
    // Initialize must not call the handler itself; the answer waits for the next frame.
    EXPECT_TRUE(log.lines.empty());
    loop.RunFrames(1);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"registered '' ''"}));
    loop.RunFrames(10);
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_FALSE(notifications.Options().IncrementalIds);

    // An answer still pending when the service goes away is dropped.
    {
        DesktopNotifications shortLived;
        shortLived.SetHandlers(log.Handlers());
        shortLived.Initialize({});
    }
    // Runs the frame that would have delivered the answer; the count staying at 1 shows that it
    // was dropped with the service.
    loop.RunFrames(1);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(NotificationsTest, ScriptedServiceAnswersItsRegistrationAndDeliversPayloads) {
    HeadlessLoop loop;
    NotificationLog log;
    ScriptedNotifications notifications;
    notifications.SetHandlers(log.Handlers());
    notifications.ScriptRegistration("FCM", "abc123");
    notifications.Initialize({});
    // Delivers the first answer before the failure is scripted, so the two registrations cannot
    // mix.
    loop.RunFrames(1);
    notifications.ScriptRegistrationFailure("no play services");
    notifications.Initialize({});
    loop.RunFrames(1);

    Notification invite;
    invite.Id = 3;
    invite.Title = "Invite";
    invite.UserData = {{"type", "gameInvite"}, {"roomId", "12"}, {"joinToken", "t"}, {"displayName", "Ada"}};
    // No frame runs after this or DeliverReceived, so both must call the handlers directly for the
    // lines below to appear.
    notifications.DeliverClicked(invite);
    Notification other;
    other.Id = 4;
    other.Title = "Other";
    notifications.DeliverReceived({invite, other});

    // The clicked line is compared as text, so UserData must keep its insertion order; sorted keys
    // would put displayName first.
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "registered 'FCM' 'abc123'",
                             "failed no play services",
                             R"(clicked {"type":"gameInvite","roomId":"12","joinToken":"t","displayName":"Ada"})",
                             "received 3 Invite",
                             "received 4 Other",
                         }));
    EXPECT_EQ(notifications.InitializeCount(), 2);
}

}  // namespace
