// The server client over a scripted transport: waiting calls, cancellation, broken exchanges, the
// reply envelope, the session and scene flags, and the clock measurement.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "frame/TavrinSceneManager.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"
#include "support/ScriptedTransport.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The message of the failure a completed task ended with; empty when it succeeded.
template <class T>
std::string FailureOf(base::Task<T>& task) {
    // The check is non-fatal: a task that is still waiting is recorded as a test failure, and the
    // function still goes on to ask for its result.
    EXPECT_TRUE(task.IsCompleted());
    try {
        task.Result();
    } catch (const std::exception& e) {
        // A cancelled task lands here too, so callers that care must check IsCanceled separately,
        // as the aborted call in ABrokenExchangeSurfacesAsATransportFailure does.
        return e.what();
    }
    return {};
}

// Tests follow one order: script an answer on the transport, start a call, step the loop with
// RunFrames, then read the task. The hooks give the client its network state, scene, clock and
// login handling from the plain fields below, so a test steers it by assigning to them.
class ServiceClient : public ::testing::Test, protected HeadlessLoop {
protected:
    ServiceClient() {
        auto owned = std::make_unique<ScriptedTransport>();
        // The raw pointer has to be taken before the move, because owned is empty once the service
        // has the transport.
        transport = owned.get();
        service = std::make_unique<TavrinService>(std::move(owned), Hooks());
    }

    TavrinServiceHooks Hooks() {
        TavrinServiceHooks hooks;
        // The hooks capture this and read the field at the moment the client asks, so a change
        // made while a call is in flight is seen.
        hooks.IsNetworkReachable = [this] { return reachable; };
        hooks.ActiveSceneCookie = [this] { return sceneCookie; };
        hooks.Unauthorized = [this] { ++unauthorized; };
        hooks.Clock = [this] { return now; };
        return hooks;
    }

    base::Task<Json> Call(std::string method, Json arguments = Json::object(), TavrinCallOptions options = {},
                          base::CancellationToken token = {}) {
        return service->Call(std::move(method), std::move(arguments), options, std::move(token));
    }

    // Not owned: it points into the transport held by service, so it must not be used once service
    // has been reset.
    ScriptedTransport* transport = nullptr;
    std::unique_ptr<TavrinService> service;
    bool reachable = true;
    int sceneCookie = 1;
    int unauthorized = 0;
    // A fixed start keeps the clock still unless a test moves it, so measured times depend on
    // scripted steps and not on the speed of the machine.
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2024} / 6 / 11};
};

TEST_F(ServiceClient, ACallWaitsForItsReplyOnALaterFrame) {
    // The last argument is the number of frames until the reply arrives: with 3, the call is still
    // waiting after RunFrames(2) and finishes in the next frame.
    transport->Reply("globalRanking", Json::array({1, 2}), 3);
    auto call = Call("globalRanking", Json::object({{"page", 2}}));
    EXPECT_FALSE(call.IsCompleted());
    ASSERT_EQ(transport->Sent().size(), 1u);
    EXPECT_EQ(transport->Sent()[0].Method, "globalRanking");
    EXPECT_EQ(transport->Sent()[0].Body, R"({"page":2})");
    EXPECT_TRUE(transport->Sent()[0].KeepSession);
    RunFrames(2);
    EXPECT_FALSE(call.IsCompleted()) << "the reply comes on the third frame";
    RunFrames(1);
    ASSERT_TRUE(call.IsCompleted());
    EXPECT_EQ(call.Result(), Json::array({1, 2}));
    EXPECT_EQ(transport->InFlight(), 0);
}

// The replies arrive in the opposite order to the calls: b after one frame, a after two. A client
// that matched replies to calls by arrival order would hand "second" to a.
TEST_F(ServiceClient, CallsInFlightAtOnceGetTheirOwnReplies) {
    transport->Reply("a", "first", 2);
    transport->Reply("b", "second", 1);
    auto a = Call("a");
    auto b = Call("b");
    EXPECT_EQ(transport->InFlight(), 2);
    RunFrames(1);
    EXPECT_TRUE(b.IsCompleted());
    EXPECT_FALSE(a.IsCompleted());
    RunFrames(1);
    EXPECT_EQ(a.Result(), "first");
    EXPECT_EQ(b.Result(), "second");
}

