// Two real lettrix-server processes on one PostgreSQL database, as behind the cluster's proxy: a
// session made on one works on the other, a record resent to both at the same moment is applied
// once, and a call on one reaches the event stream held by the other. Only in the PostgreSQL run.

#include <thread>

#include "server/HttpTestClient.h"
#include "server/TestDatabase.h"
#include "support/ServerProcess.h"

namespace {

using server::Json;

class ClusterServerTest : public ::testing::Test {
protected:
    using Player = DevicePlayer;

    void SetUp() override {
        if (!gametest::OnPostgres()) GTEST_SKIP() << "only with several processes on one PostgreSQL database";
        ServerProcess::Options options;
        options.ExtraArguments = {"--fast-password-hashing"};
        first = std::make_unique<ServerProcess>(options);
        second = std::make_unique<ServerProcess>(options);
    }

    static Player Login(ServerProcess& server, const std::string& device) { return LoginDevice(server.Port(), device); }
    static Json Call(ServerProcess& server, const std::string& method, const Json& arguments, const Player& player) {
        RawConnection connection(server.Port());
        const HttpReply reply =
            connection.Request(PostRequest(method, arguments.dump(), "Cookie: " + player.Cookie + "\r\n"));
        EXPECT_EQ(reply.Status, 200) << method << ": " << reply.Body;
        return reply.Envelope();
    }
    // The player's wins over every rival, as the server holds them.
    static std::int64_t Wins(ServerProcess& server, const Player& player) {
        const Json counts = Call(server, "profile", Json::object(), player)["payload"]["user"]["winCounts"];
        std::int64_t wins = 0;
        for (const auto& [rival, count] : counts.items()) wins += count.get<std::int64_t>();
        return wins;
    }

    std::unique_ptr<ServerProcess> first;
    std::unique_ptr<ServerProcess> second;
};

TEST_F(ClusterServerTest, ARecordResentToTwoProcessesAtOnceIsAppliedOnce) {
    const Player ann = Login(*first, "cluster-ann");
    const std::int64_t before = Wins(*second, ann);  // the session made on the first works on the second
    constexpr int Records = 20;
    for (int i = 0; i < Records; ++i) {
        // A record that adds one each time it is applied: applied twice, it would show.
        const Json record = Json::object({{"signature", "win" + std::to_string(i)},
                                          {"type", "IncreaseWinCount"},
                                          {"dateUtc", std::int64_t{1'798'000'000'000}},
                                          {"arguments", {{"rival", "WordBot"}, {"newWinCount", before + i + 1}}}});
        const std::string body = Json::object({{"transactions", Json::array({record})}}).dump();
        // Both connections are open and the requests written before either is read.
        RawConnection one(first->Port());
        RawConnection other(second->Port());
        const std::string request = PostRequest("transaction", body, "Cookie: " + ann.Cookie + "\r\n");
        std::thread sendOne([&] { one.Send(request); });
        other.Send(request);
        sendOne.join();
        const HttpReply a = one.ReadReply();
        const HttpReply b = other.ReadReply();
        ASSERT_EQ(a.Status, 200) << a.Body;
        ASSERT_EQ(b.Status, 200) << b.Body;
        // The same answer from both: the second saw the first's ledger row.
        EXPECT_EQ(a.Envelope()["payload"], Json::array({true})) << a.Body;
        EXPECT_EQ(b.Envelope()["payload"], Json::array({true})) << b.Body;
    }
    EXPECT_EQ(Wins(*first, ann), before + Records);
    EXPECT_EQ(Wins(*second, ann), before + Records);
}

TEST_F(ClusterServerTest, ACallOnOneProcessReachesTheStreamHeldByTheOther) {
    const Player ann = Login(*first, "cluster-stream-ann");
    const Player bob = Login(*second, "cluster-stream-bob");
    RawConnection bobStream(second->Port());
    bobStream.Send(PostRequest("event", "{}", "Cookie: " + bob.Cookie + "\r\n"));
    ASSERT_EQ(bobStream.ReadHead().Status, 200);
    // Bob's stream is on the second process; the first hears of it and calls him online.
    bool online = false;
    for (int i = 0; i < 400 && !online; ++i) {
        online = Call(*first, "onlineUsers", {{"userIds", {bob.Id}}}, ann)["payload"].value(std::to_string(bob.Id), false);
        if (!online) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(online) << "the first process never saw Bob's stream";

    const Json started = Call(*first, "startNewPrivateChat", {{"userId", bob.Id}}, ann);
    ASSERT_EQ(started["payload"]["result"], "success") << started.dump();
    const Json sent = Call(*first, "sendChatMessage",
                           {{"chatId", started["payload"]["id"]}, {"dateUtc", "2026-12-26T12:00:00Z"},
                            {"payload", {{"text", "across"}}}},
                           ann);
    ASSERT_EQ(sent["payload"]["result"], "success") << sent.dump();
    std::optional<Json> event;
    while (!event) {
        const std::optional<std::string> line = bobStream.ReadLine();
        ASSERT_TRUE(line) << "no event reached Bob's stream";
        if (!line->empty()) event = Json::parse(*line);
    }
    EXPECT_EQ((*event)["channel"], "Chat");
    EXPECT_EQ((*event)["name"], "NewMessage");
    EXPECT_EQ((*event)["payload"]["id"], sent["payload"]["id"]);
    // And the message is in the store both processes read.
    const Json received = Call(*second, "receiveChatMessages", {{"lastMessageId", 0}}, bob);
    ASSERT_EQ(received["payload"].size(), 1u) << received.dump();
    EXPECT_EQ(received["payload"][0]["payload"]["text"], "across");
}

}  // namespace
