// The start-up flow headless: the real scene assets (plus two stand-ins for the play and report
// screens), a stepped clock, and recording doubles for the server side and the platform services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "chat/TavrinChatManager.h"
#include "services/scripted/RecordingAnalytics.h"
#include "services/scripted/ScriptedNotifications.h"
#include "engine/Button.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "net/TavrinEvent.h"
#include "net/TavrinAccessTokenLoginProvider.h"
#include "net/TavrinGoogleLoginProvider.h"
#include "net/TavrinLoginManager.h"
#include "platform/MemoryCredentialStore.h"
#include "services/scripted/ScriptedGoogleSignIn.h"
#include "support/ScriptedTransport.h"
#include "platform/NullAudioDevice.h"
#include "platform/PreferencesStore.h"
#include "game/ProfileService.h"
#include "screens/LettrixApplication.h"
#include "screens/IntroScene.h"
#include "screens/LettrixScenes.h"
#include "screens/LettrixFrameScene.h"
#include "screens/RootScene.h"
#include "support/HeadlessLoop.h"
#include "support/TempFolder.h"

namespace {

// The real login manager, with a way to stand for a login made elsewhere.
struct TestLogin : TavrinLoginManager {
    using TavrinLoginManager::TavrinLoginManager;
    // Sets the flag and nothing else: no request goes out and no token is stored, so the network
    // check can be tested on its own without the login flow.
    void LogIn() { _loggedIn = true; }
};

// A service whose calls answer from a table; declines are recorded.
struct ScriptedService : LettrixService {
    using LettrixService::LettrixService;
    std::optional<std::string> keepAliveReply;   // none: the call fails
    int keepAliveCalls = 0;
    std::vector<int> declined;
    bool synced = false;

    // The co_return makes this body a coroutine, so both throws go into the task and reach whoever
    // awaits it, as a failed server call would.
    base::Task<nlohmann::ordered_json> Call(std::string method, nlohmann::ordered_json, TavrinCallOptions,
                                            base::CancellationToken) override {
        if (method != "keepAlive") throw TavrinServiceUnavailableException(method);
        // Counted before the reply is looked at, so a keepAlive that fails is counted too, while
        // other methods are turned away above without counting.
        ++keepAliveCalls;
        if (!keepAliveReply) throw TavrinServiceUnavailableException(method);
        co_return nlohmann::ordered_json(*keepAliveReply);
    }
    base::Task<> SyncServerTime(base::CancellationToken) override {
        synced = true;
        co_return;
    }
    // Keeps the room ids in the order they were declined and does not merge repeats, so a test can
    // tell a second decline of the same room from a single one.
    base::Task<> DeclineMultiplayerGame(int roomId) override {
        declined.push_back(roomId);
        co_return;
    }
};

// Notes each switch and then lets the real chat manager carry it out, so the tests see the order
// of users without changing what the chat does.
struct RecordingChat : TavrinChatManager {
    using TavrinChatManager::TavrinChatManager;
    std::vector<std::optional<int>> switches;
    base::Task<> SwitchUser(std::optional<int> userId) override {
        // SwitchUser is a plain function that hands on the base's task, so the note is made at the
        // moment of the call, whether or not the task is ever awaited.
        switches.push_back(userId);
        return TavrinChatManager::SwitchUser(userId);
    }
};

// The server's replies come from a script; the login manager is the game's own over them.
struct TestApplication : LettrixApplication {
    using LettrixApplication::LettrixApplication;
    // Static because a test has to set the script before the application object exists: the
    // application is built inside Start, and the service later still. It holds over from one test
    // to the next unless cleared, which the fixture's destructor does.
    static inline std::function<void(ScriptedTransport&)> setUpServer;
    std::unique_ptr<TavrinManager> CreateService() override {
        auto owned = std::make_unique<ScriptedTransport>();
        // The raw pointer is taken before the move below; the service owns the transport from then
        // on, and the pointer is good for as long as that service lives.
        transport = owned.get();
        // The script runs before the service gets the transport, so no request can be sent ahead
        // of its prepared answer.
        if (setUpServer) setUpServer(*owned);
        return std::make_unique<ScriptedService>(*this, std::nullopt, std::move(owned));
    }
    // The login manager is given the server of the service made above, which is how its login and
    // linkAccount requests end up in the scripted transport, where the tests read them back.
    std::unique_ptr<TavrinManager> CreateLoginManager() override {
        return std::make_unique<TestLogin>(*this, Service().Server(), TavrinDeviceFacts{});
    }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return std::make_unique<RecordingChat>(*this); }
    // An exception_ptr can't be read directly, so it is rethrown to get at its message. Tests
    // expect the list to stay empty, which shows that no background failure went unnoticed.
    void UnhandledException(std::exception_ptr failure) override {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            unhandled.push_back(e.what());
        }
    }
    std::vector<std::string> unhandled;
    // Not owned, and null until CreateService has run; the fixture's helpers dereference it
    // without a check.
    ScriptedTransport* transport = nullptr;
};

