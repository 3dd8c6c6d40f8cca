// A shared object against a loopback responder playing the game server: the listen stream and its
// snapshot, how lines change the server copy, how the working copy's edits become updates, and how
// a broken stream is reopened, given up or ended.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/CancellationToken.h"
#include "net/HttpTavrinTransport.h"
#include "net/TavrinRemoteObject.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Request = LoopbackHttpServer::Request;
using Response = LoopbackHttpServer::Response;

// Answer compares the whole path, query included, so the query alone tells a listen request for
// room 12 from an update.
const char* const ListenPath = "/lettrix/room/12?listen";
const char* const UpdatePath = "/lettrix/room/12?update";
// A snapshot line is S, the version, a bar and the object as JSON, closed by a newline; this one
// gives version 3 with both scores at 0.
const char* const Snapshot = R"(S3|{"me":{"score":0},"rival":{"score":0}})" "\n";

// One answer of the responder to a listen request.
struct Listen {
    // Answer turns a 200 into a stream; other codes go out as a plain reply, which the object sees
    // as a refused listen.
    int Status = 200;
    std::string ContentType = "text/plain";
    std::string Lines;       // sent at once
    bool End = false;        // the stream ends after them
};
// One answer to an update.
struct Update {
    int Status = 200;
    std::string Body;
    bool Gated = false;      // held on the responder's thread until the test opens the gate
};

// Version(7) yields {"status":"ok","payload":7}; the object takes the payload as the version its
// working copy has reached.
std::string Version(int version) { return R"({"status":"ok","payload":)" + std::to_string(version) + "}"; }

// The responder answers from the two scripts, listens and updates, while the test thread turns
// frames by hand. Network results and loop steps therefore happen inside Frames or RunFrames, and
// the state shared with the responder's thread is read and written under the mutex.
class RemoteObject : public ::testing::Test, protected HeadlessLoop {
protected:
    // The gate opens first so that the responder's thread is not left waiting for its timeout. The
    // object goes while the client, the service and the loop still exist, and three more frames
    // let its loops run out.
    ~RemoteObject() override {
        OpenGate();
        object.reset();
        Frames(3);
    }

    // Frames, each pumping the HTTP client as the frame loop's network step does.
    void Frames(int count) {
        // The client is pumped before the frame runs, so what the network brought in is there for
        // the loops in that same frame.
        for (int i = 0; i < count; ++i) {
            http->Wait(1ms);
            http->Pump();
            RunFrames(1);
        }
    }
    // Frames until `done` holds; how many it took, or -1 when it did not within `limit`.
    int FramesUntil(const std::function<bool()>& done, int limit = 2000) {
        // The condition is asked before each frame and once more after the last, so 0 means it
        // held already and a success on the final check returns the limit itself.
        for (int i = 0; i < limit; ++i) {
            if (done()) return i;
            Frames(1);
        }
        return done() ? limit : -1;
    }
    // Compares with 0 because a condition that holds without a frame is a success too.
    bool RunUntil(const std::function<bool()>& done) { return FramesUntil(done) >= 0; }

    // Connects room 12 through the service.
    std::shared_ptr<TavrinRemoteObject> Open() {
        // The empty second argument is the caller's token, unused here; the third is the exit
        // token, whose cancelling disposes the object.
        auto connect = service->RemoteObject("room/12", {}, exit.Token());
        // EXPECT rather than ASSERT, since a fatal assertion returns without a value and this
        // method has to return one.
        EXPECT_TRUE(RunUntil([&] { return connect.IsCompleted(); }));
        return connect.Result();
    }
    // Connects and keeps the object for the test.
    void Connect() {
        object = Open();
        ASSERT_TRUE(object);
    }

    // A request is recorded once it has been answered, so an update held at the gate is missing
    // here until the gate opens; UpdateWaitingAtGate tells of it earlier.
    std::vector<Request> Requests(const std::string& path) const {
        std::vector<Request> found;
        for (const Request& request : server.Requests())
            if (request.Path == path) found.push_back(request);
        return found;
    }
    std::size_t Count(const std::string& path) const { return Requests(path).size(); }
    std::vector<Json> UpdateBodies() const {
        std::vector<Json> bodies;
        for (const Request& request : Requests(UpdatePath)) bodies.push_back(Json::parse(request.Body));
        return bodies;
    }