TEST_F(ServiceClient, ACancelledCallEndsAsCancelledAndDropsItsReply) {
    // The reply is due on frame 5 but the test stops after two, so the call can have ended through
    // the cancellation alone.
    transport->Reply("leaveGame", Json::object({{"result", "success"}}), 5);
    base::CancellationTokenSource exit;
    auto call = Call("leaveGame", Json::object({{"roomId", 4}}), {}, exit.Token());
    RunFrames(1);
    exit.Cancel();
    RunFrames(1);
    ASSERT_TRUE(call.IsCompleted()) << "cancelling does not wait for the reply";
    EXPECT_TRUE(call.IsCanceled());
    EXPECT_THROW(call.Result(), base::TaskCanceledException);
    // The exchange itself has to be released as well, not just the task that waited for it.
    EXPECT_EQ(transport->InFlight(), 0);

    // The source stays cancelled, so its token can be used again to test a call that starts too
    // late. No frame is run before the result is checked.
    auto late = Call("leaveGame", Json::object(), {}, exit.Token());
    EXPECT_TRUE(late.IsCanceled()) << "a call on a cancelled token fails at once";
    EXPECT_EQ(transport->Sent().size(), 1u) << "and sends nothing";
}

TEST_F(ServiceClient, ABrokenExchangeSurfacesAsATransportFailure) {
    transport->Fail("profile", "Connection refused", 2);
    auto call = Call("profile");
    RunFrames(2);
    ASSERT_TRUE(call.IsCompleted());
    EXPECT_THROW(call.Result(), TavrinTransportException);

    // Broken while the token was being cancelled: reported as a cancellation carrying the message.
    base::CancellationTokenSource exit;
    // The four values are the reply, the frames to wait, the transport error and a callback run on
    // arrival. The callback cancels the token as the exchange breaks, so the client sees both at
    // once, and cancellation must win over the transport failure checked above.
    transport->Script("profile", {{}, 1, "Aborted", [&] { exit.Cancel(); }});
    auto aborted = Call("profile", Json::object(), {}, exit.Token());
    RunFrames(1);
    ASSERT_TRUE(aborted.IsCompleted());
    EXPECT_TRUE(aborted.IsCanceled());
    EXPECT_EQ(FailureOf(aborted), "Aborted");

    // No answer is scripted for this method. The failure is there without running a frame, so a
    // forgotten script shows up as an exception and not as a call that hangs.
    auto unscripted = Call("nothing");
    EXPECT_THROW(unscripted.Result(), TavrinTransportException);
}

TEST_F(ServiceClient, WithoutTransportOrNetworkNothingIsSent) {
    // A default-constructed client has neither transport nor hooks, which must give its own
    // exception type and not the "No connection" message used below.
    TavrinService offline;
    auto call = offline.Call("keepAlive", Json::object(), {}, {});
    EXPECT_THROW(call.Result(), TavrinServiceUnavailableException);

    reachable = false;
    // With a reply at hand, the failure can't be blamed on a missing script: it has to come from
    // the reachability check.
    transport->Reply("keepAlive", "ok");
    auto unreachable = Call("keepAlive");
    EXPECT_EQ(FailureOf(unreachable), "No connection");
    EXPECT_TRUE(transport->Sent().empty());

    reachable = true;
    // The new function replaces the hook given at construction. The field says reachable again, so
    // "No connection" can come from the replacement alone.
    service->SetNetworkReachability([] { return false; });
    auto replaced = Call("keepAlive");
    EXPECT_EQ(FailureOf(replaced), "No connection");
    EXPECT_TRUE(transport->Sent().empty());
}

TEST_F(ServiceClient, ArgumentsAreAnObjectOrNothing) {
    // A delay of 0 frames completes the call before Call returns, so the result can be read
    // without running the loop.
    transport->Reply("keepAlive", "ok", 0);
    auto none = Call("keepAlive", nullptr);
    EXPECT_EQ(none.Result(), "ok");
    EXPECT_EQ(transport->Sent().back().Body, "{}");

    // An array, a text and a number are refused before anything reaches the transport, so the
    // count of sent requests stays at the one from the null call.
    for (const Json& bad : {Json::array({1}), Json("text"), Json(3)}) {
        auto call = Call("keepAlive", bad);
        EXPECT_THROW(call.Result(), base::ArgumentException) << bad.dump();
    }
    EXPECT_EQ(transport->Sent().size(), 1u);

    TavrinCallOptions encrypted;
    encrypted.Encrypt = true;
    auto secret = Call("keepAlive", Json::object(), encrypted);
    EXPECT_THROW(secret.Result(), platform::CryptographicException) << "no key has been set";
    EXPECT_EQ(transport->Sent().size(), 1u);
}

