// The service client over HTTP against a loopback responder: the wire format of a call, the
// session cookie, HTTP failures and addresses.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/HttpTavrinTransport.h"
#include "net/TavrinService.h"
#include "support/HeadlessLoop.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Response = LoopbackHttpServer::Response;

// Answers like the game server: "/lettrix/login" opens a session, "/lettrix/denied" is refused
// with 401, anything else echoes its arguments as the payload.
Response GameServer(const LoopbackHttpServer::Request& request) {
    Response response;
    if (request.Path == "/lettrix/login") response.ExtraHeaders.push_back("Set-Cookie: session=s-42; Path=/; HttpOnly");
    if (request.Path == "/lettrix/denied") response.Status = 401;
    response.Body = Json::object({{"status", "ok"}, {"payload", Json::parse(request.Body)}}).dump();
    return response;
}

class HttpService : public ::testing::Test, protected HeadlessLoop {
protected:
    HttpService() {
        TavrinServiceHooks hooks;
        hooks.Unauthorized = [this] { ++unauthorized; };
        auto transport = std::make_unique<HttpTavrinTransport>(
            http, HttpTavrinTransport::Settings{server.Url("/lettrix/"), "Linux", "1.4.2"});
        service = std::make_unique<TavrinService>(std::move(transport), hooks);
    }

    // Frames, each pumping the HTTP client as the frame loop's network step does, until `task` ends.
    template <class T>
    bool RunUntil(base::Task<T>& task) {
        for (int i = 0; i < 2000 && !task.IsCompleted(); ++i) {
            http->Wait(5ms);
            http->Pump();
            RunFrames(1);
        }
        return task.IsCompleted();
    }
    Json Call(std::string method, Json arguments, bool keepSession = true) {
        TavrinCallOptions options;
        options.KeepSession = keepSession;
        auto call = service->Call(std::move(method), std::move(arguments), options, {});
        EXPECT_TRUE(RunUntil(call));
        return call.Result();
    }

    LoopbackHttpServer server{GameServer};
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
    std::unique_ptr<TavrinService> service;
    int unauthorized = 0;
};

TEST_F(HttpService, ACallIsAPostOfItsArgumentsToTheMethodsAddress) {
    EXPECT_EQ(Call("searchUserByTavrinId", Json::object({{"tavrinId", 7}, {"name", "Ayşe"}})),
              Json::parse(R"({"tavrinId": 7, "name": "Ayşe"})"));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/lettrix/searchUserByTavrinId");
    EXPECT_EQ(request.Body, R"({"tavrinId":7,"name":"Ayşe"})");
    EXPECT_EQ(request.Headers.at("accept-language"), "en-US");
    EXPECT_EQ(request.Headers.at("x-devicetype"), "Linux");
    EXPECT_EQ(request.Headers.at("x-clientversion"), "1.4.2");
    EXPECT_EQ(request.Headers.at("accept"), "application/json");
    EXPECT_EQ(request.Headers.at("content-type"), "application/json");
    EXPECT_EQ(request.Headers.at("content-length"), std::to_string(request.Body.size()));
    EXPECT_FALSE(request.Headers.count("expect"));
    EXPECT_FALSE(request.Headers.count("x-encryption"));
}

TEST_F(HttpService, ALoginStartsAFreshSessionThatLaterCallsCarry) {
    Call("login", Json::object(), false);
    Call("profile", Json::object());
    Call("login", Json::object(), false);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(requests[0].Headers.count("cookie"));
    ASSERT_TRUE(requests[1].Headers.count("cookie"));
    EXPECT_EQ(requests[1].Headers.at("cookie"), "session=s-42");
    EXPECT_FALSE(requests[2].Headers.count("cookie")) << "the earlier session is dropped before the login is sent";
    EXPECT_EQ(server.Connections(), 1) << "the connection is kept alive";
}

TEST_F(HttpService, A401FailsTheCallAndReportsTheLostLogin) {
    auto call = service->Call("denied", Json::object(), {}, {});
    ASSERT_TRUE(RunUntil(call));
    EXPECT_THROW(call.Result(), TavrinHttpException);
    EXPECT_EQ(unauthorized, 1);
}

TEST_F(HttpService, AServerThatIsNotThereFailsAsATransportFailure) {
    int freePort = 0;
    {
        LoopbackHttpServer gone(GameServer);
        freePort = gone.Port();
    }
    TavrinService nowhere(std::make_unique<HttpTavrinTransport>(
        http, HttpTavrinTransport::Settings{"http://127.0.0.1:" + std::to_string(freePort) + "/lettrix/", "Linux", "1"}));
    auto call = nowhere.Call("keepAlive", Json::object(), {}, {});
    ASSERT_TRUE(RunUntil(call));
    EXPECT_THROW(call.Result(), TavrinTransportException);
}

TEST_F(HttpService, MethodAddressesReplaceTheLastPathSegment) {
    struct Case {
        std::string Service, Method, Expected;
    };
    const std::vector<Case> cases{
        {"https://play.example/lettrix/", "login", "https://play.example/lettrix/login"},
        {"https://play.example/lettrix/old", "login", "https://play.example/lettrix/login"},
        {"https://play.example", "login", "https://play.example/login"},
        {"http://127.0.0.1:9000/lettrix/", "objects/5?update", "http://127.0.0.1:9000/lettrix/objects/5?update"},
    };
    for (const Case& c : cases) {
        HttpTavrinTransport transport(http, {c.Service, "Linux", "1"});
        EXPECT_EQ(transport.MethodUri(c.Method), c.Expected) << c.Service;
    }
    for (const char* bad : {"", "play.example/lettrix/", "ftp://play.example/", "https://"})
        EXPECT_THROW(HttpTavrinTransport(http, {bad, "Linux", "1"}), base::ArgumentException) << bad;
    EXPECT_THROW(HttpTavrinTransport(nullptr, {"https://play.example/", "Linux", "1"}), base::ArgumentException);
}

}  // namespace
