// The profile synchronisation through the service facade against the real lettrix-server: the
// game's local operations reach the server's copy, a log sent twice is applied once, a record the
// server refuses brings the server's value back, and another device's changes reach this one over
// the event channel.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frame/TavrinApplication.h"
#include "frame/TavrinLocalizer.h"
#include "game/LettrixService.h"
#include "game/ProfileService.h"
#include "game/ProfileSync.h"
#include "net/TavrinLoginManager.h"
#include "platform/MemoryCredentialStore.h"
#include "platform/PreferencesStore.h"
#include "support/RealServerClient.h"
#include "support/TempFolder.h"

namespace {

using Json = nlohmann::ordered_json;
// The largest int, so that the limit passed to EarnGold cannot cut the amount.
constexpr int NoGoldLimit = std::numeric_limits<int>::max();

// Finishes loading at once, so the application runs without any scenes.
struct QuietSceneManager : TavrinSceneManager {
    using TavrinSceneManager::TavrinSceneManager;
    base::Task<> LoadScenes() override { co_return; }
};

// The facade as the game has it, noting what the server answered to each "transaction".
struct AnswerNotingService : LettrixService {
    using LettrixService::LettrixService;
    base::Task<Json> Call(std::string method, Json arguments, TavrinCallOptions options,
                          base::CancellationToken cancellationToken) override {
        // Must be worked out before the call, because method is moved from there and its content
        // is unspecified afterwards.
        const bool transaction = method == "transaction";
        Json payload = co_await LettrixService::Call(std::move(method), std::move(arguments), options,
                                                     std::move(cancellationToken));
        // Reached only when the call returned. A call that throws adds nothing, so answers counts
        // the deliveries that were answered, not those attempted.
        if (transaction) answers.push_back(payload);
        co_return payload;
    }
    // Every answer to "transaction" so far, one array per call.
    std::vector<Json> answers;
    // The same, flattened: one boolean per record, in the order they were answered.
    std::vector<bool> Answered() const {
        // An entry that is not a boolean counts as false. The type check comes first because
        // get<bool>() throws on any other type.
        std::vector<bool> all;
        for (const Json& answer : answers)
            for (const Json& entry : answer) all.push_back(entry.is_boolean() && entry.get<bool>());
        return all;
    }
};

// Replaces the managers that a test without a screen cannot use or needs to observe, and hands the
// rest of the application the folder, transport and device id of the test.
struct SyncApplication : TavrinApplication {
    SyncApplication(platform::PreferencesStore& preferences, std::filesystem::path folder,
                    std::unique_ptr<TavrinTransport> transport, std::string deviceId)
        : TavrinApplication(preferences), _folder(std::move(folder)), _transport(std::move(transport)),
          _deviceId(std::move(deviceId)) {}
    std::unique_ptr<TavrinSceneManager> CreateSceneManager() override { return std::make_unique<QuietSceneManager>(*this); }
    std::unique_ptr<TavrinManager> CreateService() override {
        // The transport is moved out, so this can supply a working service only once per
        // application.
        return std::make_unique<AnswerNotingService>(*this, _folder, std::move(_transport));
    }
    std::unique_ptr<TavrinManager> CreateLoginManager() override {
        TavrinDeviceFacts facts;
        facts.UniqueIdentifier = _deviceId;
        // Takes its server from the service, so the service has to be created before the login
        // manager.
        return std::make_unique<TavrinLoginManager>(*this, Service<LettrixService>().Server(), facts);
    }
    std::unique_ptr<TavrinManager> CreateChatManager() override { return nullptr; }

private:
    std::filesystem::path _folder;
    std::unique_ptr<TavrinTransport> _transport;
    std::string _deviceId;
};

// Another phone of the same account: a client with a session of its own, a profile of its own and
// the same synchronisation, run a pass at a time.
struct OtherDevice {
    // The members are built in the order they are declared, and each needs the ones before it:
    // login uses server, and sync uses the store and log of profile and, through its callbacks,
    // server and login. The callbacks capture this, so the object must stay at its address, which
    // is why the fixture holds it by pointer.
    OtherDevice(TavrinApplication& application, RealServerHttp& http, const std::string& serviceUri,
                const std::string& deviceId)
        : server(http.Transport(serviceUri)),
          login(application, server, Facts(deviceId)),
          profile(std::nullopt),
          sync(
              profile.Store(), profile.Transactions(),
              [this, &application](std::string method, Json arguments) {
                  return server.Call(std::move(method), std::move(arguments), TavrinCallOptions{},
                                     application.ExitToken());
              },
              [this] { return login.IsLoggedIn(); }) {}
    static TavrinDeviceFacts Facts(const std::string& deviceId) {
        TavrinDeviceFacts facts;
        facts.UniqueIdentifier = deviceId;
        return facts;
    }