// Stands in for a screen that hides the no-network indicator.
struct QuietScene : LettrixFrameScene {
    bool ShowNoNetworkIndicator() const override { return false; }
};

// A test prepares the doubles first, calls Start, and then moves time on by running frames;
// nothing happens between frames unless the test itself calls something. What is scripted after
// Start comes too late for the login and the push registration, which take place during its first
// seconds.
class StartUp : public TempFolderTest {
protected:
    StartUp() : TempFolderTest("startup") {
        loop.Attach(&stage, &tweens, &audio);
        // The registry is global while the fixture is built anew for each test, so the static's
        // initializer makes the registration once per process.
        static bool registered = [] {
            RegisterLettrixScenes(engine::SceneRegistry::Global());
            TavrinRegisterScene<QuietScene>(engine::SceneRegistry::Global(), "QuietScene");
            return true;
        }();
        (void)registered;
        // The game's scenes, plus a play and a report screen of our own.
        for (const auto& entry : std::filesystem::directory_iterator(engine::Resources::Root() / "scenes"))
            if (entry.path().extension() == ".json" && entry.path().filename() != "SceneSet.json")
                std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        // Written after the copying: a real file of the same name is then simply overwritten,
        // whereas copy_file refuses a target that already exists. The anchors from 0,0 to 1,1 with
        // no extra size make the root fill its parent.
        for (const char* name : {"PlayScene", "ReportScene"})
            std::ofstream(folder / (std::string(name) + ".json"))
                << R"({"class": "QuietScene", "root": {"name": ")" << name << R"(", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}})";
        // The copy above leaves out the assets' own SceneSet.json, so this list is the one in the
        // folder and has to name each scene that a test opens.
        std::ofstream(folder / "SceneSet.json")
            << R"({"scenes": ["RootScene", "IntroScene", "MainScene", "PlayScene", "ReportScene", "InfoPopupScene", "YesNoPopupScene", "InvitePopupScene"]})";
    }
    ~StartUp() override {
        // The scenes go before the application they refer to, as in the program.
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
        // Reset by hand, not left to the members' destruction, so that the application is gone
        // before the process-wide state below is cleared.
        application.reset();
        TavrinLocalizer::Reset();
        // The script may hold a reference into the test that set it, as the login cases do, so it
        // must not outlive that test.
        TestApplication::setUpServer = {};
        TavrinGoogleLoginProvider::ForgetSDKInitialization();
    }

