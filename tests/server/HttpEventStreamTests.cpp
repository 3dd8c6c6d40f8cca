// The event stream: opened with a session, fed by the hub in order, one stream per session, and
// freed as soon as its client goes or falls too far behind.

#include "server/HttpTestClient.h"

namespace {

// Drives a server in this process over raw sockets and checks the event stream as a client sees
// it. A test logs in, opens a stream with the session cookie, publishes through the hub on the
// server's thread and reads the lines back from the socket. Opening and closing are noticed by the
// server in its own time, so the tests poll the stream count with Eventually before they rely on
// it. The first name to log in is account 1, which is the number the tests publish to.
class HttpEventStreamTest : public TempFolderTest {
protected:
    HttpEventStreamTest() : TempFolderTest("http-events") {}

    // Opens the stream of `cookie` on `connection` and checks its head.
    static void OpenStream(RawConnection& connection, const std::string& cookie) {
        // Just the head is read here: the body goes on for as long as the stream lives, and its
        // lines are left for ReadLine.
        connection.Send(PostRequest("event", "{}", "Cookie: " + cookie + "\r\n"));
        const HttpReply head = connection.ReadHead();
        // A failed ASSERT leaves this helper alone, not the calling test, and compiles only
        // because the helper returns void.
        ASSERT_EQ(head.Status, 200);
        EXPECT_EQ(head.Header("content-type"), "text/plain");
        EXPECT_EQ(head.Header("transfer-encoding"), "chunked");
    }
    // Tests compare a received line with this value's dump(), so the order of the members here is
    // part of what they check.
    static server::Json Event(int number) {
        return {{"channel", "Chat"}, {"name", "NewMessage"}, {"dateUtc", "2026-01-01T00:00:00Z"}, {"payload", {{"n", number}}}};
    }
    static void Publish(InProcessServer& server, std::int64_t account, const server::Json& event, std::string except = {}) {
        // OnServerThread hands back the lambda's result, as Online shows, so it has run by then
        // and capturing by reference holds. The 0 is a dummy result.
        server.OnServerThread([&] {
            server.Server().Events().Publish(account, event, except);
            return 0;
        });
    }
    static bool Online(InProcessServer& server, std::int64_t account) {
        return server.OnServerThread([&] { return server.Server().Events().IsOnline(account); });
    }
    std::size_t OpenStreams(InProcessServer& server) { return server.Server().Events().OpenStreamCount(); }
};

TEST_F(HttpEventStreamTest, EventsArriveInOrderAsCompactLines) {
    InProcessServer server(folder);
    const std::string cookie = server.Login("ann");
    RawConnection stream(server.Port());
    OpenStream(stream, cookie);
    ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 1; }));
    EXPECT_TRUE(Online(server, 1));
    EXPECT_FALSE(Online(server, 2));

    // All five are published before the first is read, so the stream has to keep their order while
    // they wait.
    for (int n = 1; n <= 5; ++n) Publish(server, 1, Event(n));
    Publish(server, 2, Event(99));  // another account's
    for (int n = 1; n <= 5; ++n) {
        const auto line = stream.ReadLine();
        ASSERT_TRUE(line.has_value()) << n;
        EXPECT_EQ(*line, Event(n).dump());
    }
    // Events from a method call reach the stream too, on the same thread as everything else.
    RawConnection call(server.Port());
    const std::string arguments = R"({"accountId":1,"event":)" + Event(6).dump() + "}";
    EXPECT_EQ(call.Request(PostRequest("publish", arguments, "Cookie: " + cookie + "\r\n")).Status, 200);
    // Account 2's event was published between 5 and 6. Had it leaked into this stream, it would be
    // read here instead of 6.
    EXPECT_EQ(stream.ReadLine(), Event(6).dump());
}

TEST_F(HttpEventStreamTest, AStreamNeedsASession) {
    InProcessServer server(folder);
    for (const std::string& headers : {std::string(), std::string("Cookie: LettrixSession=s-nobody\r\n")}) {
        RawConnection connection(server.Port());
        const HttpReply reply = connection.Request(PostRequest("event", "{}", headers));
        EXPECT_EQ(reply.Status, 401);
        EXPECT_EQ(reply.Header("content-type"), "application/json");
        EXPECT_EQ(reply.Envelope()["status"], "error");
    }
    EXPECT_EQ(OpenStreams(server), 0u);
}

TEST_F(HttpEventStreamTest, AStreamWhoseClientWentIsFreedAtOnce) {
    InProcessServer server(folder);
    const std::string cookie = server.Login("ann");
    {
        // The block's end destroys the connection, which is how the client goes away.
        RawConnection stream(server.Port());
        OpenStream(stream, cookie);
        ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 1; }));
    }
    // Nothing was written to it since: only the pending read can notice.
    EXPECT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 0; }));
    EXPECT_TRUE(InProcessServer::Eventually([&] { return server.Server().ConnectionCount() == 0; }));
    EXPECT_FALSE(Online(server, 1));
}