    // Replaces the answers but leaves the position in them alone. A list of one works at any
    // position; a longer list must start with listened at 0 to be played from its first entry.
    void Script(std::vector<Listen> answers) {
        std::lock_guard lock(mutex);
        listens = std::move(answers);
    }
    // Appends, unlike the listen script: each update request uses up one answer, in the order they
    // were scripted.
    void Script(Update answer) {
        std::lock_guard lock(mutex);
        updates.push_back(std::move(answer));
    }
    // Lets a gated update be answered.
    void OpenGate() {
        // The gate stays open afterwards, so later gated updates pass straight through until a
        // test sets gateOpen back to false.
        std::lock_guard lock(mutex);
        gateOpen = true;
        gate.notify_all();
    }
    // Stays true after the update has been let go; a test that gates a second one has to clear it
    // first.
    bool UpdateWaitingAtGate() {
        std::lock_guard lock(mutex);
        return atGate;
    }

    // Holds the mutex throughout, except while waiting at the gate, where the wait releases it so
    // that the test can script more answers or open the gate.
    Response Answer(const Request& request) {
        std::unique_lock lock(mutex);
        Response response;
        if (request.Path == ListenPath) {
            // The last answer repeats: with two scripted, the first, second and third listen get
            // entries 0, 1 and 1. The list needs at least one entry, or at() throws.
            const Listen& listen = listens.at(std::min(listened++, listens.size() - 1));
            response.Status = listen.Status;
            response.ContentType = listen.ContentType;
            response.Body = listen.Lines;
            response.Stream = listen.Status == 200;
            response.EndStream = listen.End;
            return response;
        }
        if (request.Path == UpdatePath && !updates.empty()) {
            // Copied because pop_front destroys the element. It is removed before the wait, so the
            // script already stands at the next answer when the mutex is released.
            Update update = updates.front();
            updates.pop_front();
            if (update.Gated) {
                atGate = true;
                // An open gate is seen by the predicate and costs no wait. The ten seconds keep a
                // test that never opens it from hanging; the answer then goes out anyway.
                gate.wait_for(lock, 10s, [this] { return gateOpen; });
            }
            response.Status = update.Status;
            response.Body = update.Body;
            return response;
        }
        // An update nobody scripted is refused, which makes the object send it again; tests that
        // expect silence count the requests instead.
        response.Status = 500;
        response.Body = "nothing scripted";
        return response;
    }

    // Guards what the responder's thread reads.
    std::mutex mutex;
    std::condition_variable gate;
    bool gateOpen = false;
    bool atGate = false;
    // Unless a test scripts otherwise, each listen gets the same version 3 snapshot on a stream
    // that stays open.
    std::vector<Listen> listens{Listen{200, "text/plain", Snapshot}};
    std::size_t listened = 0;
    std::deque<Update> updates;

    // Declared after the mutex, the gate and the scripts, so it is destroyed before them: its
    // handler uses them from another thread. The service below needs its address, so it must also
    // come before that.
    LoopbackHttpServer server{[this](const Request& request) { return Answer(request); }};
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
    // Held by pointer so that a test can destroy the service while the object still lives.
    std::unique_ptr<TavrinService> service = std::make_unique<TavrinService>(
        std::make_unique<HttpTavrinTransport>(http, HttpTavrinTransport::Settings{server.Url("/lettrix/"), "Linux", "1.4.2"}));
    base::CancellationTokenSource exit;
    std::shared_ptr<TavrinRemoteObject> object;
};

TEST_F(RemoteObject, ConnectingTakesTheSnapshotAsBothCopies) {
    Connect();
    EXPECT_TRUE(object->HasValue());
    const Json expected = Json::parse(R"({"me":{"score":0},"rival":{"score":0}})");
    EXPECT_EQ(object->Value(), expected);
    ASSERT_NE(object->ServerObject(), nullptr);
    EXPECT_EQ(*object->ServerObject(), expected);
    EXPECT_EQ(object->ServerObjectVersion(), 3);
    EXPECT_EQ(object->ClientObjectVersion(), 3);

    const auto listen = Requests(ListenPath);
    ASSERT_EQ(listen.size(), 1u);
    EXPECT_EQ(listen[0].Method, "GET");
    EXPECT_EQ(listen[0].Headers.at("accept"), "*/*");
    EXPECT_TRUE(listen[0].Body.empty());
    // Gives the update loop ten chances to find a difference between two copies that are equal.
    Frames(10);
    EXPECT_EQ(Count(UpdatePath), 0u) << "nothing changed, nothing sent";
}

