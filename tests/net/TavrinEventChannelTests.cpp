// The event channel of the service client against a loopback responder that keeps the "event"
// reply open: when it opens, what it sends, how lines become events, and how it closes, fails and
// reopens.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "net/HttpTavrinTransport.h"
#include "net/TavrinEvent.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Response = LoopbackHttpServer::Response;

// Drives the service client's event channel over real loopback HTTP while the test steps the
// frames by hand. The fixture's hooks read its own flags, a listener appends what it hears to a
// vector, and the channel runs as one task under the exit token. A test waits until an event
// stream is open, pushes raw lines into it from the server side, then steps frames until a
// condition holds or a frame limit runs out. The responder answers on its own thread, so results
// are waited for instead of being expected at once.
const char* const Invalidate =
    R"({"channel":"Profile","name":"Invalidate","dateUtc":"2024-06-11T10:00:00Z","payload":null})" "\n";
// Ends in CR LF where the line above ends in a bare LF, so both line endings get parsed.
const char* const NewMessage =
    R"({"channel":"Chat","name":"NewMessage","dateUtc":"2024-06-11T10:00:01Z","payload":{"chatId":3}})" "\r\n";

// The loop is a base class, so it is built before the members and is still there while the service
// and the channel task are destroyed.
class EventChannel : public ::testing::Test, protected HeadlessLoop {
protected:
    EventChannel() {
        TavrinServiceHooks hooks;
        hooks.IsLoggedIn = [this] { return loggedIn; };
        hooks.UserId = [this] { return loggedIn ? std::optional<int>(userId) : std::nullopt; };
        // Clears the login itself, so the IsLoggedIn hook answers false from then on; the counter
        // tells one 401 from repeated ones.
        hooks.Unauthorized = [this] {
            loggedIn = false;
            ++unauthorized;
        };
        hooks.IsNetworkReachable = [this] { return reachable; };
        service = std::make_unique<TavrinService>(
            std::make_unique<HttpTavrinTransport>(http, HttpTavrinTransport::Settings{server.Url("/lettrix/"), "Linux", "1.4.2"}),
            hooks);
    }
    // Runs before the members are destroyed. Cancelling alone is not enough: the frames give the
    // suspended channel task the chance to notice it and finish. A task that was never started is
    // not valid and passes the check.
    ~EventChannel() override {
        exit.Cancel();
        Frames(3);
        EXPECT_TRUE(!channel.IsValid() || channel.IsCompleted()) << "the exit ends the channel";
    }

    // A listener recording every event; one named "Boom" makes it fail.
    std::unique_ptr<TavrinEventListener> Listen() {
        return std::make_unique<TavrinEventListener>(*service, [this](const TavrinEvent& event) {
            // Thrown before the event is recorded, so a "Boom" does not count towards Delivered.
            if (event.Name == "Boom") throw base::Exception("the listener failed");
            events.push_back(event);
            return base::CompletedTask();
        });
    }
    void Start() { channel = service->RunEventChannel(exit.Token()); }

    // Frames, each pumping the HTTP client as the frame loop's network step does.
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            // Gives the responder's thread some real time; without it the frame limits could run
            // out before a reply has crossed the loopback.
            http->Wait(1ms);
            http->Pump();
            RunFrames(1);
        }
    }
    // Frames until `done` holds; false when it did not within `frames`.
    bool RunUntil(const std::function<bool()>& done, int frames = 2000) {
        // The condition is tested before each frame, so one that already holds costs no frame; the
        // return tests it again for a change made by the last frame.
        for (int i = 0; i < frames && !done(); ++i) Frames(1);
        return done();
    }
    // The requests for "event" so far.
    int Openings() const {
        int count = 0;
        for (const auto& request : server.Requests()) count += request.Path == "/lettrix/event";
        return count;
    }
    // The count must match exactly: a channel that reopens too often fails here as well. The open
    // stream is required so that a following Push has somewhere to go.
    bool OpenedTimes(int count) {
        return RunUntil([&] { return Openings() == count && server.OpenStreams() == 1; });
    }
    bool Delivered(std::size_t count) { return RunUntil([&] { return events.size() == count; }); }

    // Read by the responder's thread; set before the channel starts.
    std::atomic<int> eventStatus{200};
    // A plain string, unlike the atomic status that one test changes while requests are running,
    // so it must be set before Start.
    std::string eventContentType = "text/plain";
    // Declared after the two fields its handler reads, so they exist before the responder starts
    // and outlive it.
    LoopbackHttpServer server{[this](const LoopbackHttpServer::Request& request) {
        Response response;
        if (request.Path == "/lettrix/event") {
            response.Status = eventStatus;
            response.ContentType = eventContentType;
            // Keeps the reply open with no body of its own; what the client reads from it is what
            // a test pushes.
            response.Stream = true;
            return response;
        }
        if (request.Path == "/lettrix/login") response.ExtraHeaders.push_back("Set-Cookie: session=s-42; Path=/");
        response.Body = R"({"status":"ok","payload":{}})";
        return response;
    }};
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
    bool loggedIn = true;
    bool reachable = true;
    int userId = 7;
    int unauthorized = 0;
    std::vector<TavrinEvent> events;
    std::unique_ptr<TavrinService> service;
    base::CancellationTokenSource exit;
    // Declared last, so it is destroyed before the service, the client and the token source it
    // works with.
    base::Task<> channel;
};