TEST_F(HttpEventStreamTest, ANewStreamOfTheSameSessionReplacesTheOlder) {
    InProcessServer server(folder);
    const std::string cookie = server.Login("ann");
    RawConnection older(server.Port());
    OpenStream(older, cookie);
    ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 1; }));
    RawConnection newer(server.Port());
    OpenStream(newer, cookie);
    // Waiting for the older stream's end first means that the event below can reach the newer one
    // alone.
    EXPECT_TRUE(older.EndsWithin(10s));
    Publish(server, 1, Event(1));
    EXPECT_EQ(newer.ReadLine(), Event(1).dump());
    EXPECT_EQ(OpenStreams(server), 1u);
}

TEST_F(HttpEventStreamTest, PublishingSkipsTheExcludedSessionOnly) {
    InProcessServer server(folder);
    const std::string phone = server.Login("ann");
    // A second login under the same name gives a second session of the same account, so both
    // streams belong to account 1.
    const std::string tablet = server.Login("ann");
    RawConnection first(server.Port());
    OpenStream(first, phone);
    RawConnection second(server.Port());
    OpenStream(second, tablet);
    ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 2; }));
    // Publish takes the bare session id: "LettrixSession=s-ann-1" becomes "s-ann-1".
    const std::string phoneSession = phone.substr(phone.find('=') + 1);
    Publish(server, 1, Event(1), phoneSession);
    Publish(server, 1, Event(2));
    EXPECT_EQ(second.ReadLine(), Event(1).dump());
    EXPECT_EQ(second.ReadLine(), Event(2).dump());
    // The first line on the phone's stream is event 2, which shows that event 1 was skipped and
    // not merely late.
    EXPECT_EQ(first.ReadLine(), Event(2).dump());
}

TEST_F(HttpEventStreamTest, AQuietStreamGetsBlankHeartbeatLines) {
    server::http::HttpServerOptions options;
    options.HeartbeatInterval = 100ms;
    InProcessServer server(folder, options);
    RawConnection stream(server.Port());
    OpenStream(stream, server.Login("ann"));
    // A heartbeat is a line with no text, which differs from the empty optional that ReadLine
    // gives when there is no line.
    EXPECT_EQ(stream.ReadLine(), "");
    EXPECT_EQ(stream.ReadLine(), "");
}

TEST_F(HttpEventStreamTest, AStreamThatFallsBehindIsDropped) {
    struct Case {
        const char* what;
        std::size_t maxQueued;
        std::chrono::milliseconds writeTimeout;
    };
    // Each case sets one limit low and the other far out of reach, so that the drop can be put
    // down to the low one: 64 KiB with 30 s, then 64 MiB with 300 ms.
    for (const Case& limit : {Case{"too much queued", 64 * 1024, 30s}, Case{"a write that does not end", 64 << 20, 300ms}}) {
        server::http::HttpServerOptions options;
        options.MaxQueuedEventBytes = limit.maxQueued;
        options.WriteTimeout = limit.writeTimeout;
        InProcessServer server(folder, options);
        RawConnection reader(server.Port());
        OpenStream(reader, server.Login("ann"));
        RawConnection stalled(server.Port(), 4096);  // never reads
        OpenStream(stalled, server.Login("ann"));
        ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(server) == 2; })) << limit.what;
        server::Json big = Event(0);
        // With this text a line is about 8100 bytes, so some eight waiting lines reach 64 KiB.
        big["payload"]["text"] = std::string(8000, 'x');
        int published = 0;
        // The cap ends the loop if the stalled stream is never dropped; the count below then
        // fails.
        while (OpenStreams(server) == 2 && published < 20'000) {
            Publish(server, 1, big);
            ++published;
            // The reading stream keeps up, and paces the loop.
            ASSERT_TRUE(reader.ReadLine().has_value()) << limit.what;
        }
        EXPECT_EQ(OpenStreams(server), 1u) << limit.what << ": after " << published << " events";
        EXPECT_TRUE(Online(server, 1)) << limit.what;
    }
}

TEST_F(HttpEventStreamTest, StoppingTheServerEndsTheStreams) {
    // Held by pointer so that the server can be destroyed while the client's socket is still open.
    auto server = std::make_unique<InProcessServer>(folder);
    RawConnection stream(server->Port());
    OpenStream(stream, server->Login("ann"));
    ASSERT_TRUE(InProcessServer::Eventually([&] { return OpenStreams(*server) == 1; }));
    server.reset();
    EXPECT_FALSE(stream.ReadLine(1s).has_value());
}

}  // namespace
