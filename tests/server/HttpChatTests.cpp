// Chat through the real lettrix-server: a chat started, a message sent, the recipient's event
// stream told and the message fetched, as the client's chat store does it.

#include "server/HttpTestClient.h"
#include "support/ServerProcess.h"

namespace {

using server::Json;

class HttpChatTest : public ::testing::Test {
protected:
    using Player = DevicePlayer;

    Player Login(const std::string& device) { return LoginDevice(server.Port(), device); }
    // The envelope of `method` called by `player`.
    Json Call(const std::string& method, const Json& arguments, const Player& player) {
        RawConnection connection(server.Port());
        const HttpReply reply = connection.Request(PostRequest(method, arguments.dump(), "Cookie: " + player.Cookie + "\r\n"));
        EXPECT_EQ(reply.Status, 200) << method << ": " << reply.Body;
        EXPECT_EQ(reply.Header("content-type"), "application/json") << method;
        return reply.Envelope();
    }
    // The next event line of `stream` that is not a heartbeat.
    static Json NextEvent(RawConnection& stream) {
        for (;;) {
            const std::optional<std::string> line = stream.ReadLine();
            if (!line) return nullptr;
            if (!line->empty()) return Json::parse(*line);
        }
    }

    ServerProcess server;
};

TEST_F(HttpChatTest, AMessageGoesFromStartToTheRecipientsStreamAndStore) {
    const Player ann = Login("http-chat-ann");
    const Player bob = Login("http-chat-bob");
    RawConnection bobStream(server.Port());
    bobStream.Send(PostRequest("event", "{}", "Cookie: " + bob.Cookie + "\r\n"));
    ASSERT_EQ(bobStream.ReadHead().Status, 200);
    // The stream is registered once a call of Bob's sees him online.
    for (int i = 0; i < 200; ++i) {
        const Json online = Call("onlineUsers", {{"userIds", {bob.Id}}}, ann);
        if (online["payload"].value(std::to_string(bob.Id), false)) break;
    }

    const Json started = Call("startNewPrivateChat", {{"userId", bob.Id}}, ann);
    ASSERT_EQ(started["payload"]["result"], "success") << started.dump();
    const std::int64_t chatId = started["payload"]["id"];
    EXPECT_EQ(Call("startNewPrivateChat", {{"userId", ann.Id}}, bob)["payload"]["id"], chatId);

    const Json sent = Call("sendChatMessage",
                           {{"chatId", chatId}, {"dateUtc", "2026-03-14T12:00:00Z"}, {"payload", {{"text", "Merhaba Bob"}}}}, ann);
    ASSERT_EQ(sent["payload"]["result"], "success") << sent.dump();
    const std::int64_t messageId = sent["payload"]["id"];

    const Json event = NextEvent(bobStream);
    EXPECT_EQ(event["channel"], "Chat");
    EXPECT_EQ(event["name"], "NewMessage");
    EXPECT_EQ(event["payload"], Json({{"chatId", chatId}, {"id", messageId}}));
    EXPECT_TRUE(event["dateUtc"].is_string());

    const Json info = Call("getChatInfo", {{"chatId", chatId}}, bob)["payload"];
    EXPECT_EQ(info["type"], "private");
    EXPECT_EQ(info["participantIds"], Json::array({ann.Id, bob.Id}));
    const Json received = Call("receiveChatMessages", {{"lastMessageId", 0}}, bob)["payload"];
    ASSERT_EQ(received.size(), 1u) << received.dump();
    EXPECT_EQ(received[0]["id"], messageId);
    EXPECT_EQ(received[0]["chatId"], chatId);
    EXPECT_EQ(received[0]["fromUserId"], ann.Id);
    EXPECT_EQ(received[0]["dateUtc"], "2026-03-14T12:00:00.000Z");
    EXPECT_TRUE(received[0]["sentDateUtc"].is_string());
    EXPECT_EQ(received[0]["payload"], Json({{"text", "Merhaba Bob"}}));
    EXPECT_EQ(Call("receiveChatMessages", {{"lastMessageId", messageId}}, bob)["payload"], Json::array());
    EXPECT_EQ(Call("receiveChatMessages", {{"lastMessageId", 0}}, ann)["payload"], Json::array());

    // Bad arguments are an error envelope; without a session the answer is 401.
    const Json bad = Call("sendChatMessage", {{"chatId", chatId}, {"dateUtc", "now"}, {"payload", "x"}}, ann);
    EXPECT_EQ(bad["status"], "error");
    EXPECT_EQ(bad["errorId"], "InvalidArguments");
    RawConnection anonymous(server.Port());
    EXPECT_EQ(anonymous.Request(PostRequest("receiveChatMessages", R"({"lastMessageId":0})")).Status, 401);
}

}  // namespace