// Lines before the snapshot that are not one are dropped, however they look.
TEST_F(RemoteObject, LinesBeforeTheSnapshotAreDropped) {
    // Six lines that give no snapshot: plain text, a change with nothing to apply to, an S without
    // a version, one with a letter for a version, an array instead of an object, and JSON cut
    // short. The S7 line pushed later completes the connect, with version 7.
    Script({Listen{200, "text/plain", "hello\n" R"(D4|[{"c":"a","p":"/x","n":1}])" "\nS\nSx|{}\nS5|[1]\nS6|{\"a\":\n"}});
    auto connect = service->RemoteObject("room/12", {}, exit.Token());
    Frames(20);
    EXPECT_FALSE(connect.IsCompleted()) << "still waiting for a snapshot";
    server.Push(R"(S7|{"a":1})" "\n");
    ASSERT_TRUE(RunUntil([&] { return connect.IsCompleted(); }));
    object = connect.Result();
    EXPECT_EQ(object->Value(), Json::parse(R"({"a":1})"));
    EXPECT_EQ(object->ServerObjectVersion(), 7);
}

// The content type has to be exactly text/plain, so even a charset parameter fails the connect. A
// stream that ends without a snapshot fails with its own message, and an HTTP error status comes
// out as a different exception type carrying the status.
TEST_F(RemoteObject, AListenReplyThatIsNoObjectStreamFailsTheConnect) {
    struct Case {
        const char* Name;
        Listen Answer;
        const char* Message;
    };
    const Case cases[] = {
        {"charset", {200, "text/plain; charset=utf-8", Snapshot}, "Invalid response content type 'text/plain; charset=utf-8'."},
        {"json", {200, "application/json", Snapshot}, "Invalid response content type 'application/json'."},
        {"no content type", {200, "", Snapshot}, "Invalid response content type ''."},
        {"ends before the snapshot", {200, "text/plain", "D4|[]\nhello\n", true}, "Invalid response."},
        {"ends at once", {200, "text/plain", "", true}, "Invalid response."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The position keeps growing from case to case, but a script of one entry gives that entry
        // each time.
        Script({c.Answer});
        auto connect = service->RemoteObject("room/12", {}, exit.Token());
        ASSERT_TRUE(RunUntil([&] { return connect.IsCompleted(); }));
        try {
            connect.Result();
            ADD_FAILURE() << "connected";
        } catch (const TavrinRemoteObjectException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    Script({Listen{404, "application/json", ""}});
    auto missing = service->RemoteObject("room/12", {}, exit.Token());
    ASSERT_TRUE(RunUntil([&] { return missing.IsCompleted(); }));
    try {
        missing.Result();
        ADD_FAILURE() << "connected";
    } catch (const TavrinHttpException& e) {
        EXPECT_EQ(e.Status(), 404);
    }
    // About a second and a half of the frame clock, longer than the one-second pause before a
    // reconnect, so a retry would show up in the counts.
    Frames(90);
    EXPECT_EQ(Count(UpdatePath), 0u);
    // One listen for each entry of the table and one for the 404.
    EXPECT_EQ(Count(ListenPath), std::size(cases) + 1) << "a failed connect is not retried";
}

// A streamed change reaches the server copy; the working copy follows it on the next frame.
TEST_F(RemoteObject, StreamedChangesReachTheWorkingCopyThroughTheUpdateLoop) {
    Connect();
    // Handing the line over directly leaves the network out: the server copy has changed when the
    // call returns, so the state before the next frame can be checked.
    object->DispatchMessage(R"(D4|[{"c":"m","p":"/rival/score","n":2,"o":0}])");
    EXPECT_EQ((*object->ServerObject())["rival"]["score"], 2);
    EXPECT_EQ(object->ServerObjectVersion(), 4);
    EXPECT_EQ(object->Value()["rival"]["score"], 0) << "the working copy is not touched by a line";
    RunFrames(1);
    EXPECT_EQ(object->Value()["rival"]["score"], 2);
    EXPECT_EQ(object->ClientObjectVersion(), 4);

    server.Push(R"(D5|[{"c":"m","p":"/rival/score","n":3,"o":2},{"c":"a","p":"/rival/done","n":true}])" "\n");
    ASSERT_TRUE(RunUntil([&] { return object->ClientObjectVersion() == 5; }));
    EXPECT_EQ(object->Value(), Json::parse(R"({"me":{"score":0},"rival":{"score":3,"done":true}})"));
    // A snapshot replaces the whole object, so me and rival are gone, and its version may jump,
    // here from 5 to 9.
    server.Push(R"(S9|{"fresh":true})" "\n");
    ASSERT_TRUE(RunUntil([&] { return object->ClientObjectVersion() == 9; }));
    EXPECT_EQ(object->Value(), Json::parse(R"({"fresh":true})"));
    EXPECT_EQ(Count(UpdatePath), 0u) << "following the server sends nothing";
}

// Lines that cannot be taken leave the server copy and its version as they were.
TEST_F(RemoteObject, LinesThatCannotBeTakenAreIgnored) {
    Connect();
    const Json before = *object->ServerObject();
    // Eighty nested arrays are well-formed JSON, so the two lines built from them are refused for
    // their depth alone.
    const std::string deep = std::string(80, '[') + std::string(80, ']');
    // Among these, the line with a good record followed by 7 shows that a change line is taken
    // whole or not at all: the score stays 0. The long version number does not fit an int, and the
    // record without n has no new value to set.
    const std::string lines[] = {
        "",
        "no message here",
        "D|[]",
        "D4[]",
        "D4|not json",
        R"(D4|{"c":"m"})",
        R"(D4|[{"c":"m","p":"/me/score","n":1,"o":0},7])",
        R"(D4|[{"c":"m","p":"/me/score"}])",
        "D99999999999|[]",
        "D4|[{\"c\":\"a\",\"p\":\"/x\",\"n\":" + deep + "}]",
        "S4|[1,2]",
        "S4|\"text\"",
        "S4|{\"a\":" + deep + "}",
        "S4|{\"a\":1",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line.substr(0, 50));
        object->DispatchMessage(line);
        EXPECT_EQ(*object->ServerObject(), before);
        EXPECT_EQ(object->ServerObjectVersion(), 3);
    }
    // The first message anywhere in a line counts; a record for a path that leads nowhere is skipped.
    object->DispatchMessage(R"(noise S2x D6|[{"c":"m","p":"/nowhere/x","n":1,"o":0},{"c":"m","p":"/me/score","n":4,"o":9}])");
    // S2 is passed over because no bar follows it, and D6 is the first real message. The score
    // goes from 0 to 4 although the record names 9 as the old value, and version 6 is taken
    // straight after 3.
    EXPECT_EQ((*object->ServerObject())["me"]["score"], 4) << "no old-value checks";
    EXPECT_EQ(object->ServerObjectVersion(), 6);
}

// An edit of the working copy goes out as one update; while the device is ahead of the stream
// its working copy is kept, and the stream catching up is adopted.
TEST_F(RemoteObject, AnEditIsSentOnceAndKeptWhileAheadOfTheStream) {
    Connect();
    Script(Update{200, Version(7)});
    // Both edits fall between two frames, so the update loop finds them together and puts them in
    // one request.
    object->Value()["me"]["score"] = 5;
    object->Value()["me"]["word"] = "KALEM";
    // The reply's payload moves the working copy to version 7 while the server copy is still at 3;
    // that gap is what the following steps test.
    ASSERT_TRUE(RunUntil([&] { return object->ClientObjectVersion() == 7; }));
    const auto bodies = UpdateBodies();
    ASSERT_EQ(bodies.size(), 1u);
    // Json is ordered_json, whose comparison also looks at the order of keys, so the expected text
    // has to list c, p, n and o as they are sent.
    EXPECT_EQ(bodies[0], Json::parse(R"({"diffs":[{"c":"m","p":"/me/score","n":5,"o":0},{"c":"a","p":"/me/word","n":"KALEM"}]})"));
    const auto update = Requests(UpdatePath).front();
    EXPECT_EQ(update.Method, "POST");
    EXPECT_EQ(update.Headers.at("content-type"), "application/json");

    server.Push(R"(D6|[{"c":"m","p":"/rival/score","n":1,"o":0}])" "\n");
    ASSERT_TRUE(RunUntil([&] { return object->ServerObjectVersion() == 6; }));
    Frames(10);
    EXPECT_EQ(object->Value()["me"]["score"], 5) << "kept while the stream is behind";
    EXPECT_EQ(object->Value()["rival"]["score"], 0);
    EXPECT_EQ(object->ClientObjectVersion(), 7);

    // With version 7 the stream has caught up, so the server copy replaces the working copy and
    // brings along the rival's score of 1 from version 6.
    server.Push(R"(D7|[{"c":"m","p":"/me/score","n":5,"o":0},{"c":"a","p":"/me/word","n":"KALEM"}])" "\n");
    ASSERT_TRUE(RunUntil([&] { return object->Value()["rival"]["score"] == 1; }));
    EXPECT_EQ(object->Value(), *object->ServerObject());
    // Adopting the server copy must not look like an edit, or a second update would follow.
    Frames(10);
    EXPECT_EQ(Count(UpdatePath), 1u);
}

// What the game changes while an update is on its way is sent by the next one, not lost.
TEST_F(RemoteObject, AnEditMadeWhileAnUpdateIsOnItsWayIsSentNext) {
    Connect();
    Script(Update{200, Version(4), true});
    Script(Update{200, Version(5)});
    object->Value()["me"]["score"] = 1;
    ASSERT_TRUE(RunUntil([&] { return UpdateWaitingAtGate(); }));
    // Changed while the first update, carrying score 1, is still held at the gate.
    object->Value()["me"]["score"] = 2;
    OpenGate();
    ASSERT_TRUE(RunUntil([&] { return object->ClientObjectVersion() == 5; }));
    const auto bodies = UpdateBodies();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["diffs"], Json::parse(R"([{"c":"m","p":"/me/score","n":1,"o":0}])"));
    // The old value is 1, not the 0 still in the server copy: the second update is measured
    // against what the first one sent.
    EXPECT_EQ(bodies[1]["diffs"], Json::parse(R"([{"c":"m","p":"/me/score","n":2,"o":1}])"));
    EXPECT_EQ(object->Value()["me"]["score"], 2);
}

// A refused update is sent again, with the same changes, half a second later.
TEST_F(RemoteObject, ARefusedUpdateIsResentAfterHalfASecond) {
    Connect();
    // Each counts as a refusal: an HTTP error, a status other than ok, a payload that is no
    // number, one too large for an int, and a reply with no fields.
    const Update refusals[] = {
        {500, "busy"},
        {200, R"({"status":"error","message":"Room is busy"})"},
        {200, R"({"status":"ok","payload":"seven"})"},
        {200, R"({"status":"ok","payload":99999999999})"},
        {200, "{}"},
    };
    for (const Update& refusal : refusals) Script(refusal);
    Script(Update{200, Version(4)});
    object->Value()["rival"] = nullptr;
    const std::size_t attempts = std::size(refusals) + 1;
    for (std::size_t sent = 1; sent < attempts; ++sent) {
        ASSERT_TRUE(RunUntil([&] { return Count(UpdatePath) == sent; }));
        const int pause = FramesUntil([&] { return Count(UpdatePath) == sent + 1; });
        // At sixty frames a second 500 ms is 30 frames; the upper bound of 90 leaves room for the
        // frames the loopback exchange takes.
        EXPECT_GE(pause, 30) << "resent after 500 ms of the frame clock, attempt " << sent;
        EXPECT_LE(pause, 90);
    }
    ASSERT_TRUE(RunUntil([&] { return object->ClientObjectVersion() == 4; }));
    const auto bodies = UpdateBodies();
    ASSERT_EQ(bodies.size(), attempts);
    for (const Json& body : bodies) EXPECT_EQ(body, bodies[0]);
    // Setting a member to null is sent as a change to null, with the whole former object as the
    // old value, not as a removal.
    EXPECT_EQ(bodies[0]["diffs"], Json::parse(R"([{"c":"m","p":"/rival","n":null,"o":{"score":0}}])"));
}

// A dropped stream is reopened after a second of the frame clock and its snapshot taken again.
TEST_F(RemoteObject, ADroppedStreamIsReopenedAfterASecond) {
    // The connect gets the version 3 snapshot, and the listens after it get version 8.
    Script({Listen{200, "text/plain", Snapshot}, Listen{200, "text/plain", R"(S8|{"me":{"score":4}})" "\n"}});
    Connect();
    ASSERT_TRUE(RunUntil([&] { return server.OpenStreams() == 1; }));
    server.DropStreams();
    const int pause = FramesUntil([&] { return Count(ListenPath) == 2; });
    // One second of the frame clock is 60 frames; the rest up to 150 covers noticing the break and
    // asking again.
    EXPECT_GE(pause, 60);
    EXPECT_LE(pause, 150);
    const Json snapshot = Json::parse(R"({"me":{"score":4}})");
    ASSERT_TRUE(RunUntil([&] { return object->Value() == snapshot; })) << "the new snapshot is adopted";
    EXPECT_EQ(object->ClientObjectVersion(), 8);
    EXPECT_FALSE(object->IsDisposed());

    server.Push(R"(D9|[{"c":"m","p":"/me/score","n":5,"o":4}])" "\n");
    ASSERT_TRUE(RunUntil([&] { return object->Value()["me"]["score"] == 5; })) << "the new stream is read";
    server.EndStreams();
    ASSERT_TRUE(RunUntil([&] { return Count(ListenPath) == 3; })) << "a stream that ends is reopened too";
}

// A reconnect the server refuses is tried again each second, except when the object is gone
// (404) or the player is no longer in it (403): then the object is disposed and asks no more.
TEST_F(RemoteObject, AReconnectRefusedBecauseTheObjectIsGoneDisposesIt) {
    struct Case {
        int Status;
        bool GivesUp;
    };
    for (const Case c : {Case{404, true}, Case{403, true}, Case{500, false}, Case{401, false}}) {
        SCOPED_TRACE(c.Status);
        {
            // Back to 0 so that this round's connect gets the snapshot; left where it was, the
            // position would select the refusal. The lock has a block of its own because Script
            // takes the same mutex, which cannot be locked twice by one thread.
            std::lock_guard lock(mutex);
            listened = 0;
        }
        Script({Listen{200, "text/plain", Snapshot}, Listen{c.Status, "application/json", "{}"}});
        // The request log runs on through the rounds, so counts are compared with this: one more
        // is the connect, two more the refused reconnect.
        const std::size_t before = Count(ListenPath);
        Connect();
        ASSERT_TRUE(RunUntil([&] { return server.OpenStreams() == 1; }));
        server.DropStreams();
        ASSERT_TRUE(RunUntil([&] { return Count(ListenPath) == before + 2; }));
        // Two and a half seconds of the frame clock, enough for another attempt after the
        // one-second pause.
        Frames(150);
        EXPECT_EQ(object->IsDisposed(), c.GivesUp);
        if (c.GivesUp) {
            EXPECT_EQ(Count(ListenPath), before + 2) << "no more requests";
        } else {
            EXPECT_GE(Count(ListenPath), before + 3) << "tried again";
        }
        if (c.GivesUp) {
            object->Value()["me"] = 1;
            Frames(40);
            EXPECT_EQ(Count(UpdatePath), 0u) << "a disposed object sends nothing";
        }
        object.reset();
        Frames(3);
    }
}

// Disposing or dropping the object ends its stream and loops wherever they wait.
TEST_F(RemoteObject, DisposingOrDroppingItEndsEverything) {
    // The three places a loop can be waiting: on the open stream, on an update's reply, and in the
    // pause before a reconnect.
    enum class Moment { Reading, Updating, Reconnecting };
    for (const Moment moment : {Moment::Reading, Moment::Updating, Moment::Reconnecting}) {
        for (const bool destroy : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "moment " << static_cast<int>(moment) << ", destroy " << destroy);
            const int closedBefore = server.ClosedByClient();
            Connect();
            ASSERT_TRUE(RunUntil([&] { return server.OpenStreams() == 1; }));
            if (moment == Moment::Updating) {
                {
                    std::lock_guard lock(mutex);
                    // The round before left the gate open, and an open gate would let this update
                    // through before the object is ended.
                    gateOpen = false;
                    atGate = false;
                }
                Script(Update{200, Version(9), true});
                object->Value()["me"]["score"] = 3;
                ASSERT_TRUE(RunUntil([&] { return UpdateWaitingAtGate(); }));
            }
            if (moment == Moment::Reconnecting) {
                server.DropStreams();
                // Twenty frames notice the break but stay well short of the 60 of the pause, so
                // the object is ended while it waits to reconnect.
                Frames(20);
            }
            const std::size_t listens = Count(ListenPath);
            // The responder records a request once it has answered it: the gated one counts already.
            const std::size_t sent = Count(UpdatePath) + (moment == Moment::Updating ? 1 : 0);
            if (destroy) {
                object.reset();
            } else {
                object->Dispose();
                EXPECT_TRUE(object->IsDisposed());
                // A second Dispose must be harmless.
                object->Dispose();
            }
            // Lets the held update be answered after the object has ended, so that a late reply is
            // part of the test.
            OpenGate();
            // In the reconnecting case the server had already dropped the stream, so the client
            // has none left to close.
            if (moment != Moment::Reconnecting) {
                EXPECT_TRUE(RunUntil([&] { return server.ClosedByClient() > closedBefore; })) << "the stream closes";
            }
            // Outlasts both the 60-frame reconnect pause and the 30-frame resend pause.
            Frames(90);
            EXPECT_EQ(Count(ListenPath), listens) << "no reconnect";
            EXPECT_EQ(Count(UpdatePath), sent) << "no update";
            if (!destroy) {
                object->Value()["me"]["score"] = 8;
                Frames(5);
                EXPECT_EQ(Count(UpdatePath), sent);
                object.reset();
            }
            Frames(3);
        }
    }
}

