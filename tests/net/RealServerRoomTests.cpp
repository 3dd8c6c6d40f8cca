// Shared objects against the real lettrix-server: two devices in one match room, each with its own
// remote object; a counter one of them writes reaches the other, also after the server has ended
// every stream (the objects reconnect by themselves).

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "net/TavrinRemoteObject.h"
#include "support/RealServerDevice.h"

namespace {

using namespace realserver;

class RealServerRooms : public DeviceTest {
protected:
    ~RealServerRooms() override {
        annRoom.reset();
        bobRoom.reset();
        bobServer.reset();
    }

    // Ann (this fixture's device) and Bob (a device of his own account) in one started room.
    void MeetInARoom(const ServerProcess& server) {
        StartDevice(server);
        ASSERT_TRUE(LogIn("DeviceId", true));
        annId = std::to_string(*Login().UserId());
        bobServer = std::make_unique<TavrinService>(bobHttp.Transport(serviceUri));
        // Bob logs in on his own HTTP client, so with a session of his own.
        Json identity = Json::object({{"provider", "deviceId"}, {"deviceUniqueId", UniqueName("bob")}});
        Json arguments = Json::object({{"createAccount", true}, {"identity", std::move(identity)}, {"deviceInfo", Json::object()}});
        auto login = bobServer->Call("login", std::move(arguments), TavrinCallOptions{}, application->ExitToken());
        const Json answer = Await(login);
        ASSERT_EQ(answer.value("result", ""), "success") << answer.dump();
        bobId = std::to_string(answer["userId"].get<std::int64_t>());
        ASSERT_NE(bobId, annId);

        const Json created = Call("createPublicGame");
        ASSERT_EQ(created.value("result", ""), "success") << created.dump();
        roomPath = "room/" + std::to_string(created["roomId"].get<std::int64_t>());
        Json join = Json::object({{"roomId", created["roomId"]}});
        auto joined = bobServer->Call("joinGame", std::move(join), TavrinCallOptions{}, application->ExitToken());
        ASSERT_EQ(Await(joined).value("result", ""), "success");

        auto annConnect = Server().RemoteObject(roomPath, application->ExitToken(), application->ExitToken());
        annRoom = Await(annConnect);
        auto bobConnect = bobServer->RemoteObject(roomPath, application->ExitToken(), application->ExitToken());
        bobRoom = Await(bobConnect);
        ASSERT_TRUE(annRoom && bobRoom);
        ASSERT_EQ(annRoom->Value()["started"], true);
        ASSERT_TRUE(bobRoom->Value()["players"].contains(annId));
    }
    // Runs frames until `room`'s working copy shows `value` at `who`'s counter `name`.
    bool Sees(TavrinRemoteObject& room, const std::string& who, const char* name, const Json& value) {
        return RunUntil([&] {
            const Json& players = room.Value()["players"];
            return players.contains(who) && players[who].value(name, Json()) == value;
        });
    }

    RealServerHttp bobHttp{*this};
    std::unique_ptr<TavrinService> bobServer;
    std::shared_ptr<TavrinRemoteObject> annRoom;
    std::shared_ptr<TavrinRemoteObject> bobRoom;
    std::string annId;
    std::string bobId;
    std::string roomPath;
};

TEST_F(RealServerRooms, ACounterOneDeviceWritesReachesTheOtherAlsoAfterEveryStreamEnded) {
    ServerProcess server;
    MeetInARoom(server);
    if (HasFatalFailure()) return;

    // One round trip, device to device: the write, its update, the rival's stream and its adoption.
    const auto started = std::chrono::steady_clock::now();
    int frames = 0;
    annRoom->Value()["players"][annId]["catches"] = 1;
    ASSERT_TRUE(RunUntil([&] {
        ++frames;
        return bobRoom->Value()["players"][annId].value("catches", 0) == 1;
    }));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("roundTripFrames", frames);
    RecordProperty("roundTripMicroseconds", static_cast<int>(ms * 1000));
    EXPECT_EQ(annRoom->Value()["players"][annId]["catches"], 1) << "the writer keeps its own value";

    // The other way, several counters at once.
    bobRoom->Value()["players"][bobId]["tryCount"] = 3;
    bobRoom->Value()["players"][bobId]["catches"] = 2;
    ASSERT_TRUE(Sees(*annRoom, bobId, "tryCount", 3));
    EXPECT_EQ(annRoom->Value()["players"][bobId]["catches"], 2);

    // Every stream ends; both objects open theirs again and go on.
    const int annVersion = annRoom->ServerObjectVersion();
    ASSERT_EQ(::kill(server.Pid(), SIGUSR1), 0);
    bobRoom->Value()["players"][bobId]["catches"] = 3;
    ASSERT_TRUE(Sees(*annRoom, bobId, "catches", 3)) << server.Log();
    annRoom->Value()["players"][annId]["isQuit"] = true;
    ASSERT_TRUE(Sees(*bobRoom, annId, "isQuit", true));
    EXPECT_GT(annRoom->ServerObjectVersion(), annVersion);
    EXPECT_FALSE(annRoom->IsDisposed());
    EXPECT_FALSE(bobRoom->IsDisposed());
}

}  // namespace