TEST_F(ServiceClient, TheEnvelopeGivesThePayloadOrTheFailure) {
    struct Case {
        const char* Name;
        TavrinReply Reply;
        // A null payload is a present value holding Json(nullptr), which differs from an empty
        // optional: {"status":"ok","payload":null} succeeds, while the same reply without the
        // payload key fails.
        std::optional<Json> Payload;   // none: the call fails
        std::string Message;           // the failure's message; empty for a parse failure
        // An empty optional skips the check, while "" demands that the entry exists and is empty,
        // as for the bare error reply that names no errorId.
        std::optional<std::string> ErrorId;
    };
    // Status and content type are matched exactly: "OK" is not "ok", and an added charset is
    // enough to refuse an otherwise good reply.
    const std::vector<Case> cases{
        {"payload", ScriptedTransport::Raw(R"({"status":"ok","payload":{"a":1}})"), Json::object({{"a", 1}}), "", {}},
        {"null payload", ScriptedTransport::Raw(R"({"status":"ok","payload":null})"), Json(nullptr), "", {}},
        {"no payload", ScriptedTransport::Raw(R"({"status":"ok"})"), {}, "Invalid server reponse, payload not found.", {}},
        {"error", ScriptedTransport::Raw(R"({"status":"error","message":"Room is full","errorId":"R7"})"), {},
         "Server error occured, 'Room is full'.", "R7"},
        {"bare error", ScriptedTransport::Raw(R"({"status":"error"})"), {}, "Server error occured, ''.", ""},
        {"capitals", ScriptedTransport::Raw(R"({"status":"OK","payload":1})"), {}, "Unexpected status type, 'OK'.", {}},
        {"charset", ScriptedTransport::Raw(R"({"status":"ok","payload":1})", "application/json; charset=utf-8"), {},
         "Invalid response content type 'application/json; charset=utf-8'.", {}},
        {"no content type", ScriptedTransport::Raw(R"({"status":"ok","payload":1})", ""), {},
         "Invalid response content type ''.", {}},
        {"not json", ScriptedTransport::Raw("<html>"), {}, "", {}},
        {"not an object", ScriptedTransport::Raw("[1]"), {}, "", {}},
        {"no status", ScriptedTransport::Raw(R"({"payload":1})"), {}, "", {}},
        {"status not text", ScriptedTransport::Raw(R"({"status":1,"payload":1})"), {}, "", {}},
        {"empty", ScriptedTransport::Raw(""), {}, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        transport->Script("m", {c.Reply, 1, std::nullopt, {}});
        auto call = Call("m");
        RunFrames(1);
        ASSERT_TRUE(call.IsCompleted());
        if (c.Payload) {
            EXPECT_EQ(call.Result(), *c.Payload);
            continue;
        }
        try {
            call.Result();
            ADD_FAILURE() << "the call succeeded";
        } catch (const base::Exception& e) {
            // The table gives no text for malformed replies, so they are told apart by exception
            // type.
            if (c.Message.empty())
                EXPECT_TRUE(dynamic_cast<const base::FormatException*>(&e)) << "a malformed reply, not: " << e.what();
            else
                EXPECT_EQ(e.Message(), c.Message);
            if (c.ErrorId) {
                // Fatal on purpose of order: at() on a missing key would throw out of this
                // handler.
                ASSERT_TRUE(e.Data().count("ErrorId"));
                EXPECT_EQ(e.Data().at("ErrorId"), *c.ErrorId);
            }
        }
    }
}

TEST_F(ServiceClient, AnHttpErrorFailsTheCallAndA401ForgetsTheLogin) {
    for (int status : {401, 403, 500, 302}) {
        SCOPED_TRACE(status);
        // The body is a valid success envelope in every round, so the failure can come from the
        // status code alone.
        const TavrinReply reply = ScriptedTransport::Raw(R"({"status":"ok","payload":1})", "application/json", status);
        transport->Script("profile", {reply, 1, std::nullopt, {}});
        auto call = Call("profile");
        RunFrames(1);
        try {
            call.Result();
            ADD_FAILURE() << "the call succeeded";
        } catch (const TavrinHttpException& e) {
            EXPECT_EQ(e.Status(), status);
        }
    }
    // The counter runs across all four statuses, so 1 means that 401 fired the hook once and that
    // 403, 500 and 302 did not.
    EXPECT_EQ(unauthorized, 1);
}

TEST_F(ServiceClient, ALoginDropsTheSessionAndOtherCallsKeepIt) {
    transport->Reply("login", Json::object(), 0);
    transport->Reply("profile", Json::object(), 0);
    TavrinCallOptions login;
    // The second call passes no options, which shows that keeping the session is the default and
    // that one login doesn't change it for later calls.
    login.KeepSession = false;
    auto first = Call("login", Json::object(), login);
    auto second = Call("profile");
    EXPECT_TRUE(first.IsCompleted() && second.IsCompleted());
    ASSERT_EQ(transport->Sent().size(), 2u);
    EXPECT_FALSE(transport->Sent()[0].KeepSession);
    EXPECT_TRUE(transport->Sent()[1].KeepSession);
}

TEST_F(ServiceClient, ASceneSafeCallWhoseSceneChangedLosesItsReply) {
    TavrinCallOptions sceneSafe;
    sceneSafe.SceneSafe = true;
    // Answers for the same method are used up one per call, so stays takes the first and left the
    // second.
    transport->Reply("searchPublicGame", Json::object({{"result", "success"}}), 2);
    transport->Reply("searchPublicGame", Json::object({{"result", "success"}}), 2);
    transport->Reply("onlineUsers", Json::object(), 2);

    auto stays = Call("searchPublicGame", Json::object(), sceneSafe);
    RunFrames(2);
    EXPECT_EQ(stays.Result()["result"], "success");

    auto left = Call("searchPublicGame", Json::object(), sceneSafe);
    auto plain = Call("onlineUsers");
    RunFrames(1);
    // The cookie goes from 1 to 2 after both calls were sent and one frame before their replies.
    // The scene-safe call must compare the value from its start with the one at arrival.
    ++sceneCookie;
    RunFrames(1);
    ASSERT_TRUE(left.IsCompleted());
    EXPECT_THROW(left.Result(), TavrinSceneIsChangedException);
    EXPECT_EQ(plain.Result(), Json::object()) << "a call that is not scene-safe keeps its reply";
}

TEST_F(ServiceClient, TheServerClockIsMeasuredOverTheShortestOfThreeRoundTrips) {
    // Round trips of 40, 20 and 20 ms: the second reply is kept (a tie keeps the earlier one).
    const std::vector<int> roundTrips{40, 20, 20};
    // The server values are far apart so that the delta reveals which round was kept: the first
    // would give 5,000,000 - 20 - 1,000,000 = 3,999,980 ms, the third 5,999,990 ms.
    const std::vector<std::int64_t> serverEpochs{5'000'000, 1'000'100, 7'000'000};
    for (std::size_t i = 0; i < roundTrips.size(); ++i) {
        ScriptedTransport::Answer answer;
        answer.Frames = 1;
        // Moving the clock on arrival makes the measured round trip exactly trip milliseconds. The
        // value is captured by copy because the callback runs after the loop has ended.
        answer.OnArrival = [this, trip = roundTrips[i]] { now += std::chrono::milliseconds(trip); };
        // The echoed client epoch of the kept reply is 1,000,000 whatever the clock said.
        answer.Reply = ScriptedTransport::Ok(Json::object({{"serverEpoch", serverEpochs[i]}, {"clientEpoch", 1'000'000}}));
        transport->Script("syncTime", answer);
    }
    EXPECT_EQ(service->ServerTimeDelta(), 0ms);
    auto sync = service->SyncServerTime({});
    // One frame per round is enough because the next request goes out when the previous reply
    // arrives.
    RunFrames(3);
    ASSERT_TRUE(sync.IsCompleted());
    // Rethrows a failed measurement here, before the delta is checked.
    sync.Result();
    EXPECT_EQ(service->ServerTimeDelta(), 90ms) << "1,000,100 - 20 / 2 - 1,000,000";
    EXPECT_EQ(service->ServerTime(), now + 90ms);

    const auto sent = transport->SentArguments("syncTime");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[0]["localEpoch"].is_number_integer());
    // The clock moved by 40 ms in the first round, so the second request carries an epoch 40
    // higher. Requests sent together would differ by 0.
    EXPECT_EQ(sent[1]["localEpoch"].get<std::int64_t>() - sent[0]["localEpoch"].get<std::int64_t>(), 40)
        << "one round after the other";
}