    TavrinService server;
    TavrinLoginManager login;
    ProfileService profile;
    ProfileSync sync;
};

class RealServerSync : public TempFolderTest, protected HeadlessLoop {
protected:
    // One server process serves the whole suite, so accounts and games from earlier tests are
    // still there. This is why each test works with a device id and game names of its own.
    static void SetUpTestSuite() { server = std::make_unique<ServerProcess>(); }
    static void TearDownTestSuite() { server.reset(); }
    static inline std::unique_ptr<ServerProcess> server;

    // The synchronisation and the event channel start before anyone is logged in. A test can
    // therefore record operations first and have them go out in the first pass after the login.
    RealServerSync() : TempFolderTest("realserver-sync") {
        TavrinApplicationConfiguration configuration;
        configuration.LoginProviders = TavrinLoginManager::DefaultProviders(credentials, deviceId);
        application.Configure(std::move(configuration));
        Service().StartProfileSync();
        Service().StartEventChannel();
    }
    // The other device refers to the application and to its own HTTP client, so it goes while both
    // exist. The localizer is reset because its state is static and would otherwise carry over
    // into the next test.
    ~RealServerSync() override {
        other.reset();
        TavrinLocalizer::Reset();
    }

    AnswerNotingService& Service() { return application.Service<AnswerNotingService>(); }
    TavrinLoginManager& Login() { return application.LoginManager<TavrinLoginManager>(); }

    bool RunUntil(const std::function<bool()>& done) { return RunFramesUntil(*this, http, done); }
    template <class T>
    T Await(base::Task<T>& task) {
        // ASSERT macros work only in functions returning void, so the failure is noted with EXPECT
        // and the test is then ended by the exception. Asking an unfinished task for its result is
        // avoided that way.
        EXPECT_TRUE(RunUntil([&task] { return task.IsCompleted(); })) << "the task did not end";
        if (!task.IsCompleted()) throw std::runtime_error("the task did not end");
        return task.Result();
    }
    // Accepts a task straight from a call. The named parameter is an lvalue, so this goes on to
    // the overload above, and the temporary lives until the result has been taken.
    template <class T>
    T Await(base::Task<T>&& task) {
        return Await(task);
    }

    // Logs the device in (making its account) and waits for the first fetch that follows.
    void LogInAndFetch() {
        auto login = Login().Login("DeviceId", true, false, application.ExitToken());
        ASSERT_TRUE(Await(login)) << Login().ErrorMessage();
        ASSERT_TRUE(RunUntil([this] { return Service().Sync().CompletedFetches() >= 1; }));
    }
    // Frames until the log is empty and nothing is being fetched.
    bool Delivered() {
        return RunUntil([this] {
            // An empty log alone is not enough: a refused record leaves the log too, but makes a
            // fetch due, and the local values are settled only after that.
            return Service().LocalProfile().Transactions().Size() == 0 && Service().Sync().PendingFetches() == 0;
        });
    }
    // The server's own copy of the account, asked for directly.
    Json ServerUser() {
        auto call = Service().Call("profile", Json::object(), TavrinCallOptions{}, application.ExitToken());
        return Await(call)["user"];
    }