TEST_F(EventChannel, EventsArriveInOrderWithTheLoginsAccountAndBlankLinesAreSkipped) {
    TavrinCallOptions login;
    login.KeepSession = false;
    // Finished before the channel starts, so that the cookie set by this reply is there for the
    // event request to carry.
    auto session = service->Call("login", Json::object(), login, {});
    ASSERT_TRUE(RunUntil([&] { return session.IsCompleted(); }));
    auto listener = Listen();
    Start();
    ASSERT_TRUE(OpenedTimes(1));

    server.Push(Invalidate);
    // Three blank lines: an empty one, spaces before CR LF, and a lone tab.
    server.Push("\n   \r\n\t\n");
    server.Push(NewMessage);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(events[0].Channel, "Profile");
    EXPECT_EQ(events[0].Name, "Invalidate");
    EXPECT_EQ(events[0].DateUtc, "2024-06-11T10:00:00Z");
    EXPECT_TRUE(events[0].Payload.is_null());
    // The pushed line holds no account; the 7 comes from the UserId hook.
    EXPECT_EQ(events[0].UserId, 7);
    EXPECT_EQ(events[1].Name, "NewMessage");
    EXPECT_EQ(events[1].Payload, Json::object({{"chatId", 3}}));
    EXPECT_EQ(Openings(), 1) << "blank lines keep the channel open";

    const auto requests = server.Requests();
    const auto& request = requests.back();
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/lettrix/event");
    EXPECT_EQ(request.Body, "{}");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
    EXPECT_EQ(request.Headers.at("accept-language"), "en-US");
    EXPECT_EQ(request.Headers.at("x-devicetype"), "Linux");
    EXPECT_EQ(request.Headers.at("x-clientversion"), "1.4.2");
    EXPECT_EQ(request.Headers.at("cookie"), "session=s-42") << "the session's cookie goes with it";
}

TEST_F(EventChannel, AStreamThatEndsOrDropsIsReopenedOnALaterFrame) {
    auto listener = Listen();
    Start();
    ASSERT_TRUE(OpenedTimes(1));
    server.EndStreams();
    // Openings are counted from the start of the test, so 2 with one open stream means the first
    // ended and one replaced it.
    ASSERT_TRUE(OpenedTimes(2)) << "reopened after a proper end";
    server.Push(Invalidate);
    ASSERT_TRUE(Delivered(1));
    server.DropStreams();
    ASSERT_TRUE(OpenedTimes(3)) << "reopened after the connection dropped";
    server.Push(NewMessage);
    ASSERT_TRUE(Delivered(2));
    EXPECT_EQ(events[1].Name, "NewMessage");
}

TEST_F(EventChannel, DisposingTheOnlyListenerClosesTheChannelAfterTheNextLineAndItStaysIdle) {
    auto listener = Listen();
    Start();
    ASSERT_TRUE(OpenedTimes(1));
    server.Push(Invalidate);
    ASSERT_TRUE(Delivered(1));

    listener->Dispose();
    Frames(10);
    EXPECT_EQ(server.OpenStreams(), 1) << "the channel closes after a line, not at once";
    server.Push(NewMessage);
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 1; }));
    EXPECT_EQ(events.size(), 1u) << "nobody heard the last line";
    Frames(30);
    EXPECT_EQ(Openings(), 1) << "idle while nobody listens";

    auto again = Listen();
    ASSERT_TRUE(OpenedTimes(2)) << "a new listener opens it again";
}