TEST_F(ServiceClient, ATimeReplyWithoutUsableEpochsChangesNothing) {
    // The cases are a missing client epoch, an epoch given as text, two integers whose difference
    // does not fit in 64 bits, and a reply that is not an object.
    for (const char* reply : {R"({"serverEpoch": 5})", R"({"serverEpoch": "5", "clientEpoch": 1})",
                              R"({"serverEpoch": 9223372036854775807, "clientEpoch": -9223372036854775807})", "[]"}) {
        SCOPED_TRACE(reply);
        for (int round = 0; round < 3; ++round) transport->Reply("syncTime", Json::parse(reply), 0);
        auto sync = service->SyncServerTime({});
        EXPECT_THROW(sync.Result(), base::FormatException);
        // The delta must keep its old value when a measurement fails.
        EXPECT_EQ(service->ServerTimeDelta(), 0ms);
    }
}

TEST_F(ServiceClient, AClientGoneWhileACallWaitsNeverResumesIntoIt) {
    transport->Reply("profile", Json::object(), 3);
    auto call = Call("profile");
    // Destroys the client while its call still waits for frame 3. The loop lives on in the fixture
    // and runs past that frame, so the waiting call has to end as cancelled without touching the
    // destroyed client.
    service.reset();
    RunFrames(3);
    ASSERT_TRUE(call.IsCompleted());
    EXPECT_TRUE(call.IsCanceled());
}

}  // namespace
