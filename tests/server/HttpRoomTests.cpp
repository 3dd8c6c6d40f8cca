// A match room's shared object over HTTP: against the real lettrix-server, who may listen, the
// snapshot line, and an update answered with its version and seen on the other player's stream;
// in this process with the game's methods on a clock the test moves, the stream's own life.

#include <atomic>
#include <csignal>

#include "server/HttpTestClient.h"
#include "server/game/LettrixMethods.h"
#include "server/TestDatabase.h"
#include "support/ServerProcess.h"

namespace {

using server::Json;

// Checks a room's stream at two levels. HttpRoomTest starts the real program and talks to it over
// raw sockets, with a new connection for every plain call and one held open per listener.
// HttpRoomStreamTest runs the HTTP layer and the game's methods in this process through
// InProcessGameServer, whose clock stands still until a test advances it. In both, a listener
// first reads a snapshot line, "S" and the room's version, and then "D" lines with a new version
// for each change; the JSON follows the bar.
class HttpRoomTest : public ::testing::Test {
protected:
    struct Player {
        std::string Cookie;
        std::int64_t Id = 0;
    };

    // Creates an account for the device and returns what later calls need. The id falls back to 0
    // when the reply holds no userId.
    Player Login(const std::string& device) {
        RawConnection connection(server.Port());
        const Json body = Json::object({{"createAccount", true},
                                        {"identity", Json::object({{"provider", "deviceId"}, {"deviceUniqueId", device}})},
                                        {"deviceInfo", Json::object()}});
        const HttpReply reply = connection.Request(PostRequest("login", body.dump()));
        EXPECT_EQ(reply.Status, 200) << reply.Body;
        const std::string cookie = reply.Header("set-cookie");
        // Only the name and value go back to the server, so the attributes are cut off:
        // "LettrixSession=abc; Path=/" becomes "LettrixSession=abc".
        return {cookie.substr(0, cookie.find(';')), reply.Envelope()["payload"].value("userId", std::int64_t{0})};
    }
    // Uses a connection of its own, so a call never mixes with an open stream. A null player sends
    // no Cookie header, which is how the tests ask without a session.
    HttpReply Post(const std::string& target, const Json& body, const Player* player) {
        RawConnection connection(server.Port());
        return connection.Request(PostRequest(target, body.dump(), player ? "Cookie: " + player->Cookie + "\r\n" : ""));
    }
    // Sends the listen request on `connection` and reads the reply's head.
    static HttpReply OpenListen(RawConnection& connection, std::int64_t roomId, const Player* player) {
        connection.Send("GET /lettrix/room/" + std::to_string(roomId) + "?listen HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: */*\r\n" +
                        (player ? "Cookie: " + player->Cookie + "\r\n" : "") + "\r\n");
        // The snapshot line is left unread for the caller.
        return connection.ReadHead();
    }
    // For "D3|[...]" the bar is at index 2, so substr(1, 1) gives "3" and the version is 3. A line
    // with no digits after its letter makes stoll throw.
    static std::int64_t VersionOf(const std::string& line) { return std::stoll(line.substr(1, line.find('|') - 1)); }
    // Cuts at the first bar, so bars inside the JSON do no harm.
    static Json DataOf(const std::string& line) { return Json::parse(line.substr(line.find('|') + 1)); }

