// The HTTP layer on its own, in this process, with the small test method table: envelopes, the
// session cookie, bounds and refusals, keep-alive and connection limits, and garbage on the wire.

#include <random>

#include "server/HttpTestClient.h"

namespace {

// Sends handwritten requests to a server in this process and checks the status, headers and body
// of what comes back. A request that is wrong in its path, form, size or session gets an HTTP
// error status, while a method that refuses or fails answers 200 with an error envelope. Several
// tests send all their requests over one connection on purpose, since surviving a refusal is part
// of what they check; the tests of sizes, limits and garbage open new ones.
class HttpServerTest : public TempFolderTest {
protected:
    HttpServerTest() : TempFolderTest("http") {}
};

TEST_F(HttpServerTest, AnswersWithTheEnvelopeOnAKeptAliveConnection) {
    InProcessServer server(folder);
    EXPECT_EQ(server.BaseUrl, "http://127.0.0.1:" + std::to_string(server.Port()) + "/lettrix/");
    RawConnection connection(server.Port());
    // In the first body "b" comes before "a", so a server that sorted members by name would fail
    // the comparison of the text below.
    for (const char* body : {R"({"b":1,"a":[true,null,"x"]})", R"({})"}) {
        const HttpReply reply = connection.Request(PostRequest("echo", body));
        EXPECT_EQ(reply.Status, 200);
        EXPECT_EQ(reply.Header("content-type"), "application/json");
        // Member order is kept: the envelope's and the payload's.
        EXPECT_EQ(reply.Body, std::string(R"({"status":"ok","payload":)") + body + "}");
    }
}

TEST_F(HttpServerTest, TheSessionCookieIsSetAtLoginAndNeededAfter) {
    InProcessServer server(folder);
    RawConnection connection(server.Port());
    const HttpReply login = connection.Request(PostRequest("login", R"({"name":"ann"})"));
    ASSERT_EQ(login.Status, 200);
    const std::string cookie = login.Header("set-cookie");
    // The id is built from the name and a number, so Ann's first login gives "s-ann-1". Other
    // tests write this id out by hand.
    EXPECT_TRUE(cookie.starts_with("LettrixSession=s-ann-1;")) << cookie;
    for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/lettrix/"})
        EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute << " in " << cookie;
    EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP cookies are not Secure";
    EXPECT_EQ(login.Envelope()["payload"]["accountId"], 1);

    // The session cookie comes second in the header, so the server has to find its own name among
    // others. The cut at ';' drops the attributes, which a client does not send back.
    const std::string headers = "Cookie: other=1; " + cookie.substr(0, cookie.find(';')) +
                                "\r\nX-DeviceType: Android\r\nX-ClientVersion: 1.2.3\r\n";
    const HttpReply known = connection.Request(PostRequest("whoami", "{}", headers));
    EXPECT_EQ(known.Status, 200);
    EXPECT_EQ(known.Envelope()["payload"],
              server::Json::parse(R"({"accountId":1,"address":"127.0.0.1","deviceType":"Android","clientVersion":"1.2.3"})"));

    // No cookie, a session nobody has, and a value with characters that do not belong in a cookie:
    // all three get the same 401.
    for (const std::string& unknown : {std::string(), std::string("Cookie: LettrixSession=s-nobody\r\n"),
                                       std::string("Cookie: LettrixSession=\"; DROP\"\r\n")}) {
        const HttpReply refused = connection.Request(PostRequest("whoami", "{}", unknown));
        EXPECT_EQ(refused.Status, 401) << unknown;
        EXPECT_EQ(refused.Header("content-type"), "application/json");
        EXPECT_EQ(refused.Envelope()["status"], "error");
    }
}

// One bad request with the whole answer expected for it; "what" names the case when a check fails.
struct Refusal {
    const char* what;
    std::string request;
    int status;
    std::string message;
    std::string errorId;
};

TEST_F(HttpServerTest, BadCallsAreAnsweredWithClearErrorEnvelopes) {
    // The object around the brackets counts as a level too: 33 arrays make 34 levels, which is
    // refused, and the 31 arrays of "allowed" make 32, which is accepted.
    const std::string deep = std::string(33, '[') + std::string(33, ']');
    const std::string allowed = std::string(31, '[') + std::string(31, ']');
    // 16385 characters, one more than 16 KiB. The whole body is 16393 bytes, far below the 64 KiB
    // bound for bodies, so the length of the text is what gets it refused.
    const std::string longText = R"({"a":")" + std::string(16 * 1024 + 1, 'x') + R"("})";
    // The names of members are held to the same bound as texts, and get the same message.
    const std::string longName = R"({")" + std::string(16 * 1024 + 1, 'k') + R"(":1})";
    const std::vector<Refusal> cases{
        {"unknown method", PostRequest("nosuch", "{}"), 404, "Unknown method", "UnknownMethod"},
        {"path outside the service", "POST /etc/passwd HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 404, "Unknown method", "UnknownMethod"},
        {"path that climbs", PostRequest("../echo", "{}"), 404, "Unknown method", "UnknownMethod"},
        {"GET", "GET /lettrix/echo HTTP/1.1\r\n\r\n", 405, "Only POST is accepted", "MethodNotAllowed"},
        {"not JSON", PostRequest("echo", "{nope"), 400, "The request body is not JSON", "BadRequest"},
        {"empty body", PostRequest("echo", ""), 400, "The request body is not JSON", "BadRequest"},
        {"not UTF-8", PostRequest("echo", "{\"a\":\"\xff\"}"), 400, "The request body is not JSON", "BadRequest"},
        {"an array", PostRequest("echo", "[1,2]"), 400, "The request body is not a JSON object", "BadRequest"},
        {"a number", PostRequest("echo", "7"), 400, "The request body is not a JSON object", "BadRequest"},
        {"nested too deeply", PostRequest("echo", R"({"a":)" + deep + "}"), 400, "The request body is nested too deeply", "BadRequest"},
        {"a text too long", PostRequest("echo", longText), 400, "The request body holds a text that is too long", "BadRequest"},
        {"a name too long", PostRequest("echo", longName), 400, "The request body holds a text that is too long", "BadRequest"},
        {"another content type", PostRequest("echo", "{}", "", "text/plain"), 415, "The request body must be application/json", "BadRequest"},
        {"refused by the method", PostRequest("refuse", "{}"), 200, "Not today", "NotToday"},
        {"a fault of the method", PostRequest("crash", "{}"), 200, "Internal server error", "InternalError"},
        {"the session ended inside", PostRequest("expire", "{}", "Cookie: LettrixSession=s-ann-1\r\n"), 401, "No valid session", "Unauthorized"},
    };
    InProcessServer server(folder);
    // Creates the session "s-ann-1" that the "expire" case names in its cookie. Without it that
    // case would get its 401 for an unknown session, before the method ran.
    server.Login("ann");
    // One connection serves all the cases, so every refusal has to leave it usable for the next
    // request.
    RawConnection connection(server.Port());
    for (const Refusal& refusal : cases) {
        const HttpReply reply = connection.Request(refusal.request);
        EXPECT_EQ(reply.Status, refusal.status) << refusal.what;
        EXPECT_EQ(reply.Header("content-type"), "application/json") << refusal.what;
        // The whole envelope is compared, so a member too many fails as well as a wrong text.
        const server::Json expected = {{"status", "error"}, {"message", refusal.message}, {"errorId", refusal.errorId}};
        EXPECT_EQ(reply.Envelope(), expected) << refusal.what;
    }
    // Bounds are bounds, not bans: just inside them is fine (and the connection survived it all).
    const HttpReply inside = connection.Request(PostRequest("echo", R"({"a":)" + allowed + "}"));
    EXPECT_EQ(inside.Status, 200);
    EXPECT_EQ(inside.Envelope()["status"], "ok");
}

TEST_F(HttpServerTest, BodiesOverSixtyFourKibibytesAreRefusedWith413) {
    InProcessServer server(folder);
    // Builds an empty JSON object of an exact size by putting spaces between the braces, so
    // nothing but the size can get it refused. The size must be at least 2, or the braces
    // overwrite each other.
    const auto padded = [](std::size_t size) {
        std::string body(size, ' ');
        body.front() = '{';
        body.back() = '}';
        return body;
    };
    {
        RawConnection connection(server.Port());
        // 65536 bytes is the largest body accepted; one byte more, below, is refused.
        const HttpReply reply = connection.Request(PostRequest("echo", padded(64 * 1024)));
        EXPECT_EQ(reply.Status, 200);
    }
    {
        RawConnection connection(server.Port());
        const HttpReply reply = connection.Request(PostRequest("echo", padded(64 * 1024 + 1)));
        EXPECT_EQ(reply.Status, 413);
        EXPECT_EQ(reply.Envelope()["message"], "The request body is too large");
    }
    {
        // A chunked body has no length up front: it is cut off once it crosses the bound.
        RawConnection connection(server.Port());
        std::string request = "POST /lettrix/echo HTTP/1.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        // "1000" is the chunk size in hexadecimal, 4096 bytes. Sixteen chunks make exactly 65536,
        // so the seventeenth crosses the bound with 69632.
        for (int i = 0; i < 17; ++i) request += "1000\r\n" + std::string(4096, ' ') + "\r\n";
        request += "0\r\n\r\n";
        const HttpReply reply = connection.Request(request);
        // The body is nothing but spaces, which would be 400 as JSON. Getting 413 shows that the
        // size is judged first.
        EXPECT_EQ(reply.Status, 413);
    }
}

TEST_F(HttpServerTest, GarbageOnTheWireNeverStopsTheServer) {
    InProcessServer server(folder);
    // The fixed seed gives the same bytes in every run, so a failure can be repeated.
    std::mt19937 random(17);
    std::vector<std::string> garbage{
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",  // a TLS hello at a plain port
        "GARBAGE\r\n\r\n",
        "POST /lettrix/echo HTTP/9.9\r\n\r\n",
        "POST /lettrix/echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
        "POST /lettrix/echo HTTP/1.1\r\nContent-Length: 99999999999999999999999\r\n\r\n",
        "POST /lettrix/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "POST /lettrix/echo HTTP/1.1\r\nX-Big: " + std::string(9000, 'h') + "\r\n\r\n",
        "POST /lettrix/echo HTTP/1.1\r\nContent-Length: 10\r\n\r\n{}",  // then the client goes
        std::string("\0\0\0\0\r\n\r\n", 8),
    };
    for (int i = 0; i < 20; ++i) {
        // From 1 to 600 bytes, never none.
        std::string bytes(1 + random() % 600, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        garbage.push_back(bytes);
    }
    for (const std::string& bytes : garbage) {
        RawConnection connection(server.Port());
        connection.Send(bytes);
        // The result is not checked, since the server may rightly wait for more, as with a body of
        // 2 bytes where 10 were announced. The client then goes away at the end of the loop's
        // body.
        connection.EndsWithin(200ms);
    }
    RawConnection headers(server.Port());
    // This one garbage request has a fixed answer: a header of 9000 characters gets 431.
    EXPECT_EQ(headers.Request("POST /lettrix/echo HTTP/1.1\r\nX-Big: " + std::string(9000, 'h') + "\r\n\r\n").Status, 431);
    RawConnection connection(server.Port());
    EXPECT_EQ(connection.Request(PostRequest("echo", "{}")).Status, 200);
    // The two connections above are still open in this test, so a count of 2 or less means that
    // none of the garbage left one behind.
    EXPECT_TRUE(InProcessServer::Eventually([&] { return server.Server().ConnectionCount() <= 2; }));
}

TEST_F(HttpServerTest, ConnectionsAreCappedAndIdleOnesClosed) {
    server::http::HttpServerOptions options;
    options.MaxConnections = 2;
    // Has to outlast the steps up to the third connection: if the first were closed sooner, there
    // would be room and no 503.
    options.IdleTimeout = 300ms;
    InProcessServer server(folder, options);
    RawConnection first(server.Port());
    // A full exchange on the first and second connections makes sure that the server has taken
    // both before the third one arrives.
    ASSERT_EQ(first.Request(PostRequest("echo", "{}")).Status, 200);
    RawConnection second(server.Port());
    ASSERT_EQ(second.Request(PostRequest("echo", "{}")).Status, 200);
    RawConnection third(server.Port());
    // Nothing was sent on this connection: the server answers 503 as soon as it is over the limit.
    const HttpReply busy = third.ReadReply();
    EXPECT_EQ(busy.Status, 503);
    EXPECT_EQ(busy.Envelope()["errorId"], "Busy");
    // Kept-alive connections with nothing to say are closed after a while, and make room.
    EXPECT_TRUE(first.EndsWithin(10s));
    EXPECT_TRUE(second.EndsWithin(10s));
    // The client can see the close before the server has given up the place, so the count is
    // waited for before connecting again.
    ASSERT_TRUE(InProcessServer::Eventually([&] { return server.Server().ConnectionCount() == 0; }));
    RawConnection fourth(server.Port());
    EXPECT_EQ(fourth.Request(PostRequest("echo", "{}")).Status, 200);
}

TEST_F(HttpServerTest, PlainHttpIsRefusedOffLoopbackAndTlsNeedsBothFiles) {
    const auto keys = server::http::RsaKeyPair::OpenOrCreate(folder);
    // Gives the message of the StartError, or an empty text when the server could be built. The
    // refusals come from the constructor, so neither Listen nor Run is needed; any other exception
    // escapes and fails the test.
    const auto startError = [&](server::http::HttpServerOptions options) -> std::string {
        try {
            server::http::HttpServer refused(std::move(options), keys);
        } catch (const server::http::StartError& error) {
            return error.what();
        }
        return "";
    };
    server::http::HttpServerOptions anyAddress;
    anyAddress.ListenAddress = "0.0.0.0";
    EXPECT_EQ(startError(anyAddress),
              "Plain HTTP is for loopback addresses only; give --tls-cert and --tls-key to listen on 0.0.0.0");
    server::http::HttpServerOptions notAnAddress;
    notAnAddress.ListenAddress = "example.org";
    EXPECT_EQ(startError(notAnAddress), "Not an IP address to listen on: example.org");
    server::http::HttpServerOptions halfTls;
    halfTls.TlsCertificate = folder / "cert.pem";
    EXPECT_EQ(startError(halfTls), "HTTPS needs both a certificate and its key");
    // Both paths are given, so the check for a missing half passes, and the error comes from the
    // files, which were never made.
    server::http::HttpServerOptions missingFiles;
    missingFiles.TlsCertificate = folder / "cert.pem";
    missingFiles.TlsKey = folder / "key.pem";
    EXPECT_TRUE(startError(missingFiles).starts_with("Cannot use the TLS certificate")) << startError(missingFiles);
    server::http::HttpServerOptions loopbackSix;
    loopbackSix.ListenAddress = "::1";
    EXPECT_EQ(startError(loopbackSix), "");
}

}  // namespace
