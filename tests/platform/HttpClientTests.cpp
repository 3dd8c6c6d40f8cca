// The HTTP client against a loopback responder the test starts: replies on later frames, headers
// and bodies as sent, shared cookies, kept-alive connections, cancellation and broken exchanges.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "platform/HttpClient.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Response = LoopbackHttpServer::Response;

// Echoes the request body with status 200; "/cookie" sets one; "/hold" never answers.
Response Echo(const LoopbackHttpServer::Request& request) {
    Response response;
    if (request.Path == "/hold") response.Hold = true;
    if (request.Path == "/cookie") response.ExtraHeaders.push_back("Set-Cookie: session=abc123; Path=/");
    if (request.Path == "/missing") response.Status = 404;
    if (request.Path == "/plain") response.ContentType = "text/plain; charset=utf-8";
    // Clearing the type tests that a reply without one reaches the caller as an empty string, with
    // no default filled in.
    if (request.Path == "/untyped") response.ContentType.clear();
    // An empty request body comes back as "{}", so calls such as Post("/cookie") still get a reply
    // with content.
    response.Body = request.Body.empty() ? "{}" : request.Body;
    return response;
}

// The server is declared before the client, so the client is destroyed first and its transfers end
// while the responder still exists.
class Http : public ::testing::Test, protected HeadlessLoop {
protected:
    // Frames, each pumping the client and waiting briefly for the network, until `task` ends;
    // false when it did not end within `frames` frames.
    template <class T>
    bool RunUntil(base::Task<T>& task, int frames = 2000) {
        // The task is checked before each round, so one that has already ended costs no frame.
        // When each wait lasts its full 5 ms, 2000 frames come to about ten seconds.
        for (int i = 0; i < frames && !task.IsCompleted(); ++i) {
            // The order matters: wait for network activity, let the client take it in, then run a
            // frame so the loop can act on it.
            client->Wait(5ms);
            client->Pump();
            RunFrames(1);
        }
        return task.IsCompleted();
    }
    base::Task<platform::HttpResponse> Post(const std::string& path, std::string body = {},
                                            std::vector<std::pair<std::string, std::string>> headers = {},
                                            base::CancellationToken token = {}) {
        return client->Post({server.Url(path), std::move(headers), std::move(body)}, std::move(token));
    }

    LoopbackHttpServer server{Echo};
    // Held by pointer so that a test can destroy the client in mid-transfer while the server and
    // the loop live on.
    std::unique_ptr<platform::HttpClient> client = std::make_unique<platform::HttpClient>();
};

TEST_F(Http, APostEndsWithTheReplyOnALaterFrame) {
    auto post = Post("/lettrix/profile", R"({"a":1})", {{"Content-Type", "application/json"}, {"X-DeviceType", "Linux"}});
    EXPECT_FALSE(post.IsCompleted()) << "nothing arrives before the first pump";
    EXPECT_EQ(client->ActiveCount(), 1u);
    ASSERT_TRUE(RunUntil(post));
    const platform::HttpResponse response = post.Result();
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.ContentType, "application/json");
    EXPECT_EQ(response.Body, R"({"a":1})");
    EXPECT_EQ(client->ActiveCount(), 0u);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Method, "POST");
    EXPECT_EQ(requests[0].Path, "/lettrix/profile");
    EXPECT_EQ(requests[0].Headers.at("content-type"), "application/json");
    // The responder records header names in lower case, so "X-DeviceType" is looked up as
    // "x-devicetype"; the value keeps its case.
    EXPECT_EQ(requests[0].Headers.at("x-devicetype"), "Linux");
    // The body {"a":1} is seven bytes long.
    EXPECT_EQ(requests[0].Headers.at("content-length"), "7");
    EXPECT_FALSE(requests[0].Headers.count("accept-encoding")) << "no compression is asked for";
}

TEST_F(Http, ALargeBodyGoesWithoutAContinueHandshake) {
    // With a body this large, some HTTP libraries first send "Expect: 100-continue" and pause for
    // an interim reply. The test requires that no such header goes out and that the whole body
    // arrives.
    const std::string body(200'000, 'x');
    auto post = Post("/big", body);
    ASSERT_TRUE(RunUntil(post));
    EXPECT_EQ(post.Result().Body.size(), body.size());
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].Headers.count("expect"));
    EXPECT_EQ(requests[0].Body, body);
}

TEST_F(Http, StatusesAndContentTypesArriveAsSent) {
    struct Case {
        const char* Path;
        int Status;
        std::string ContentType;
    };
    for (const Case& c : {Case{"/missing", 404, "application/json"}, Case{"/plain", 200, "text/plain; charset=utf-8"},
                          Case{"/untyped", 200, ""}}) {
        SCOPED_TRACE(c.Path);
        auto post = Post(c.Path, "{}");
        ASSERT_TRUE(RunUntil(post));
        // A 404 is a completed exchange: Result() returns the response and does not throw, so
        // callers must look at Status themselves.
        const auto response = post.Result();
        EXPECT_EQ(response.Status, c.Status);
        EXPECT_EQ(response.ContentType, c.ContentType);
    }
}