// A service client that goes before its object leaves the object's loops ended, not calling it.
TEST_F(RemoteObject, TheServiceGoingFirstEndsItsLoops) {
    Connect();
    ASSERT_TRUE(RunUntil([&] { return server.OpenStreams() == 1; }));
    // The object is still held by the test. The edit, the pushed line and the dropped stream that
    // follow would each give one of its loops a reason to use the service.
    service.reset();
    object->Value()["me"]["score"] = 3;
    server.Push(R"(D4|[{"c":"m","p":"/rival/score","n":1,"o":0}])" "\n");
    server.DropStreams();
    Frames(90);
    EXPECT_EQ(Count(UpdatePath), 0u);
    EXPECT_EQ(Count(ListenPath), 1u);
    object.reset();
    Frames(3);
}

TEST_F(RemoteObject, TheExitOrTheCallersTokenStopsIt) {
    Connect();
    ASSERT_TRUE(RunUntil([&] { return server.OpenStreams() == 1; }));
    exit.Cancel();
    // Checked without running a frame: cancelling the exit token disposes the object at once.
    EXPECT_TRUE(object->IsDisposed());
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 1; }));
    object->Value()["me"]["score"] = 3;
    Frames(90);
    EXPECT_EQ(Count(ListenPath), 1u);
    EXPECT_EQ(Count(UpdatePath), 0u);

    // A connect that has not seen its snapshot yet ends as cancelled with its caller's token.
    Script({Listen{200, "text/plain", "hello\n"}});
    base::CancellationTokenSource caller;
    // The caller's token is the second argument. The scripted line is no snapshot, so the connect
    // stays pending until that token is cancelled.
    auto connect = service->RemoteObject("room/12", caller.Token());
    ASSERT_TRUE(RunUntil([&] { return Count(ListenPath) == 2; }));
    Frames(5);
    caller.Cancel();
    ASSERT_TRUE(RunUntil([&] { return connect.IsCompleted(); }));
    // The connect ends as cancelled, not failed, and the stream it had opened is closed as well,
    // the second one in this test.
    EXPECT_TRUE(connect.IsCanceled());
    ASSERT_TRUE(RunUntil([&] { return server.ClosedByClient() == 2; }));
}

}  // namespace