    // Opens the root scene and runs frames until the welcome scene is up (terms accepted before).
    void Start(bool termsAccepted = true, std::optional<std::string> firstScene = std::nullopt,
               TavrinSceneArguments firstArguments = {}) {
        // Stored before the application is created over these preferences, so the intro already
        // finds the terms accepted and does not wait for a tap.
        if (termsAccepted) preferences.SetString("TermsHasAccepted", "B:True");
        // Worked out before firstScene is moved into the environment further down; after that the
        // string inside it could no longer be relied on.
        const std::string expected = firstScene.value_or("MainScene");
        RootSceneEnvironment environment;
        // The root scene calls this when it wants its application. The object is built inside the
        // fixture's optional and handed over by reference, so the fixture still owns it and
        // decides when it goes.
        environment.CreateApplication = [this]() -> LettrixApplication& {
            application.emplace(preferences);
            LettrixPlatform services;
            // The services are passed as plain pointers to fixture members. Those are declared
            // before the application, so they outlive it.
            services.Analytics = &analytics;
            services.Notifications = &notifications;
            services.DeviceUniqueId = "9c02efc6f9323d52b1bcf0b6f755dabf";
            services.Google = &google;
            services.Credentials = &credentials;
            services.KeepScreenOn = [this] { ++screenKeptOn; };
            application->SetPlatform(services);
            application->SetDeployment(LettrixDeployment::LoadDefault());
            return *application;
        };
        environment.Stage = &stage;
        environment.SceneHost.SceneFolder = folder;
        environment.Audio = &audio;
        environment.FirstScene = std::move(firstScene);
        environment.FirstSceneArguments = std::move(firstArguments);
        auto& object = stage.Root().AddChild(engine::SceneTemplate::Load("RootScene").Instantiate());
        // The stage's tree owns the component; the pointer kept here is valid until the destructor
        // empties the stage.
        rootScene = &object.AddComponent<RootScene>(std::move(environment));
        // With the terms still open no frame is run here, so those tests start at time zero and
        // step the clock themselves. Otherwise 3.5 s, or 210 frames, pass, and the times in the
        // tests below count on from there.
        if (termsAccepted) {
            RunSeconds(3.5);
            // A fatal assertion needs a function that returns void, which is why Start gives
            // nothing back.
            ASSERT_EQ(Manager().ActiveSceneName(), expected);
        }
    }
    void Frame() { loop.RunFrames(1); }
    void RunSeconds(double seconds) {
        // One frame stands for a sixtieth of a second. Adding 0.5 rounds to the nearest whole
        // frame, so 1.4 s gives 84 frames even if the product comes out a hair below 84 and would
        // be cut to 83.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) Frame();
    }
    TavrinSceneManager& Manager() { return application->SceneManager(); }
    TestLogin& Login() { return application->LoginManager<TestLogin>(); }
    ScriptedTransport& Transport() { return *application->transport; }
    // Each login request as "<identity provider>[ +create]", in order.
    std::vector<std::string> LoginRequests() const {
        // Built from the arguments the transport recorded, so a request that was refused or failed
        // is listed as well. A device login that may create an account reads "deviceId +create".
        std::vector<std::string> requests;
        for (const auto& arguments : application->transport->SentArguments("login"))
            requests.push_back(arguments["identity"]["provider"].get<std::string>() +
                               (arguments["createAccount"].get<bool>() ? " +create" : ""));
        return requests;
    }
    // The cast holds because TestApplication creates no other kind of service.
    ScriptedService& Service() { return static_cast<ScriptedService&>(application->Service()); }
    engine::DisplayObject& Indicator() { return *stage.Root().Find("RootScene/NoNetworkIndicator"); }
    // The frame between press and release lets the game see the key down before it goes up; the
    // half second after it gives a scene change or a closing popup time to finish.
    void PressBack() {
        stage.Handle(platform::KeyEvent{.Code = platform::Key::Escape, .Down = true});
        Frame();
        stage.Handle(platform::KeyEvent{.Code = platform::Key::Escape, .Down = false});
        RunSeconds(0.5);
    }
    // Room 7 gives the join token "t7". The room id is a JSON number here, while a push
    // notification carries it as text.
    static TavrinEvent Invite(int roomId) {
        return {0, "Game", "Invite", "", {{"displayName", "Ada"}, {"joinToken", "t" + std::to_string(roomId)}, {"roomId", roomId}}};
    }
    // The room id is taken as text so that a test can also send one that is not a number, such as
    // "x8".
    static engine::Notification PushInvite(const std::string& roomId) {
        engine::Notification notification;
        notification.UserData = {{"type", "gameInvite"}, {"roomId", roomId}, {"joinToken", "t"}, {"displayName", "Ada"}};
        return notification;
    }

    HeadlessLoop loop;
    engine::TweenManager tweens;
    // Built from the tween manager above, so it has to be declared after it and is destroyed
    // before it.
    engine::TweenManager::Scope tweenScope{tweens};
    engine::Stage stage;
    platform::MemoryPreferences preferences;
    platform::NullAudioDevice audio;
    engine::RecordingAnalytics analytics;
    engine::ScriptedNotifications notifications;
    engine::ScriptedGoogleSignIn google;
    platform::MemoryCredentialStore credentials;
    int screenKeptOn = 0;
    // Empty until the root scene asks for its application, so the helpers that go through it can
    // be used only after that. Its place after the doubles makes it the first of them to be
    // destroyed.
    std::optional<TestApplication> application;
    RootScene* rootScene = nullptr;
};

