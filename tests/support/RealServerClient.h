#pragma once
// Pieces for tests of the client against the real lettrix-server (see ServerProcess.h): one HTTP
// stack per simulated device (its own cookie store), pumped by the headless loop's network step,
// frames run until a condition holds, and names that keep tests sharing one server apart.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/HttpTavrinTransport.h"
#include "platform/HttpClient.h"
#include "support/HeadlessLoop.h"
#include "support/ServerProcess.h"

// One device's HTTP client, moved on once a frame by `loop`.
class RealServerHttp {
public:
    explicit RealServerHttp(HeadlessLoop& loop)
        : _client(std::make_shared<platform::HttpClient>()),
          _pump(loop.frames.AddNetworkPump([client = _client] { client->Pump(); })) {}

    platform::HttpClient& Client() const { return *_client; }
    // A transport to the server at `serviceUri` over this client.
    std::unique_ptr<TavrinTransport> Transport(const std::string& serviceUri) const {
        return std::make_unique<HttpTavrinTransport>(_client, HttpTavrinTransport::Settings{serviceUri, "Linux", "1.0.0"});
    }

private:
    std::shared_ptr<platform::HttpClient> _client;
    engine::FrameLoop::PumpRegistration _pump;
};

// Runs frames, each after a short wait for network activity, until `done` holds; false when it
// still does not after `timeout` of real time (a bound against a hang, not a speed check).
inline bool RunFramesUntil(HeadlessLoop& loop, const RealServerHttp& http, const std::function<bool()>& done,
                           std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        http.Client().Wait(std::chrono::milliseconds(1));
        loop.RunFrames(1);
    }
    return true;
}

// A name no other test of this run uses: the running test's name, the process and a counter.
inline std::string UniqueName(const std::string& prefix) {
    static std::atomic<int> serial{0};
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return prefix + "-" + (test ? std::string(test->name()) : std::string("none")) + "-" + std::to_string(::getpid()) +
           "-" + std::to_string(++serial);
}

// How often `mark` occurs in the server's log so far.
inline std::size_t CountInLog(const ServerProcess& server, const std::string& mark) {
    const std::string log = server.Log();
    std::size_t count = 0;
    for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + mark.size())) ++count;
    return count;
}
// How many event streams the server has opened so far: a stream it has logged as opened receives
// every event published after that.
inline std::size_t EventStreamsOpened(const ServerProcess& server) { return CountInLog(server, "(stream opened)"); }
// How many event streams the server has seen end so far.
inline std::size_t EventStreamsClosed(const ServerProcess& server) { return CountInLog(server, "event stream closed"); }
