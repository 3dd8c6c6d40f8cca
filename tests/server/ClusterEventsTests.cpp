// Events and presence between server processes on one PostgreSQL database: two "processes" here are
// two hubs with their cluster links in one test, each pumped like its I/O thread. The database is
// the private cluster the PostgreSQL run of the server suite starts; without it these are skipped.

#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pqxx/pqxx>

#include "server/game/Secrets.h"
#include "server/http/ClusterEvents.h"

namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

// The URL of the test cluster, or "" when this run has none.
std::string TestDatabaseUrl() {
    const char* file = std::getenv("LETTRIX_TEST_POSTGRES");
    if (!file || !*file) return {};
    std::ifstream in(file);
    std::string url;
    std::getline(in, url);
    return url;
}

class RecordingStream : public server::LineStream {
public:
    void Send(std::shared_ptr<const std::string> line) override { Lines.push_back(*line); }
    void End() override { Ended = true; }
    std::vector<std::string> Lines;
    bool Ended = false;
};

// One server process: its hub, its cluster link and the work posted to its "I/O thread".
struct Process {
    Process(const std::string& url, const std::string& channel, std::chrono::milliseconds beat) {
        Link = std::make_unique<server::http::ClusterEvents>(
            Hub, url,
            [this](std::function<void()> work) {
                std::lock_guard lock(Mutex);
                Posted.push_back(std::move(work));
            },
            beat, channel);
    }
    ~Process() {
        Link.reset();
        Posted.clear();
    }
    void Pump() {
        std::deque<std::function<void()>> work;
        {
            std::lock_guard lock(Mutex);
            work.swap(Posted);
        }
        for (auto& item : work) item();
    }

    server::http::EventHub Hub;
    std::mutex Mutex;
    std::deque<std::function<void()>> Posted;
    std::unique_ptr<server::http::ClusterEvents> Link;
};

class ClusterEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        url = TestDatabaseUrl();
        if (url.empty()) GTEST_SKIP() << "no PostgreSQL test cluster in this run";
        // A channel of its own: other tests share the database at the same time.
        channel = "lettrix_test_" + server::RandomHex(server::SecureRandomSource(), 6);
    }

    std::unique_ptr<Process> Start(std::chrono::milliseconds beat = 200ms) {
        auto process = std::make_unique<Process>(url, channel, beat);
        // Connected and heard by the others: the hello has gone round.
        EXPECT_TRUE(PumpUntil([&] { return process->Link->IsConnected(); }));
        return process;
    }

    // Pumps every process until `done` holds; false after 10 s.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            for (Process* process : processes) process->Pump();
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    static Json Event(const std::string& name) {
        return Json::object({{"channel", "Social"}, {"name", name}, {"dateUtc", "2026-12-26T12:00:00Z"}, {"payload", nullptr}});
    }

    std::string url;
    std::string channel;
    std::vector<Process*> processes;
};

TEST_F(ClusterEventsTest, AnEventReachesTheStreamsOfAnotherProcessButTheCallersOwn) {
    auto a = Start();
    auto b = Start();
    processes = {a.get(), b.get()};
    RecordingStream phone, tablet, stranger;
    b->Hub.Open(7, "session-phone", phone);
    b->Hub.Open(7, "session-tablet", tablet);
    b->Hub.Open(8, "session-other", stranger);

    // The caller's session is the tablet's: its own stream does not hear of its own change.
    a->Link->Publish(7, Event("FriendRequest"), "session-tablet");
    ASSERT_TRUE(PumpUntil([&] { return !phone.Lines.empty(); }));
    const Json received = Json::parse(phone.Lines.front());
    EXPECT_EQ(received["name"], "FriendRequest");
    a->Link->Publish(8, Event("Marker"));
    ASSERT_TRUE(PumpUntil([&] { return !stranger.Lines.empty(); }));
    EXPECT_TRUE(tablet.Lines.empty());
    EXPECT_EQ(phone.Lines.size(), 1u);
    EXPECT_EQ(Json::parse(stranger.Lines.front())["name"], "Marker");
    b->Hub.EndAll();
}

TEST_F(ClusterEventsTest, PresenceFollowsStreamsOnEveryProcess) {
    auto a = Start();
    auto b = Start();
    processes = {a.get(), b.get()};
    EXPECT_FALSE(a->Link->IsOnline(5));
    RecordingStream first, second;
    b->Hub.Open(5, "s1", first);
    ASSERT_TRUE(PumpUntil([&] { return a->Link->IsOnline(5); }));
    EXPECT_TRUE(b->Link->IsOnline(5));
    // Online while any stream of his is open.
    b->Hub.Open(5, "s2", second);
    b->Hub.Closed("s1", first);
    a->Link->Publish(99, Event("Marker"));  // a round trip: what b said before it has been heard
    RecordingStream marker;
    b->Hub.Open(99, "s99", marker);
    ASSERT_TRUE(PumpUntil([&] { return a->Link->IsOnline(99); }));
    EXPECT_TRUE(a->Link->IsOnline(5));
    b->Hub.Closed("s2", second);
    EXPECT_TRUE(PumpUntil([&] { return !a->Link->IsOnline(5); }));
    b->Hub.EndAll();
}

TEST_F(ClusterEventsTest, AProcessStartedLaterLearnsWhoIsOnline) {
    auto a = Start();
    processes = {a.get()};
    RecordingStream stream;
    a->Hub.Open(11, "s", stream);
    auto b = Start();
    processes = {a.get(), b.get()};
    EXPECT_TRUE(PumpUntil([&] { return b->Link->IsOnline(11); }));
    a->Hub.EndAll();
}

TEST_F(ClusterEventsTest, TheDeadProcessesPlayersGoOfflineAfterMissedBeats) {
    auto a = Start(100ms);
    auto b = Start(100ms);
    processes = {a.get(), b.get()};
    RecordingStream stream;
    b->Hub.Open(21, "s", stream);
    ASSERT_TRUE(PumpUntil([&] { return a->Link->IsOnline(21); }));
    // Killed: it says nothing more, not even that the stream closed.
    b->Hub.SetPresenceObserver({});
    processes = {a.get()};
    b.reset();
    EXPECT_TRUE(PumpUntil([&] { return !a->Link->IsOnline(21); }));
}

TEST_F(ClusterEventsTest, NoticesFlowAgainAfterTheDatabaseDroppedTheConnection) {
    auto a = Start();
    auto b = Start();
    processes = {a.get(), b.get()};
    RecordingStream stream;
    b->Hub.Open(31, "s", stream);
    const int before = b->Link->NoticesBackendPid();
    ASSERT_NE(before, 0);
    {
        pqxx::connection admin(url);
        pqxx::nontransaction work(admin);
        work.exec_params("SELECT pg_terminate_backend($1)", before);
    }
    ASSERT_TRUE(PumpUntil([&] {
        const int now = b->Link->NoticesBackendPid();
        return now != 0 && now != before;
    }));
    a->Link->Publish(31, Event("AfterReconnect"));
    ASSERT_TRUE(PumpUntil([&] { return !stream.Lines.empty(); }));
    EXPECT_EQ(Json::parse(stream.Lines.back())["name"], "AfterReconnect");
    // Its presence was said again on reconnecting.
    EXPECT_TRUE(PumpUntil([&] { return a->Link->IsOnline(31); }));
    b->Hub.EndAll();
}

}  // namespace