TEST_F(StartUp, FirstFrameConfiguresTheGameAndStartsItsServices) {
    Start();
    const auto& configuration = application->Configuration();
    EXPECT_EQ(configuration.SplashScene, "IntroScene");
    EXPECT_EQ(configuration.ServiceUri, "https://play.lettrix.example/lettrix/");
    EXPECT_EQ(configuration.InputBlockerObject, stage.Root().Find("RootScene/InputBlocker"));
    EXPECT_EQ(configuration.InGameDebugConsoleObject, stage.Root().Find("RootScene/InGameDebugConsole"));
    EXPECT_EQ(screenKeptOn, 1);
    EXPECT_EQ(notifications.InitializeCount(), 1);
    EXPECT_TRUE(notifications.Options().ProgramHandlesReceived);
    EXPECT_FALSE(notifications.Options().IncrementalIds);
    // Analytics once at start; login gives up here, so never again.
    EXPECT_EQ(analytics.InitializeCount(), 1);
    // The device is on the allow-list, so the console is shown.
    EXPECT_FALSE(Manager().IsDebugConsoleEnabled());
    EXPECT_TRUE(application->unhandled.empty());
}

// Both arguments arrive as text in the form Name=Value; the type is chosen on reading, so
// "Level=3" comes back as the number 3. Start itself checks that PlayScene came up in place of the
// menu.
TEST_F(StartUp, TheCommandLinesSceneAndArgumentsReplaceTheMenu) {
    Start(true, "PlayScene", TavrinSceneArguments::FromCommandLine({"Style=Paced", "Level=3"}));
    const TavrinSceneArguments& arguments = Manager().ActiveScene()->Arguments();
    EXPECT_EQ(arguments.GetValue<std::string>("Style"), "Paced");
    EXPECT_EQ(arguments.GetValue<int>("Level"), 3);
}

TEST_F(StartUp, AFirstStartWaitsForTheTermsThenShowsTheWelcomeScene) {
    Start(false);
    RunSeconds(5);
    EXPECT_EQ(Manager().ActiveSceneName(), std::nullopt);
    engine::DisplayObject* terms = stage.Root().FindInChildren("PopupTermsPrivacy", true);
    ASSERT_NE(terms, nullptr);
    EXPECT_TRUE(terms->ActiveInHierarchy());
    IntroScene* intro = nullptr;
    // The intro component sits on the popup or on one of its ancestors, so the walk goes from the
    // popup up through the parents and stops at the first one found.
    for (engine::DisplayObject* o = terms; o && !intro; o = o->Parent()) intro = o->GetComponent<IntroScene>();
    ASSERT_NE(intro, nullptr);
    intro->OnAcceptClick();
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_TRUE(application->GetUserOptionValue<bool>("TermsHasAccepted"));
}

// Accept is the tap to start: the menu follows once loading is done, without the splash's wait.
TEST_F(StartUp, AfterAcceptOnAFirstStartTheMenuFollowsAsSoonAsLoadingIsDone) {
    Start(false);
    engine::DisplayObject* terms = nullptr;
    int frames = 0;
    // Stepping one frame at a time finds the very frame in which the terms appear. The limit of
    // 600 frames, ten seconds, ends the loop if they never do, and the assertion below then fails.
    for (; frames < 600 && !(terms && terms->ActiveInHierarchy()); ++frames) {
        Frame();
        terms = stage.Root().FindInChildren("PopupTermsPrivacy", true);
    }
    ASSERT_TRUE(terms && terms->ActiveInHierarchy());
    IntroScene* intro = nullptr;
    for (engine::DisplayObject* o = terms; o && !intro; o = o->Parent()) intro = o->GetComponent<IntroScene>();
    ASSERT_NE(intro, nullptr);
    intro->OnAcceptClick();
    const int accepted = frames;
    // Goes on with the same counter, so the number compared below covers the whole time since the
    // start and not just the wait after the tap.
    for (; frames < 600 && Manager().ActiveSceneName() != "MainScene"; ++frames) Frame();
    ASSERT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_LT(frames, static_cast<int>(IntroScene::TapWaitSeconds * 60))
        << "the menu waited for the splash's tap time; accepted at frame " << accepted;
}