    // GoogleTest builds a new fixture for every test, so each starts with its own server process
    // and no rooms of another test.
    ServerProcess server;
};

TEST_F(HttpRoomTest, PlayersListenAndSeeEachOthersUpdates) {
    const Player ann = Login("http-room-ann");
    const Player bob = Login("http-room-bob");
    const HttpReply created = Post("createPublicGame", Json::object(), &ann);
    const std::int64_t roomId = created.Envelope()["payload"].value("roomId", std::int64_t{0});
    ASSERT_NE(roomId, 0) << created.Body;

    // No session, no such room, not a player of it: refused before any stream.
    const struct {
        const char* what;
        // The missing room is the number after Ann's, 41 giving 42. After 2147483647, the largest
        // 32-bit value, it is 1 instead, so the number stays in range.
        std::int64_t roomId;
        const Player* player;
        int status;
    } refusals[] = {
        {"no session", roomId, nullptr, 401},
        {"no such room", roomId + 1 > 0x7FFF'FFFF ? 1 : roomId + 1, &ann, 404},
        {"not a player", roomId, &bob, 403},
    };
    for (const auto& refusal : refusals) {
        RawConnection connection(server.Port());
        connection.Send("GET /lettrix/room/" + std::to_string(refusal.roomId) + "?listen HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                        (refusal.player ? "Cookie: " + refusal.player->Cookie + "\r\n" : "") + "\r\n");
        // A refusal is a whole reply with a body that ends, so ReadReply fits here where a stream
        // needs ReadHead.
        const HttpReply reply = connection.ReadReply();
        EXPECT_EQ(reply.Status, refusal.status) << refusal.what;
        EXPECT_EQ(reply.Header("content-type"), "application/json") << refusal.what;
        EXPECT_EQ(reply.Envelope()["status"], "error") << refusal.what;
    }

    RawConnection annStream(server.Port());
    const HttpReply head = OpenListen(annStream, roomId, &ann);
    ASSERT_EQ(head.Status, 200);
    EXPECT_EQ(head.Header("content-type"), "text/plain");
    EXPECT_EQ(head.Header("transfer-encoding"), "chunked");
    const std::optional<std::string> snapshot = annStream.ReadLine();
    ASSERT_TRUE(snapshot.has_value());
    EXPECT_TRUE(snapshot->starts_with("S1|")) << *snapshot;
    // The room's data keys its players by the id written as text, hence to_string.
    EXPECT_EQ(DataOf(*snapshot)["players"][std::to_string(ann.Id)]["catches"], 0);

    // Bob's matchmaking puts him into the waiting room: the match starts on Ann's stream.
    EXPECT_EQ(Post("createPublicGame", Json::object(), &bob).Envelope()["payload"]["roomId"], roomId);
    const std::optional<std::string> start = annStream.ReadLine();
    ASSERT_TRUE(start.has_value());
    // Ann's snapshot was version 1; Bob's joining is the first change and makes it 2.
    EXPECT_EQ(VersionOf(*start), 2) << *start;
    // Bob starts listening after the join, so his snapshot already stands at version 2 and the
    // next line he reads is the update below.
    RawConnection bobStream(server.Port());
    ASSERT_EQ(OpenListen(bobStream, roomId, &bob).Status, 200);
    const std::optional<std::string> bobSnapshot = bobStream.ReadLine();
    ASSERT_TRUE(bobSnapshot.has_value());
    EXPECT_TRUE(bobSnapshot->starts_with("S2|")) << *bobSnapshot;
    EXPECT_EQ(DataOf(*bobSnapshot)["started"], true);

    const std::string path = "/players/" + std::to_string(ann.Id) + "/catches";
    const Json diffs = Json::array({Json::object({{"c", "m"}, {"p", path}, {"n", 1}, {"o", 0}})});
    const HttpReply updated = Post("room/" + std::to_string(roomId) + "?update", Json::object({{"diffs", diffs}}), &ann);
    EXPECT_EQ(updated.Status, 200);
    // The payload is the room's version after the update: 2 became 3.
    EXPECT_EQ(updated.Envelope(), Json::object({{"status", "ok"}, {"payload", 3}}));
    const std::optional<std::string> change = bobStream.ReadLine();
    ASSERT_TRUE(change.has_value());
    // Compared as text: the line carries the same version as the reply, and the diffs just as they
    // were sent, members in the same order.
    EXPECT_EQ(*change, "D3|" + diffs.dump());

    // A refused update, an update of no room, without a session, and operations that are not there.
    const Json bobsCatches = Json::array(
        {Json::object({{"c", "m"}, {"p", "/players/" + std::to_string(bob.Id) + "/catches"}, {"n", 5}, {"o", 0}})});
    // Ann tries to change Bob's catches. The room is found and she is a player of it, so the
    // refusal comes as an error envelope with status 200, unlike the HTTP statuses checked after
    // it.
    const HttpReply refused = Post("room/" + std::to_string(roomId) + "?update", Json::object({{"diffs", bobsCatches}}), &ann);
    EXPECT_EQ(refused.Status, 200);
    EXPECT_EQ(refused.Envelope()["status"], "error");
    EXPECT_EQ(refused.Envelope()["errorId"], "Forbidden");
    EXPECT_EQ(Post("room/1?update", Json::object({{"diffs", Json::array()}}), &ann).Status, 404);
    EXPECT_EQ(Post("room/" + std::to_string(roomId) + "?update", Json::object({{"diffs", diffs}}), nullptr).Status, 401);
    // The path is right but listening is done with GET, so a POST gets 405; an operation the
    // server does not know gets 404.
    EXPECT_EQ(Post("room/" + std::to_string(roomId) + "?listen", Json::object(), &ann).Status, 405);
    EXPECT_EQ(Post("room/" + std::to_string(roomId) + "?other", Json::object(), &ann).Status, 404);

    // Leaving is seen by the other player too.
    EXPECT_EQ(Post("leaveGame", Json::object({{"roomId", roomId}}), &ann).Envelope()["payload"]["result"], "success");
    const std::optional<std::string> quit = bobStream.ReadLine();
    ASSERT_TRUE(quit.has_value());
    // Version 4 comes straight after 3, so the refused calls above neither raised the version nor
    // put a line on Bob's stream.
    EXPECT_EQ(VersionOf(*quit), 4);
    EXPECT_EQ(DataOf(*quit).at(0)["p"], "/players/" + std::to_string(ann.Id) + "/isQuit");
}

// SIGUSR1 ends every open stream, events and rooms alike, and the server goes on: a client that
// opens its room again gets the room as it stands.
TEST_F(HttpRoomTest, TheStreamSignalEndsEveryStreamAndTheServerGoesOn) {
    // One player is enough: a room that still waits for its second can be listened to.
    const Player ann = Login("http-room-signal-ann");
    const std::int64_t roomId = Post("createPublicGame", Json::object(), &ann).Envelope()["payload"].value("roomId", std::int64_t{0});
    ASSERT_NE(roomId, 0);
    RawConnection events(server.Port());
    events.Send("POST /lettrix/event HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                "Cookie: " + ann.Cookie + "\r\n\r\n{}");
    // Both heads are read before the signal is sent, so both streams are known to be open when it
    // arrives.
    ASSERT_EQ(events.ReadHead().Status, 200);
    RawConnection room(server.Port());
    ASSERT_EQ(OpenListen(room, roomId, &ann).Status, 200);
    ASSERT_TRUE(room.ReadLine().has_value()) << "the snapshot";

    ASSERT_EQ(::kill(server.Pid(), SIGUSR1), 0);
    // Heartbeats may come first; each stream then ends.
    for (RawConnection* stream : {&events, &room}) {
        std::optional<std::string> line;
        // Skips blank lines and stops at the first line with text or at no line at all. Only the
        // latter passes the check below.
        do line = stream->ReadLine();
        while (line && line->empty());
        // The message is built only when the check fails, and then there is a line for *line to
        // read.
        EXPECT_FALSE(line.has_value()) << "a stream went on after the signal: " << *line;
    }
    EXPECT_TRUE(server.IsRunning());
    RawConnection again(server.Port());
    ASSERT_EQ(OpenListen(again, roomId, &ann).Status, 200);
    const std::optional<std::string> snapshot = again.ReadLine();
    ASSERT_TRUE(snapshot.has_value());
    // Still version 1: ending the streams did not count as a change to the room.
    EXPECT_TRUE(snapshot->starts_with("S1|")) << *snapshot;
}

// The HTTP layer and the game's methods on a thread of their own, with a clock the test moves.
class InProcessGameServer {
public:
    // The order matters. The methods are given the address of the server's event hub, so the
    // server exists first, and Listen comes before the thread starts, so clients can connect as
    // soon as the constructor returns.
    InProcessGameServer(const std::filesystem::path& folder, server::http::HttpServerOptions options)
        : _keys(server::http::RsaKeyPair::OpenOrCreate(WithSharedKeyPair(folder))), _server(std::move(options), _keys) {
        spdlog::set_level(spdlog::level::warn);
        server::ServerConfig config;
        config.DataFolder = folder;
        config.FastPasswordHashing = true;
        server::GameDependencies dependencies;
        // Reads _nowMs anew at every call, so an Advance is seen at the next look at the clock. It
        // captures this, so the methods must not outlive the object.
        dependencies.Now = [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(_nowMs.load())); };
        _methods = std::make_unique<server::LettrixMethods>(gametest::OpenTestStorage(folder / "lettrix.db"),
                                                            config, &_server.Events(), std::move(dependencies));
        _server.Listen();
        _thread = std::thread([this] { _server.Run(*_methods); });
    }
    // Run uses _server and _methods, so the thread must have ended before the members go.
    // Destroying a std::thread that was not joined would also end the whole test program.
    ~InProcessGameServer() {
        _server.Stop();
        _thread.join();
    }

    unsigned short Port() const { return _server.Port(); }
    std::size_t Connections() const { return _server.ConnectionCount(); }
    // Only moves the clock. What follows from the new time happens later on the server's thread,
    // so a test has to wait for the effect.
    void Advance(std::chrono::milliseconds time) { _nowMs += time.count(); }
    // Logs a new device in; the session cookie's "LettrixSession=..." pair.
    std::string Login(const std::string& device) {
        RawConnection connection(Port());
        const Json body = Json::object({{"createAccount", true},
                                        {"identity", Json::object({{"provider", "deviceId"}, {"deviceUniqueId", device}})}});
        const std::string cookie = connection.Request(PostRequest("login", body.dump())).Header("set-cookie");
        return cookie.substr(0, cookie.find(';'));
    }
    Json Call(const std::string& method, const std::string& cookie) {
        RawConnection connection(Port());
        return connection.Request(PostRequest(method, "{}", "Cookie: " + cookie + "\r\n")).Envelope()["payload"];
    }

private:
    // Milliseconds since the epoch of system_clock, from a fixed start so that runs do not depend
    // on the real time. Atomic because the test's thread moves it while the server's thread reads
    // it.
    std::atomic<std::int64_t> _nowMs{1'773'489'600'000};
    // Members are built in this order and destroyed in reverse: the server is built from the keys,
    // and the methods, which hold a pointer into the server, go before it.
    server::http::RsaKeyPair _keys;
    server::http::HttpServer _server;
    std::unique_ptr<server::LettrixMethods> _methods;
    std::thread _thread;
};

class HttpRoomStreamTest : public TempFolderTest {
protected:
    HttpRoomStreamTest() : TempFolderTest("http-rooms") {
        // Short intervals keep the tests quick: a quiet stream soon gets its blank line, and timed
        // work soon notices a moved clock.
        options.HeartbeatInterval = 100ms;
        options.TickInterval = 20ms;
    }
    // Leaves the connection just after the snapshot, so the caller's next ReadLine gives a
    // heartbeat or a change.
    static void OpenListen(RawConnection& connection, std::int64_t roomId, const std::string& cookie) {
        connection.Send("GET /lettrix/room/" + std::to_string(roomId) + "?listen HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                        cookie + "\r\n\r\n");
        const HttpReply head = connection.ReadHead();
        ASSERT_EQ(head.Status, 200);
        const std::optional<std::string> snapshot = connection.ReadLine();
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_TRUE(snapshot->starts_with("S")) << *snapshot;
    }

    server::http::HttpServerOptions options;
};

TEST_F(HttpRoomStreamTest, AQuietStreamGetsHeartbeatsAndEndsWithItsRoom) {
    InProcessGameServer server(folder, options);
    const std::string ann = server.Login("ann");
    const std::int64_t roomId = server.Call("createPublicGame", ann)["roomId"].get<std::int64_t>();
    RawConnection stream(server.Port());
    OpenListen(stream, roomId, ann);
    // The test's clock has not moved, so heartbeats go by real time and not by the game's clock.
    EXPECT_EQ(stream.ReadLine(), "");
    // The server's timed work ends the room that never started, and its stream.
    server.Advance(std::chrono::seconds(75));
    EXPECT_TRUE(stream.EndsWithin(5s));
    // Bob would have found Ann's waiting room had it lasted, so "failed" shows that the room
    // itself went and not just its stream.
    EXPECT_EQ(server.Call("searchPublicGame", server.Login("bob"))["result"], "failed");
}

TEST_F(HttpRoomStreamTest, AStreamWhoseClientWentIsForgotten) {
    InProcessGameServer server(folder, options);
    const std::string ann = server.Login("ann");
    const std::int64_t roomId = server.Call("createPublicGame", ann)["roomId"].get<std::int64_t>();
    {
        RawConnection gone(server.Port());
        OpenListen(gone, roomId, ann);
        // The login and the call used connections of their own. A count of 1 means those have
        // closed and the stream alone is left.
        ASSERT_TRUE(InProcessServer::Eventually([&] { return server.Connections() == 1; }));
    }
    ASSERT_TRUE(InProcessServer::Eventually([&] { return server.Connections() == 0; }));
    // The room's next change reaches only streams that are still there.
    RawConnection stream(server.Port());
    // The room outlives its listener: Ann opens the same one again after her first stream has
    // gone.
    OpenListen(stream, roomId, ann);
    EXPECT_EQ(server.Call("createPublicGame", server.Login("bob"))["roomId"], roomId);
    const std::optional<std::string> start = stream.ReadLine();
    ASSERT_TRUE(start.has_value());
    // Bob's joining moves the room from version 1 to 2, and the change arrives on the new stream
    // although an older listener was lost.
    EXPECT_TRUE(start->starts_with("D2|")) << *start;
}

TEST_F(HttpRoomStreamTest, StoppingTheServerEndsListenStreams) {
    auto server = std::make_unique<InProcessGameServer>(folder, options);
    const std::string ann = server->Login("ann");
    const std::int64_t roomId = server->Call("createPublicGame", ann)["roomId"].get<std::int64_t>();
    RawConnection stream(server->Port());
    OpenListen(stream, roomId, ann);
    // The destructor joins the server's thread, so this line returns only if an open listen stream
    // does not keep Run from ending.
    server.reset();
    EXPECT_TRUE(stream.EndsWithin(5s));
}

}  // namespace