TEST_F(EventChannel, AReplyOfAnotherContentTypeIsClosedAndTriedAgain) {
    // Differs from the accepted type by a parameter alone, which shows that the whole header value
    // has to match.
    eventContentType = "text/plain; charset=utf-8";
    auto listener = Listen();
    Start();
    // Lower bounds, because this channel keeps opening and closing and an exact count could be
    // passed between two checks.
    ASSERT_TRUE(RunUntil([&] { return Openings() >= 3 && server.ClosedByClient() >= 2; }));
    server.Push(Invalidate);
    Frames(10);
    EXPECT_TRUE(events.empty());
}

TEST_F(EventChannel, A401ForgetsTheLoginAndTheChannelIdlesUntilTheNextLogin) {
    eventStatus = 401;
    auto listener = Listen();
    Start();
    ASSERT_TRUE(RunUntil([&] { return unauthorized == 1; }));
    EXPECT_FALSE(loggedIn);
    Frames(30);
    EXPECT_EQ(Openings(), 1);
    EXPECT_EQ(unauthorized, 1);

    // The status changes before the login flag, so the request that the new login allows already
    // finds a 200.
    eventStatus = 200;
    loggedIn = true;
    ASSERT_TRUE(OpenedTimes(2));
}

TEST_F(EventChannel, NothingIsOpenedWhileLoggedOutUnheardOrOffline) {
    struct Case {
        const char* Name;
        bool LoggedIn, Listening, Reachable;
    };
    Start();
    std::unique_ptr<TavrinEventListener> listener;
    // Each case takes away one of the three conditions and leaves the other two. One running
    // channel task goes through all of them, so it has to look at the conditions again as they
    // change.
    for (const Case c : {Case{"logged out", false, true, true}, Case{"nobody listens", true, false, true},
                         Case{"offline", true, true, false}}) {
        SCOPED_TRACE(c.Name);
        loggedIn = c.LoggedIn;
        reachable = c.Reachable;
        listener = c.Listening ? Listen() : nullptr;
        Frames(20);
        EXPECT_EQ(Openings(), 0);
        // Stricter than the line above: not even a connection was made.
        EXPECT_EQ(server.Connections(), 0);
    }
    reachable = true;
    ASSERT_TRUE(OpenedTimes(1));
}

// A line that is no event, or one whose listener fails, ends the pass; the channel reopens and
// later events still arrive.
TEST_F(EventChannel, ALineThatFailsEndsThePassOnly) {
    // The lines fail at different points: broken JSON, JSON that is no object, a channel of the
    // wrong type, arrays nested 100 deep, and a good event whose listener throws.
    const std::vector<std::string> failing{
        "not json\n",
        "[1,2]\n",
        "{\"channel\":5,\"name\":\"Invalidate\"}\n",
        "{\"payload\":" + std::string(100, '[') + std::string(100, ']') + "}\n",
        "{\"channel\":\"Game\",\"name\":\"Boom\"}\n",
    };
    auto listener = Listen();
    Start();
    int openings = 1;
    for (const std::string& line : failing) {
        SCOPED_TRACE(line.substr(0, 40));
        ASSERT_TRUE(OpenedTimes(openings));
        server.Push(line);
        // Five failing lines take the count from 1 to 6, one reopening for each.
        ASSERT_TRUE(OpenedTimes(++openings)) << "closed and opened again";
    }
    server.Push(Invalidate);
    ASSERT_TRUE(Delivered(1));
    EXPECT_EQ(events[0].Name, "Invalidate");
}

TEST_F(EventChannel, TheExitClosesTheChannel) {
    auto listener = Listen();
    Start();
    ASSERT_TRUE(OpenedTimes(1));
    exit.Cancel();
    // Ten frames, not the usual 2000: the exit must end the task promptly and not wait for another
    // line.
    ASSERT_TRUE(RunUntil([&] { return channel.IsCompleted(); }, 10));
    EXPECT_FALSE(channel.IsFaulted()) << "the channel ends quietly";
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 1; }));
    Frames(10);
    EXPECT_EQ(Openings(), 1);
}

TEST_F(EventChannel, AClientGoneWhileTheChannelIsOpenNeverResumesIntoIt) {
    auto listener = Listen();
    Start();
    ASSERT_TRUE(OpenedTimes(1));
    // The channel is suspended on an open stream here and the exit token is not cancelled, so
    // destroying the service has to end the task by itself.
    service.reset();
    ASSERT_TRUE(RunUntil([&] { return channel.IsCompleted(); }, 10));
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 1; }));
    listener.reset();  // outlives the service: let go by it
}

}  // namespace