    // The order of these members matters. The application is built from the preferences, the
    // folder, the HTTP client and the device id, so they come before it and are destroyed after
    // it.
    platform::MemoryPreferences preferences;
    platform::MemoryCredentialStore credentials;
    const std::string deviceId = UniqueName("phone");
    RealServerHttp http{*this};
    SyncApplication application{preferences, folder, http.Transport(server->BaseUrl()), deviceId};
    RealServerHttp otherHttp{*this};
    std::unique_ptr<OtherDevice> other;
};

TEST_F(RealServerSync, TheGamesLocalOperationsReachTheServersCopy) {
    LogInAndFetch();
    const std::string game = UniqueName("paced");
    Await(Service().StartGame(game, "PacedGame"));
    Await(Service().EarnGold(game, 50, NoGoldLimit));
    Await(Service().IncreaseLevel(GameStyle::Paced));
    Await(Service().FinishGame(game, true));
    EXPECT_TRUE(Await(Service().SpendGold(20)));
    ASSERT_TRUE(Delivered());

    // One true for each of the five operations above. Gold ends at 50 - 20 = 30, while the total
    // points stay at 50 because spending does not lower them.
    EXPECT_EQ(Service().Answered(), std::vector<bool>(5, true));
    const Json user = ServerUser();
    EXPECT_EQ(user["gold"], 30);
    EXPECT_EQ(user["totalPoints"], 50);
    EXPECT_EQ(user["levels"]["paced"], 1);
    EXPECT_EQ(Service().UserGold(), 30);
    EXPECT_EQ(Service().UserLevel(GameStyle::Paced), 1);
}

TEST_F(RealServerSync, ALogSentTwiceIsAppliedOnce) {
    // Recorded before the login, so that the whole log goes out in the first pass.
    const std::string game = UniqueName("casual");
    Await(Service().StartGame(game, "CasualGame"));
    Await(Service().EarnGold(game, 40, NoGoldLimit));
    Await(Service().IncreaseLevel(GameStyle::Casual));
    // Copied before the login, because the records disappear from the log as soon as they are
    // acknowledged.
    const Json sent = Service().Profile()["transactions"];
    ASSERT_EQ(sent.size(), 3u);
    LogInAndFetch();
    ASSERT_TRUE(Delivered());
    ASSERT_EQ(Service().Answered(), std::vector<bool>(3, true));

    // As if the answer had been lost: the same records, signatures and all, are pending again.
    ASSERT_TRUE(Service().UpdateProfile("$.transactions", sent));
    Await(Service().Save());
    ASSERT_TRUE(Delivered());
    // Two deliveries of three records make six answers. Had the second been applied as well, the
    // server would show 80 gold and level 2 instead of 40 and 1.
    EXPECT_EQ(Service().Answered(), std::vector<bool>(6, true)) << "a resent record gets its first answer";

    const Json user = ServerUser();
    EXPECT_EQ(user["gold"], 40);
    EXPECT_EQ(user["totalPoints"], 40);
    EXPECT_EQ(user["levels"]["casual"], 1);
    EXPECT_EQ(Service().UserGold(), 40);
}

TEST_F(RealServerSync, ARefusedRecordAnswersFalseAndTheFetchPutsTheServersValueBack) {
    LogInAndFetch();
    ASSERT_EQ(Service().UserGold(), 0);
    // The device believes in gold the server never gave.
    ASSERT_TRUE(Service().UpdateProfile("$.user.gold", 500));
    Await(Service().Save());
    // Read before the spend, because Await runs frames in which the loop may already deliver the
    // record and fetch.
    const auto fetches = Service().Sync().CompletedFetches();
    EXPECT_TRUE(Await(Service().SpendGold(300)));
    EXPECT_EQ(Service().UserGold(), 200);

    ASSERT_TRUE(RunUntil([&] { return Service().Sync().CompletedFetches() > fetches; }));
    EXPECT_EQ(Service().Answered(), std::vector<bool>{false});
    EXPECT_EQ(Service().UserGold(), 0);
    EXPECT_EQ(Service().Profile()["transactions"], Json::array());
    EXPECT_EQ(ServerUser()["gold"], 0);
}

TEST_F(RealServerSync, AnotherDevicesChangesReachThisOneOverTheEventChannelAndLeadToAFetch) {
    std::vector<TavrinEvent> heard;
    // Declared after heard, which its callback writes to, so the listener is destroyed first.
    TavrinEventListener listener(Service().Server(), [&heard](const TavrinEvent& event) {
        heard.push_back(event);
        return base::CompletedTask();
    });
    // The server is shared with the other tests, so its count of opened streams need not be zero
    // here. The test waits for one more than this.
    const std::size_t streams = EventStreamsOpened(*server);
    LogInAndFetch();
    // The channel has to be open before the other device changes anything, or the event could be
    // sent with nobody listening.
    ASSERT_TRUE(RunUntil([&] { return EventStreamsOpened(*server) == streams + 1; })) << "the channel opens";

    other = std::make_unique<OtherDevice>(application, otherHttp, server->BaseUrl(), deviceId);
    // The same device id leads to the same account, which is what makes the server's event reach
    // the first device.
    auto otherLogin = other->login.Login("DeviceId", false, false, application.ExitToken());
    ASSERT_TRUE(Await(otherLogin)) << other->login.ErrorMessage();
    // Uses up the other device's first fetch, so that its next pass serves to deliver the two
    // changes made below.
    Await(other->sync.RunPass());
    ASSERT_EQ(other->sync.CompletedFetches(), 1u);
    Await(other->profile.IncreaseLevel(GameStyle::Veteran));
    Await(other->profile.IncreaseWinCount(GameRival::WordBot));
    // Taken before the other device sends its log, so the fetch caused by the event is sure to be
    // counted as new.
    const auto fetches = Service().Sync().CompletedFetches();
    Await(other->sync.RunPass());
    ASSERT_EQ(other->profile.Transactions().Size(), 0u);

    ASSERT_TRUE(RunUntil([&] { return Service().Sync().CompletedFetches() > fetches; })) << "this device fetches";
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard[0].Channel, "Profile");
    EXPECT_EQ(heard[0].Name, "Invalidate");
    EXPECT_EQ(heard[0].UserId, Login().UserId());
    EXPECT_EQ(Service().UserLevel(GameStyle::Veteran), 1);
    EXPECT_EQ(Service().UserWinCount(GameRival::WordBot), 1);
    // With no delivery of its own, this device can have the new level and win count only from the
    // fetch.
    EXPECT_TRUE(Service().Answered().empty()) << "this device sent nothing";
}

}  // namespace
