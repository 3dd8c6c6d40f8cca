// The service client's event channel against the real lettrix-server: it opens once the player is
// logged in and someone listens, carries the events another device of the same account causes, in
// order, and comes back by itself after the server has been killed and started again.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/RealServerDevice.h"

namespace {

using namespace realserver;

// A transaction the server applies every time: one more solo win.
Json WinRecord(int newWinCount) {
    static int serial = 0;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return Json::object({{"signature", "win" + std::to_string(::getpid()) + "x" + std::to_string(++serial)},
                         {"type", "IncreaseWinCount"},
                         {"dateUtc", now.count()},
                         {"arguments", Json::object({{"rival", "Solo"}, {"newWinCount", newWinCount}})}});
}

class RealServerEvents : public DeviceTest {
protected:
    ~RealServerEvents() override {
        listener.reset();
        other.reset();
        otherServer.reset();
    }

    // The device with a listener and its event channel running, as the game starts them.
    void StartListeningDevice(const ServerProcess& server) {
        StartDevice(server);
        listener = std::make_unique<TavrinEventListener>(Server(), [this](const TavrinEvent& event) {
            events.push_back(event);
            return base::CompletedTask();
        });
        Server().RunEventChannel(application->ExitToken()).Detach();
    }
    // A second device of the same account, with an HTTP client (and so a session) of its own.
    void StartOtherDevice() {
        otherServer = std::make_unique<TavrinService>(otherHttp.Transport(serviceUri));
        TavrinDeviceFacts facts;
        facts.UniqueIdentifier = deviceId;
        other = std::make_unique<TavrinLoginManager>(*application, *otherServer, facts);
        auto login = other->Login("DeviceId", false, false, application->ExitToken());
        ASSERT_TRUE(Await(login)) << other->ErrorMessage();
        ASSERT_EQ(other->UserId(), Login().UserId());
    }
    // The other device wins once more; the server tells the account's other sessions.
    void OtherDeviceWins() {
        Json arguments = Json::object({{"transactions", Json::array({WinRecord(++wins)})}});
        auto call = otherServer->Call("transaction", std::move(arguments), TavrinCallOptions{}, application->ExitToken());
        ASSERT_EQ(Await(call), Json::array({true}));
    }
    bool Heard(std::size_t count) {
        return RunUntil([&] { return events.size() >= count; });
    }

    std::unique_ptr<TavrinEventListener> listener;
    std::vector<TavrinEvent> events;
    RealServerHttp otherHttp{*this};
    std::unique_ptr<TavrinService> otherServer;
    std::unique_ptr<TavrinLoginManager> other;
    int wins = 0;
};

TEST_F(RealServerEvents, TheChannelOpensOnceLoggedInAndDeliversAnotherDevicesEventsInOrder) {
    ServerProcess server;
    StartListeningDevice(server);
    RunFrames(30);
    EXPECT_EQ(EventStreamsOpened(server), 0u) << "logged out, the channel stays closed";

    ASSERT_TRUE(LogIn("DeviceId", true));
    ASSERT_TRUE(RunUntil([&] { return EventStreamsOpened(server) == 1; })) << server.Log();
    StartOtherDevice();
    for (int i = 0; i < 5; ++i) OtherDeviceWins();
    ASSERT_TRUE(Heard(5)) << events.size() << " events";
    RunFrames(10);
    ASSERT_EQ(events.size(), 5u) << "one event per applied call";
    for (std::size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].Channel, "Profile");
        EXPECT_EQ(events[i].Name, "Invalidate");
        EXPECT_EQ(events[i].UserId, Login().UserId());
        EXPECT_TRUE(events[i].Payload.is_null());
        if (i > 0) {
            EXPECT_LE(events[i - 1].DateUtc, events[i].DateUtc) << "in the order the server sent them";
        }
    }
    EXPECT_EQ(EventStreamsOpened(server), 1u) << "one stream carried them all";

    // Nobody listens any more: the channel closes after the next line and stays closed.
    listener.reset();
    OtherDeviceWins();
    ASSERT_TRUE(RunUntil([&] { return EventStreamsClosed(server) == 1; })) << server.Log();
    OtherDeviceWins();
    RunFrames(30);
    EXPECT_EQ(EventStreamsOpened(server), 1u);
}

TEST_F(RealServerEvents, AfterTheServerIsKilledAndRestartedTheChannelReopensByItself) {
    ServerProcess server;
    StartListeningDevice(server);
    ASSERT_TRUE(LogIn("DeviceId", true));
    Tokens().StoreToken(Login().AccessToken().value());
    Login().KeepLoggedIn("AccessToken");
    StartOtherDevice();
    ASSERT_TRUE(RunUntil([&] { return EventStreamsOpened(server) == 1; }));
    OtherDeviceWins();
    ASSERT_TRUE(Heard(1));

    const unsigned short port = server.Port();
    server.Kill();
    RunFrames(60);  // the channel fails and retries against nothing
    server.Restart();
    ASSERT_EQ(server.Port(), port) << "the device knows only the first address";

    ASSERT_TRUE(RunUntil([&] { return Login().IsLoggedIn() && EventStreamsOpened(server) == 2; })) << server.Log();
    OtherDeviceWins();
    ASSERT_TRUE(Heard(2)) << "events flow again without anything done by the device";
    EXPECT_EQ(events.back().Name, "Invalidate");
}

}  // namespace