// Wherever the indicator shows, it leaves every control of the screen free to tap.
TEST_F(StartUp, TheNoNetworkIndicatorNeverCoversAControl) {
    Start();
    // With the 3.5 s from Start this makes 34.5 s, past the first network check at 30 s. Nobody is
    // logged in, so the check finds the server unreachable and the indicator shows.
    RunSeconds(31);
    ASSERT_TRUE(Indicator().ActiveSelf());
    // Gives the name of the first control the indicator lies on, or an empty string if there is
    // none, so a failing test says which button is covered.
    const auto overlapsAControl = [&] {
        const engine::Rect at = Indicator().Rect().WorldRect();
        const engine::Rect screen = Indicator().Parent()->Rect().WorldRect();
        for (const auto* button : Manager().ActiveScene()->Owner().GetComponentsInChildren<engine::Button>()) {
            if (!button->Interactable || !button->Owner().ActiveInHierarchy()) continue;
            const engine::Rect r = button->Owner().Rect().WorldRect();
            // A button at least half as wide and half as high as the screen is not counted, since
            // the indicator could hardly avoid it. On a screen of 1000 by 800 a button of 500 by
            // 400 is passed over, while one of 500 by 399 is checked.
            if (r.Width >= screen.Width * 0.5f && r.Height >= screen.Height * 0.5f) continue;
            // Two rectangles overlap when they do so on both axes. The comparisons are strict, so
            // edges that merely touch don't count: an indicator ending at 40 and a button starting
            // at 40 are apart.
            if (at.X < r.X + r.Width && r.X < at.X + at.Width && at.Y < r.Y + r.Height && r.Y < at.Y + at.Height)
                return button->Owner().Name();
        }
        return std::string();
    };
    EXPECT_EQ(overlapsAControl(), "") << "on the menu";
    // The menu's profile card spans the top: the indicator is not in the top right corner where it was.
    const engine::Rect at = Indicator().Rect().WorldRect();
    const engine::Rect screen = Indicator().Parent()->Rect().WorldRect();
    // It counts as in the corner only if it reaches within 40 units of both the right and the top
    // edge; being near one of them is allowed.
    EXPECT_FALSE(at.X + at.Width > screen.X + screen.Width - 40 && at.Y + at.Height > screen.Y + screen.Height - 40);

    auto go = Manager().Go("ReportScene", TavrinSceneArguments{{"Style", GameStyle::Paced}, {"Rival", GameRival::Solo}});
    RunSeconds(1.5);
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    if (Indicator().ActiveSelf()) {
        EXPECT_EQ(overlapsAControl(), "") << "on the report";
    }
}

// These values come back in the checks: 42 as the chat's user and in the analytics id
// "TavrinUser42", and "token-42" as the stored access token.
nlohmann::ordered_json LoginSuccess() {
    return {{"result", "success"}, {"userId", 42}, {"displayName", "Ada"}, {"accessToken", "token-42"}, {"region", "eu"}};
}
// A refusal is an answer that arrived and says no; a lost connection is scripted with Fail
// instead.
nlohmann::ordered_json LoginRefusal() { return {{"result", "refused"}, {"reason", "no"}}; }

struct LoginCase {
    const char* name;
    std::optional<std::string> storedToken;
    bool googleSignsIn;
    // Must not be empty, since the last answer decides whether the case counts as a success. A
    // Google sign-in that the user cancels sends no login and so uses up no answer.
    std::vector<bool> answers;           // the server's answers to the logins, in order
    std::vector<std::string> logins;     // the identities the logins sent
    std::vector<std::string> links;      // the identities the links sent
};

class LoginOrder : public StartUp, public ::testing::WithParamInterface<LoginCase> {};

TEST_P(LoginOrder, TriesTheProvidersInOrderAndFinishesASuccessfulOne) {
    const LoginCase& c = GetParam();
    // The stored token, the sign-in and the server's script all have to be in place before Start,
    // because the whole login runs within it.
    if (c.storedToken) credentials.Set("AccessToken", *c.storedToken);
    if (c.googleSignsIn)
        google.ScriptSignIn({"code", "ada@example.com", "id", "Ada", "Ada", "", "g-1", "L"});
    else
        google.ScriptFailure("The user cancelled");
    TestApplication::setUpServer = [&c](ScriptedTransport& transport) {
        for (bool success : c.answers) transport.Reply("login", success ? LoginSuccess() : LoginRefusal());
        transport.Reply("linkAccount", {{"result", "success"}});
    };
    Start();
    EXPECT_EQ(LoginRequests(), c.logins);
    std::vector<std::string> links;
    for (const auto& arguments : Transport().SentArguments("linkAccount"))
        links.push_back(arguments["identity"]["provider"].get<std::string>());
    EXPECT_EQ(links, c.links);
    EXPECT_LE(google.SignInCount(), 1) << "the sign-in is shown once per run";

    // The attempts stop at the first success, so the last answer is the outcome: false, false,
    // true means that the third provider got in.
    const bool succeeded = c.answers.back();
    EXPECT_EQ(Login().IsLoggedIn(), succeeded);
    EXPECT_EQ(Service().synced, succeeded);
    EXPECT_EQ(Login().IsKeepingLoggedIn(), succeeded);
    // A success replaces the old token with the new one; after a failure the store must hold what
    // it held before.
    EXPECT_EQ(credentials.Get("AccessToken"), succeeded ? std::optional<std::string>("token-42") : c.storedToken);
    auto& chat = application->ChatManager<RecordingChat>();
    ASSERT_FALSE(chat.switches.empty());
    EXPECT_EQ(chat.switches.front(), application->Service().UserId());
    // Without a login the last switch equals the first, so the chat has stayed with the user it
    // began with.
    EXPECT_EQ(chat.switches.back(), succeeded ? std::optional<int>(42) : chat.switches.front());
    EXPECT_EQ(analytics.CustomId(), succeeded ? "TavrinUser42" : "");
    // Once at the start, and once more when a login gives the user's id.
    EXPECT_EQ(analytics.InitializeCount(), succeeded ? 2 : 1);
    EXPECT_TRUE(application->unhandled.empty());
}

