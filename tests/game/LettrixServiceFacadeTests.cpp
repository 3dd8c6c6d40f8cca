// The service facade in a configured application: calls reach its server client's transport, a 401
// forgets the login, server events reach the profile synchronisation, and the synchronisation runs
// once started.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "game/LettrixService.h"
#include "net/TavrinLoginManager.h"
#include "platform/PreferencesStore.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedFacadeApplication.h"
#include "support/ScriptedTransport.h"

namespace {

using Json = nlohmann::ordered_json;

using scriptedfacade::FacadeApplication;
using scriptedfacade::SwitchableLogin;

// The application is configured in the constructor because the accessors below reach into what it
// sets up. The localizer is shared by the whole process, so the destructor resets it; otherwise
// the language chosen by one test would carry over into the next.
class Facade : public ::testing::Test, protected HeadlessLoop {
protected:
    Facade() { application.Configure({}); }
    ~Facade() override { TavrinLocalizer::Reset(); }

    LettrixService& Service() { return application.Service<LettrixService>(); }
    SwitchableLogin& Login() { return application.LoginManager<SwitchableLogin>(); }
    ScriptedTransport& Transport() { return *application.transport; }

    // Must stay declared before the application, which is constructed from it and is destroyed
    // first.
    platform::MemoryPreferences preferences;
    FacadeApplication application{preferences};
};

TEST_F(Facade, CallsGoThroughTheServerClientsTransport) {
    // The last argument is the number of frames the reply takes, which the RunFrames below
    // matches.
    Transport().Reply("searchUserByDisplayName", Json::array({Json::object({{"id", 3}})}), 2);
    auto call = Service().Call("searchUserByDisplayName", Json::object({{"displayName", "Ece"}}), {}, {});
    RunFrames(2);
    ASSERT_TRUE(call.IsCompleted());
    EXPECT_EQ(call.Result()[0]["id"], 3);
    EXPECT_EQ(Service().Server().Transport(), &Transport());
}

TEST_F(Facade, DecliningAMatchSendsTheRoomAndSwallowsAFailure) {
    Transport().Reply("declineMultiplayerGame", nullptr, 1);
    auto declined = Service().DeclineMultiplayerGame(9);
    RunFrames(1);
    ASSERT_TRUE(declined.IsCompleted());
    declined.Result();
    EXPECT_EQ(Transport().SentArguments("declineMultiplayerGame"), std::vector<Json>{Json::object({{"roomId", 9}})});

    // The one scripted reply was used up by the first call, so this one finds none and fails
    // inside the exchange. The task must still complete without throwing.
    auto refused = Service().DeclineMultiplayerGame(10);
    RunFrames(1);
    ASSERT_TRUE(refused.IsCompleted());
    EXPECT_NO_THROW(refused.Result());
}

TEST_F(Facade, AnUnauthorizedReplyForgetsTheLogin) {
    Login().SetLoggedIn(true);
    // The body is valid JSON, so it is the 401 status alone that makes the call fail.
    Transport().Script("profile", {ScriptedTransport::Raw("{}", "application/json", 401), 1, std::nullopt, {}});
    auto call = Service().Call("profile", Json::object(), {}, {});
    RunFrames(1);
    EXPECT_THROW(call.Result(), TavrinHttpException);
    EXPECT_FALSE(Login().IsLoggedIn());
}

// A screen's call needs a login and a network: without either it fails at once, in the player's
// language, and sends nothing.
TEST_F(Facade, ScreenCallsNeedALoginAndANetwork) {
    TavrinLocalizer::Initialize();
    TavrinLocalizer::SetCurrentLanguage("tr");
    struct Case {
        bool loggedIn;
        bool reachable;
        bool sent;
    };
    // The first two cases each lack one of the two conditions; only the third has both and may
    // send.
    for (const Case c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(::testing::Message() << "logged in " << c.loggedIn << ", reachable " << c.reachable);
        Login().SetLoggedIn(c.loggedIn);
        // The flag is captured by value, because the service keeps the function while the loop
        // variable ends with each pass.
        Service().SetNetworkReachability([reachable = c.reachable] { return reachable; });
        // The list of sent requests grows over all the cases, so each case counts from its own
        // start.
        const std::size_t before = Transport().Sent().size();
        // Scripted even where nothing should be sent, so that a call slipping through would
        // succeed and be noticed. Replies left over do no harm, as they are all the same.
        Transport().Reply("onlineUsers", Json::object({{"4", true}}), 1);
        auto call = Service().SceneSafeCall("onlineUsers", nullptr);
        RunFrames(1);
        ASSERT_TRUE(call.IsCompleted());
        EXPECT_EQ(Transport().Sent().size() - before, c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(call.Result(), Json::object({{"4", true}}));
            // Null arguments go out as an empty object.
            EXPECT_EQ(Transport().SentArguments("onlineUsers").back(), Json::object());
        } else {
            try {
                call.Result();
                ADD_FAILURE() << "the call went through";
            } catch (const base::Exception& e) {
                // A missing login and a missing network give the same text.
                EXPECT_STREQ(e.what(), "İnternet bağlantını kontrol et");
            }
        }
    }
}

TEST_F(Facade, ListenersRegisteredWithTheFacadeHearTheServersEvents) {
    std::vector<std::string> heard;
    TavrinEventListener listener(Service().Server(), [&heard](const TavrinEvent& event) {
        heard.push_back(event.Channel + "/" + event.Name);
        return base::CompletedTask();
    });
    // Counted as a difference, so the test does not depend on fetches already pending after the
    // set-up.
    const int before = Service().Sync().PendingFetches();
    // The listener above hears the "Game" event, but it must not make the profile fetch; only the
    // "Profile" event below does.
    Service().DeliverEvent({0, "Game", "Invalidate", "", nullptr}).Result();
    EXPECT_EQ(Service().Sync().PendingFetches(), before);
    Service().DeliverEvent({0, "Profile", "Invalidate", "", nullptr}).Result();
    EXPECT_EQ(Service().Sync().PendingFetches(), before + 1) << "the profile's own listener asked for a fetch";
    EXPECT_EQ(heard, (std::vector<std::string>{"Game/Invalidate", "Profile/Invalidate"}));
}

TEST_F(Facade, OnceStartedTheSynchronisationDeliversTheLogWhileLoggedIn) {
    Service().StartProfileSync();
    // Started twice on purpose: the second call must not add a second loop, which the count of
    // transactions at the end would reveal.
    Service().StartProfileSync();
    // Spending a life succeeds at once, logged out and without a frame run, and leaves an entry in
    // the profile's transaction log to be delivered later.
    auto spent = Service().SpendLife(1);
    ASSERT_TRUE(spent.Result());
    // Stays pending while logged out rather than failing, and finishes once a fetch succeeds after
    // the login.
    auto updated = Service().UpdateProfile();
    RunFrames(3);
    EXPECT_TRUE(Transport().Sent().empty()) << "nothing goes out while logged out";
    EXPECT_FALSE(updated.IsCompleted());

    Json serverProfile = Service().DefaultProfile();
    // A value set only in the server's copy, so reading it back proves that the fetched profile
    // was taken over.
    serverProfile["user"]["gold"] = 321;
    // One answer for the one logged transaction. The log is delivered as well as the profile
    // fetched, so both replies are needed.
    Transport().Reply("transaction", Json::array({true}), 1);
    Transport().Reply("profile", serverProfile, 1);
    Login().SetLoggedIn(true);
    RunFrames(4);
    ASSERT_TRUE(updated.IsCompleted());
    updated.Result();
    EXPECT_EQ(Service().UserGold(), 321);
    // The delivered entry has left the log.
    EXPECT_EQ(Service().Profile()["transactions"], Json::array());
    EXPECT_EQ(Transport().SentArguments("transaction").size(), 1u) << "one loop, not two";
}

}  // namespace