TEST_F(Http, CookiesAreSharedUntilCleared) {
    // Each post ends before the next starts. That way the cookie has been received before "/next"
    // is sent, and the recorded requests keep the order the indices below rely on.
    auto login = Post("/cookie");
    ASSERT_TRUE(RunUntil(login));
    auto next = Post("/next");
    ASSERT_TRUE(RunUntil(next));
    client->ClearCookies();
    auto fresh = Post("/fresh");
    ASSERT_TRUE(RunUntil(fresh));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].Headers.count("cookie"));
    ASSERT_TRUE(requests[1].Headers.count("cookie"));
    // The Path attribute steers the client and is not sent back; only the name and value are.
    EXPECT_EQ(requests[1].Headers.at("cookie"), "session=abc123");
    EXPECT_FALSE(requests[2].Headers.count("cookie")) << "a new session sends no earlier cookie";
}

TEST_F(Http, OneConnectionCarriesCallAfterCall) {
    for (int i = 0; i < 3; ++i) {
        auto post = Post("/again", std::to_string(i));
        // Finishing each call first leaves its connection idle for the next one to reuse.
        // Overlapping calls could need connections of their own.
        ASSERT_TRUE(RunUntil(post));
        EXPECT_EQ(post.Result().Body, std::to_string(i));
    }
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(Http, SeveralPostsRunAtOnce) {
    std::vector<base::Task<platform::HttpResponse>> posts;
    for (int i = 0; i < 4; ++i) posts.push_back(Post("/many", std::to_string(i)));
    // Posts count as active from the call itself, before any pump.
    EXPECT_EQ(client->ActiveCount(), 4u);
    for (int i = 0; i < 4; ++i) {
        // Waiting for one post pumps the shared client, so the others progress too and a later
        // RunUntil may return at once. The distinct bodies "0" to "3" show that each reply reaches
        // its own task.
        ASSERT_TRUE(RunUntil(posts[i]));
        EXPECT_EQ(posts[i].Result().Body, std::to_string(i));
    }
}

TEST_F(Http, ACancelledPostStopsItsTransfer) {
    base::CancellationTokenSource cancel;
    auto held = Post("/hold", "{}", {}, cancel.Token());
    // RunUntil does not fit here because the held task never ends by itself. The loop waits for
    // the request to be recorded, so that the cancellation hits a transfer under way.
    for (int i = 0; i < 200 && server.Requests().empty(); ++i) {
        client->Wait(5ms);
        client->Pump();
        RunFrames(1);
    }
    ASSERT_EQ(server.Requests().size(), 1u) << "the request reached the server";
    EXPECT_FALSE(held.IsCompleted());
    cancel.Cancel();
    // There is no Pump here: a single loop frame must be enough to end the cancelled task, without
    // any network activity.
    RunFrames(1);
    ASSERT_TRUE(held.IsCompleted());
    EXPECT_TRUE(held.IsCanceled());
    EXPECT_EQ(client->ActiveCount(), 0u);
    // The responder notices the closed connection in its own time, so the test polls for up to 200
    // rounds of 5 ms.
    for (int i = 0; i < 200 && server.ClosedByClient() == 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(server.ClosedByClient(), 1) << "the connection was dropped";

    // The source stays cancelled, so a new post with its token must already be ended when the call
    // returns, with no frame run.
    auto already = Post("/next", "{}", {}, cancel.Token());
    EXPECT_TRUE(already.IsCanceled()) << "a cancelled token fails at once";
}

TEST_F(Http, AClientGoneMidTransferEndsItsPostsCancelled) {
    auto held = Post("/hold");
    // One pump gives the transfer a chance to start before the client is destroyed.
    client->Pump();
    client.reset();
    // With the client gone, the loop alone has to deliver the cancelled end to the waiting task.
    RunFrames(1);
    ASSERT_TRUE(held.IsCompleted());
    EXPECT_TRUE(held.IsCanceled());
}

TEST_F(Http, BrokenExchangesFailWithAClearError) {
    // A port that was just free: nothing listens on it.
    int freePort = 0;
    {
        // The inner scope destroys this responder, which gives up its port while the number stays
        // in freePort.
        LoopbackHttpServer gone(Echo);
        freePort = gone.Port();
    }
    struct Case {
        std::string Url;
        std::vector<std::pair<std::string, std::string>> Headers;
    };
    // The first case fails on connecting, the next two on the address itself. The last three put
    // line breaks into the path, a header name and a header value; they must be refused, not sent
    // as an extra header line.
    const std::vector<Case> cases{
        {"http://127.0.0.1:" + std::to_string(freePort) + "/x", {}},
        {"ftp://127.0.0.1/x", {}},
        {"not an address", {}},
        {server.Url("/x\r\nInjected: 1"), {}},
        {server.Url("/x"), {{"Bad\nName", "1"}}},
        {server.Url("/x"), {{"X-Value", "a\r\nInjected: 1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Url);
        auto post = client->Post({c.Url, c.Headers, "{}"});
        ASSERT_TRUE(RunUntil(post));
        // Post itself does not throw for these inputs; the error is kept in the task and comes out
        // of Result().
        EXPECT_THROW(post.Result(), platform::HttpException);
    }
    // Three cases use the live server's address, so an empty record shows they were refused before
    // a request went out.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(Http, AReplyTooLargeIsRefused) {
    LoopbackHttpServer huge([](const LoopbackHttpServer::Request&) {
        Response response;
        // One byte over the limit is the smallest reply that must be refused.
        response.Body.assign(platform::HttpClient::MaximumReplyBytes + 1, 'x');
        return response;
    });
    auto post = client->Post({huge.Url("/"), {}, "{}"});
    // A reply of this size may take many pumps to arrive, hence ten times the usual number of
    // frames.
    ASSERT_TRUE(RunUntil(post, 20000));
    EXPECT_THROW(post.Result(), platform::HttpException);
}

}  // namespace