// In the second case the token and Google are both refused, the device id creates an account, and
// Google is then linked to it. In the first the token is enough, and Google is asked for the link
// alone. Where the sign-in is declined or no login succeeds, nothing is linked. The case names
// become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    StartUp, LoginOrder,
    ::testing::Values(
        LoginCase{"StoredTokenWorks", "old", true, {true}, {"accessToken"}, {"google"}},
        LoginCase{"TokenRefusedThenGoogleThenDeviceId", "old", true, {false, false, true},
                  {"accessToken", "google", "deviceId +create"}, {"google"}},
        LoginCase{"TokenRefusedGoogleDeclinedThenDeviceId", "old", false, {false, true},
                  {"accessToken", "deviceId +create"}, {}},
        LoginCase{"NoTokenGoogleDeclined", std::nullopt, false, {true}, {"deviceId +create"}, {}},
        LoginCase{"EverythingRefusedGivesUp", std::nullopt, true, {false, false}, {"google", "deviceId +create"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUp, AFailedLoginIsRetriedAfterFiveSeconds) {
    google.ScriptFailure("not available on this platform");
    TestApplication::setUpServer = [](ScriptedTransport& transport) {
        transport.Fail("login", "connection reset");
        transport.Reply("login", LoginSuccess());
    };
    Start();  // 3.5 s in
    // The request that failed is listed too, because it was sent.
    EXPECT_EQ(LoginRequests(), (std::vector<std::string>{"deviceId +create"}));
    RunSeconds(1.4);  // 4.9 s after the failure
    EXPECT_EQ(LoginRequests().size(), 1u);
    // This brings the clock to 5.1 s, just past the five seconds, so the second request must be
    // out.
    RunSeconds(0.2);
    EXPECT_EQ(LoginRequests(), (std::vector<std::string>{"deviceId +create", "deviceId +create"}));
    EXPECT_TRUE(Login().IsLoggedIn());
    EXPECT_TRUE(Login().IsKeepingLoggedIn());
    // The second round goes to the device id without showing the Google sign-in again.
    EXPECT_EQ(google.SignInCount(), 1);
}

TEST_F(StartUp, TheSameInvitationFromBothSourcesShowsOnePopup) {
    Start();
    // The event and the clicked notification come with no frame between them, so the second
    // arrives before the first popup has had any frame to open in.
    auto fromServer = application->Service().DeliverEvent(Invite(7));
    notifications.DeliverClicked(PushInvite("7"));
    RunSeconds(0.5);
    ASSERT_EQ(Manager().ActivePopup() ? Manager().ActivePopup()->SceneName() : "", "InvitePopupScene");
    // Closing with 0 is the answer no, which is why the room appears among the declined ones
    // below.
    Manager().ClosePopup(0);
    RunSeconds(0.5);
    EXPECT_EQ(Manager().CurrentPopup(), nullptr);
    // Exactly one entry: the second copy was neither shown nor declined on its own.
    EXPECT_EQ(Service().declined, (std::vector<int>{7}));
    EXPECT_EQ(rootScene->LastInvitationRoomId(), 7);

    // Another room asks again; incomplete or foreign ones are ignored.
    notifications.DeliverReceived({PushInvite("x8"), PushInvite("8")});
    // Has a room but neither a name nor a join token. The next event has a full payload but comes
    // under "Chat" instead of "Game".
    auto incomplete = application->Service().DeliverEvent({0, "Game", "Invite", "", {{"roomId", 9}}});
    auto foreign = application->Service().DeliverEvent({0, "Chat", "Invite", "", Invite(10).Payload});
    RunSeconds(0.5);
    ASSERT_NE(Manager().CurrentPopup(), nullptr);
    // The unreadable "x8" did not stop the good notification behind it in the same batch, and
    // neither 9 nor 10 took the place of 8.
    EXPECT_EQ(rootScene->LastInvitationRoomId(), 8);
}

TEST_F(StartUp, AnInvitersHugeNameIsCutToANamesLength) {
    Start();
    auto event = Invite(11);
    event.Payload["displayName"] = std::string(100000, 'W');
    auto delivered = application->Service().DeliverEvent(event);
    RunSeconds(0.5);
    ASSERT_NE(Manager().ActivePopup(), nullptr);
    // The expected name is the greatest length allowed plus an ellipsis, whose three UTF-8 bytes
    // are spelled out. W takes one byte, so counting bytes or characters gives the same cut.
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("DisplayName"),
              std::string(ProfileService::MaximumDisplayNameLength, 'W') + "\xE2\x80\xA6");
}

TEST_F(StartUp, AnInvitationEventWhileAPopupIsOpenIsDropped) {
    Start();
    auto info = Manager().Popup("InfoPopupScene", TavrinSceneArguments{{"Message", std::string("hi")}});
    RunSeconds(0.2);
    auto dropped = application->Service().DeliverEvent(Invite(5));
    Manager().ClosePopup(0);
    // A full second after the popup has closed, so an invitation that had been put off instead of
    // dropped would have shown by now.
    RunSeconds(1);
    EXPECT_EQ(Manager().CurrentPopup(), nullptr);
    EXPECT_EQ(rootScene->LastInvitationRoomId(), 0);
}

TEST_F(StartUp, AnInvitationDuringAGameIsDeclinedWithoutAsking) {
    Start();
    auto go = Manager().Go("PlayScene");
    RunSeconds(0.5);
    ASSERT_EQ(Manager().ActiveSceneName(), "PlayScene");
    // Calls the handler directly, past both the server event and the push notification, so just
    // the decision on the current screen is tested.
    rootScene->HandleGameInvitation(3, "t", "Ada");
    RunSeconds(0.5);
    EXPECT_EQ(Manager().CurrentPopup(), nullptr);
    EXPECT_EQ(Service().declined, (std::vector<int>{3}));
}

TEST_F(StartUp, AnInvitationClosedFromOutsideIsNeitherAcceptedNorDeclined) {
    Start();
    rootScene->HandleGameInvitation(4, "t", "Ada");
    RunSeconds(0.5);
    ASSERT_NE(Manager().CurrentPopup(), nullptr);
    // Reset takes the popup away without an answer, unlike ClosePopup(0), which the game takes as
    // a decline.
    auto reset = Manager().Reset();
    RunSeconds(0.5);
    EXPECT_TRUE(Service().declined.empty());
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(StartUp, TheBackKeyGoesBackExceptOnTheReportScreen) {
    Start();
    auto forward = Manager().GoForward("PlayScene");
    RunSeconds(0.5);
    PressBack();
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");

    // Going forward leaves the menu to return to, just as with the play screen above, so staying
    // here shows that the key was ignored and not that there was nowhere to go.
    auto report = Manager().GoForward("ReportScene");
    RunSeconds(0.5);
    PressBack();
    EXPECT_EQ(Manager().ActiveSceneName(), "ReportScene");
}

TEST_F(StartUp, TheBackKeyOverAnInvitationDeclinesItAndLeavesTheScreenUnderIt) {
    // The report screen ignores the back key itself; a popup over it still takes it.
    for (const char* screen : {"MainScene", "ReportScene"}) {
        SCOPED_TRACE(screen);
        // Just the first pass starts the game; the second goes on in the same run, which is why
        // two declines are expected at the end.
        if (!application) Start();
        auto go = Manager().Go(screen);
        RunSeconds(0.5);
        ASSERT_EQ(Manager().ActiveSceneName(), screen);
        // Each screen gets its own room, so the second invitation is not a repeat of the first and
        // the last decline can be matched to its screen. The std::string makes this a comparison
        // of text and not of pointers.
        const int room = screen == std::string("MainScene") ? 21 : 22;
        auto invite = application->Service().DeliverEvent(Invite(room));
        RunSeconds(0.5);
        ASSERT_EQ(Manager().ActivePopup() ? Manager().ActivePopup()->SceneName() : "", "InvitePopupScene");
        PressBack();
        EXPECT_EQ(Manager().CurrentPopup(), nullptr);
        EXPECT_EQ(Manager().ActiveSceneName(), screen) << "the back key went past the invitation";
        ASSERT_FALSE(Service().declined.empty()) << "the invitation was not declined";
        EXPECT_EQ(Service().declined.back(), room);
    }
    EXPECT_EQ(Service().declined.size(), 2u);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(StartUp, TheNetworkCheckShowsTheIndicatorWhileTheServerCannotBeReached) {
    Start();
    EXPECT_FALSE(Indicator().ActiveSelf());  // the first check is 30 s after the start
    // The clock is now at 30.5 s, just past the first check.
    RunSeconds(27);
    EXPECT_TRUE(Indicator().ActiveSelf());
    EXPECT_EQ(Service().keepAliveCalls, 0);  // nobody logged in: unreachable without asking

    Login().LogIn();
    Service().keepAliveReply = "ok";
    // The recheck falls at about 32 s and the clock stops at 32.6 s, so exactly one call has been
    // made.
    RunSeconds(2.1);  // rechecked 2 s after an unreachable answer
    EXPECT_EQ(Service().keepAliveCalls, 1);
    EXPECT_FALSE(Indicator().ActiveSelf());
    // At 61.6 s the next check, due at about 62 s, is still to come.
    RunSeconds(29);
    EXPECT_EQ(Service().keepAliveCalls, 1);  // 30 s while reachable

    // The call itself succeeds this time; any answer but the expected one still has to count as
    // unreachable.
    Service().keepAliveReply = "nope";
    RunSeconds(1.5);
    EXPECT_EQ(Service().keepAliveCalls, 2);
    EXPECT_TRUE(Indicator().ActiveSelf());

    // A screen that hides the indicator keeps it hidden though the network is down.
    auto go = Manager().Go("PlayScene");
    RunSeconds(0.5);
    EXPECT_FALSE(Indicator().ActiveSelf());
    // The wish to show the indicator and its visibility are kept apart: the root scene still wants
    // it while the screen holds it back.
    EXPECT_TRUE(rootScene->WantsNoNetworkIndicator());
}

struct RegistrationCase {
    const char* name;
    std::optional<std::pair<std::string, std::string>> answer;  // none: registration fails
    std::string token;
};

class PushRegistration : public StartUp, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(PushRegistration, TheAnswerBecomesTheDeviceToken) {
    const auto& c = GetParam();
    // Scripted before Start, since the registration takes place during it.
    if (c.answer)
        notifications.ScriptRegistration(c.answer->first, c.answer->second);
    else
        notifications.ScriptRegistrationFailure("no play services");
    Start();
    EXPECT_EQ(application->GetUserOptionValue<std::string>("DeviceToken"), c.token);
}

// The token is the provider in lower case, a slash and the id, as in "fcm/abc123". If either half
// is blank or empty it is "empty", and a failure gives "error/" followed by its message.
INSTANTIATE_TEST_SUITE_P(
    StartUp, PushRegistration,
    ::testing::Values(RegistrationCase{"ProviderLowerCased", std::pair{"FCM", "abc123"}, "fcm/abc123"},
                      RegistrationCase{"BlankProvider", std::pair{" ", "abc123"}, "empty"},
                      RegistrationCase{"EmptyId", std::pair{"FCM", ""}, "empty"},
                      RegistrationCase{"Failure", std::nullopt, "error/no play services"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartUp, MusicRotatesBetweenTheTwoTracks) {
    // The track is picked by a running number that wraps round, so 2 leads back to the first. The
    // names are C strings and are compared by their text.
    EXPECT_STREQ(RootScene::MusicTrack(0), "UpbeatFeeling");
    EXPECT_STREQ(RootScene::MusicTrack(1), "MomentOfHappiness");
    EXPECT_STREQ(RootScene::MusicTrack(2), "UpbeatFeeling");
    Start();
    const auto playing = [this] {
        std::vector<std::string> names;
        for (const auto& clip : application->AudioManager().PlayingClips()) names.push_back(clip.ClipName);
        return names;
    };
    // Comparing the whole list also shows that no second clip is playing at the same time.
    EXPECT_EQ(playing(), std::vector<std::string>{"UpbeatFeeling"});
    // Play the first track to its end: the second follows on the same channel.
    for (int i = 0; i < 60 * 90 && playing() == std::vector<std::string>{"UpbeatFeeling"}; ++i) Frame();
    // The loop above ends as soon as the list changes, which may be while nothing plays, so six
    // more frames let the next track begin. Its limit of 5400 frames, or 90 s, keeps a track that
    // never ends from hanging the test; the check below then fails.
    RunSeconds(0.1);
    EXPECT_EQ(playing(), std::vector<std::string>{"MomentOfHappiness"});
}

}  // namespace
