// Chat between players: one private chat per pair, read and written only by its two players,
// never by a blocked pair; messages in id order to the other player only, his event without the
// text, the sending rate limit and arguments of the wrong kind or size.

#include <gmock/gmock.h>

#include "server/GameTestSupport.h"
#include "server/game/ChatMethods.h"

namespace {

using namespace gametest;
using namespace std::chrono_literals;
using server::ChatMethods;
using ::testing::HasSubstr;

// Fixture with three logged-in players and short forms of the four chat methods. A refusal comes
// in two kinds: a reply whose "result" is "failed", which Chat and Send hand back, and a thrown
// MethodError, which ErrorOf turns into its id. A test has to use the helper that fits the refusal
// it expects.
class GameChatTest : public GameMethodsTest {
protected:
    GameChatTest() : ann(NewPlayer("device-ann")), bob(NewPlayer("device-bob")), cem(NewPlayer("device-cem")) {}

    Json Chat(const Session& from, const std::string& method, Json arguments) {
        return Call(method, arguments, from.Caller).Payload;
    }
    // The chat id "startNewPrivateChat" answers; 0 when refused.
    std::int64_t Start(const Session& from, const Session& with) {
        // Real ids are above 0, so a test can check for success with a plain "greater than 0".
        // Tests that need the reason for a refusal read the reply of Chat instead.
        const Json reply = Chat(from, "startNewPrivateChat", {{"userId", with.AccountId}});
        return reply.value("result", "") == "success" ? reply.value("id", std::int64_t{0}) : 0;
    }
    Json Send(const Session& from, std::int64_t chatId, const std::string& text) {
        // The date is a minute before the 12:00:00 at which the fixture's clock starts, so it is
        // not ahead of the server and is stored as sent.
        return Chat(from, "sendChatMessage",
                    {{"chatId", chatId}, {"dateUtc", "2026-03-14T11:59:00Z"}, {"payload", {{"text", text}}}});
    }
    // The message id a send answers; 0 when refused.
    std::int64_t Sent(const Session& from, std::int64_t chatId, const std::string& text) {
        const Json reply = Send(from, chatId, text);
        return reply.value("result", "") == "success" ? reply.value("id", std::int64_t{0}) : 0;
    }
    Json Receive(const Session& as, std::int64_t lastMessageId = 0) {
        // The id is exclusive: messages after it are answered. The default of 0 lies below every
        // message id and so asks for all of them.
        return Chat(as, "receiveChatMessages", {{"lastMessageId", lastMessageId}});
    }
    // The error id of a call that must be refused with an "error" envelope.
    std::string ErrorOf(const Session& from, const std::string& method, const Json& arguments) {
        try {
            // The reply is dropped, since only a thrown MethodError counts here. A call that is
            // accepted, or refused through its payload, ends in "none", which matches no expected
            // error id.
            Call(method, arguments, from.Caller);
        } catch (const server::MethodError& e) {
            return e.ErrorId();
        }
        return "none";
    }
    bool Relate(const Session& from, const std::string& type, const Session& to) {
        // The friend records go through the same transaction call a client uses. One record is
        // sent, so one `true` in the answer means it was applied.
        return Transact(from, Json::array({Record(type, {{"friendId", to.AccountId}})})) == Json::array({true});
    }
    // `blocker` blocks `blocked` (after a request from `blocked`, the only thing one can block).
    void Block(const Session& blocker, const Session& blocked) {
        // The roles swap between the two steps: for Block(dan, ann), Ann first sends Dan a request
        // and then Dan blocks Ann.
        ASSERT_TRUE(Relate(blocked, "SendFriendRequest", blocker));
        ASSERT_TRUE(Relate(blocker, "BlockFriend", blocked));
    }
    std::vector<PublishedEvent> ChatEvents() const {
        std::vector<PublishedEvent> found;
        // Blocking and friend requests go through the same event sink, so only the "Chat" channel
        // is kept and counts before and after a block stay comparable.
        for (const PublishedEvent& published : events.Published)
            if (published.Event.value("channel", "") == "Chat") found.push_back(published);
        return found;
    }

    Session ann, bob, cem;
};

TEST_F(GameChatTest, APairHasOneChatThatOnlyItsPlayersUse) {
    const std::int64_t chat = Start(ann, bob);
    ASSERT_GT(chat, 0);
    // The pair is unordered: asking again, or from the other side, must answer the first chat's id
    // and not make a second one.
    EXPECT_EQ(Start(ann, bob), chat);
    EXPECT_EQ(Start(bob, ann), chat);
    const std::int64_t other = Start(cem, ann);
    EXPECT_GT(other, chat);

    for (const Session* player : {&ann, &bob}) {
        const Json info = Chat(*player, "getChatInfo", {{"chatId", chat}});
        // Both players get the same participants in the same order, whichever of them asks.
        EXPECT_EQ(info, Json({{"result", "success"}, {"type", "private"}, {"participantIds", {ann.AccountId, bob.AccountId}}}));
    }
    // A third player learns nothing of it, and neither does anyone of a chat that is not there.
    for (const std::int64_t id : {chat, other + 1, std::int64_t{-1}}) {
        // Cem asks for the chat he is not in, and Ann for two ids that do not exist. All three get
        // the same reason, so an outsider cannot tell a chat of others from one that is not there.
        const Json info = Chat(id == chat ? cem : ann, "getChatInfo", {{"chatId", id}});
        EXPECT_EQ(info.value("result", ""), "failed") << id;
        EXPECT_EQ(info.value("reason", ""), "There is no such chat") << id;
        EXPECT_FALSE(info.contains("participantIds")) << id;
    }

    EXPECT_EQ(Send(cem, chat, "let me in").value("result", ""), "failed");
    EXPECT_EQ(Send(ann, other + 1, "nobody").value("result", ""), "failed");
    const std::int64_t fromAnn = Sent(ann, chat, "for Bob only");
    const std::int64_t fromCem = Sent(cem, other, "for Ann only");
    ASSERT_GT(fromAnn, 0);
    // Message ids grow across chats, not within each one. That is what lets a reader follow all
    // his chats with a single last id.
    ASSERT_GT(fromCem, fromAnn);
    // Everyone reads only the others' messages of his own chats.
    EXPECT_EQ(Receive(cem), Json::array());
    const Json forBob = Receive(bob);
    ASSERT_EQ(forBob.size(), 1u);
    EXPECT_EQ(forBob[0]["id"], fromAnn);
    const Json forAnn = Receive(ann);
    ASSERT_EQ(forAnn.size(), 1u);
    EXPECT_EQ(forAnn[0]["id"], fromCem);
    EXPECT_EQ(forAnn[0]["payload"]["text"], "for Ann only");
}

TEST_F(GameChatTest, StartingAChatIsRefusedForOneselfStrangersAndBlockedPairs) {
    Session dan = NewPlayer("device-dan");
    Session eda = NewPlayer("device-eda");
    Block(dan, ann);
    Block(bob, eda);
    // The four blocked cases cover both directions for the caller and share one reason, so the
    // reply does not say who blocked whom.
    const struct {
        const char* what;
        const Session* from;
        std::int64_t userId;
        const char* reason;
    } cases[] = {
        {"oneself", &ann, ann.AccountId, "You cannot chat with yourself"},
        {"no such account", &ann, 999'999, "There is no such player"},
        {"the other blocked the caller", &ann, dan.AccountId, "You cannot chat with this player"},
        {"the caller blocked the other", &dan, ann.AccountId, "You cannot chat with this player"},
        {"blocked by the one asked", &eda, bob.AccountId, "You cannot chat with this player"},
        {"blocking the one asked", &bob, eda.AccountId, "You cannot chat with this player"},
    };
    for (const auto& c : cases) {
        const Json reply = Chat(*c.from, "startNewPrivateChat", {{"userId", c.userId}});
        // The whole reply is compared, so an extra field such as a chat id would fail the test
        // too.
        EXPECT_EQ(reply, Json({{"result", "failed"}, {"reason", c.reason}})) << c.what;
    }
    EXPECT_GT(Start(ann, bob), 0);  // an unrelated pair still may
}

TEST_F(GameChatTest, ABlockInEitherDirectionStopsMessagesOfAnExistingChat) {
    // The second round reuses the chat, the players and the messages of the first. Positions and
    // event counts are therefore read anew in each round instead of being assumed to be zero.
    for (const bool bobBlocks : {true, false}) {
        SCOPED_TRACE(bobBlocks ? "Bob blocked Ann" : "Ann blocked Bob");
        const std::int64_t chat = Start(ann, bob);
        ASSERT_GT(chat, 0);
        ASSERT_GT(Sent(ann, chat, "before"), 0);
        const std::int64_t seen = Receive(bob).back()["id"];
        const Json annHolds = Receive(ann);
        // In the first round Ann has received nothing and starts from 0. In the second she already
        // holds Bob's "again" from the first, so her position is that message's id.
        const std::int64_t annSeen = annHolds.empty() ? 0 : annHolds.back()["id"].get<std::int64_t>();
        // Counted before the block is made, so the check below covers the block itself as well as
        // the two refused messages.
        const std::size_t eventsBefore = ChatEvents().size();
        if (bobBlocks)
            Block(bob, ann);
        else
            Block(ann, bob);
        for (const Session* sender : {&ann, &bob}) {
            const Json reply = Send(*sender, chat, "after");
            EXPECT_EQ(reply, Json({{"result", "failed"}, {"reason", "You cannot chat with this player"}}));
        }
        EXPECT_EQ(Receive(bob, seen), Json::array());
        EXPECT_EQ(Receive(ann, annSeen), Json::array());
        EXPECT_EQ(ChatEvents().size(), eventsBefore);
        // The block lifted and forgotten, the pair talks again.
        ASSERT_TRUE(Relate(bobBlocks ? bob : ann, "RemoveFriend", bobBlocks ? ann : bob));
        // The block ends when the one who made it removes the other. The old chat id works again
        // without a new start.
        EXPECT_GT(Sent(bob, chat, "again"), 0);
    }
}

TEST_F(GameChatTest, MessagesArriveOnceInIdOrderWithBothDates) {
    const std::int64_t chat = Start(ann, bob);
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 3; ++i) {
        // The clock moves once per round, so Ann's line and Bob's answer share a server time and
        // only their ids put them in order.
        now += 1s;
        ids.push_back(Sent(ann, chat, "line " + std::to_string(i)));
        ids.push_back(Sent(bob, chat, "answer " + std::to_string(i)));
    }
    for (std::size_t i = 1; i < ids.size(); ++i) EXPECT_GT(ids[i], ids[i - 1]);

    const Json forBob = Receive(bob);
    ASSERT_EQ(forBob.size(), 3u);
    for (std::size_t i = 0; i < forBob.size(); ++i) {
        // Ann's messages sit at the even places of `ids` and Bob's at the odd ones, so Bob's three
        // are ids[0], ids[2] and ids[4]. His own answers are not sent back to him.
        EXPECT_EQ(forBob[i]["id"], ids[2 * i]);
        EXPECT_EQ(forBob[i]["chatId"], chat);
        EXPECT_EQ(forBob[i]["fromUserId"], ann.AccountId);
        EXPECT_EQ(forBob[i]["payload"], Json({{"text", "line " + std::to_string(i)}}));
        EXPECT_EQ(forBob[i]["dateUtc"], "2026-03-14T11:59:00.000Z");
    }
    // The server's own time is kept beside the sender's: the first message was sent one second
    // after 12:00:00, while its "dateUtc" stays at 11:59:00.
    EXPECT_EQ(forBob[0]["sentDateUtc"], "2026-03-14T12:00:01.000Z");
    // Only what came after the last one held.
    const Json later = Receive(bob, ids[2]);
    // After ids[2] come ids[3], which is Bob's own, and ids[4], so one message is left.
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0]["id"], ids[4]);
    EXPECT_EQ(Receive(bob, ids[4]), Json::array());
}

TEST_F(GameChatTest, DatesAreReadInTheirFormsAndNeverLaterThanTheServersClock) {
    const std::int64_t chat = Start(ann, bob);
    // A text without a zone is read as UTC, and an offset is taken off: 10:00:00.250 at +02:00 is
    // stored as 08:00:00.250Z. A number counts milliseconds since 1970, and the one here is
    // exactly the server's time, so it is not cut back.
    const struct {
        Json date;
        const char* stored;
    } cases[] = {
        {"2026-03-14T10:00:00Z", "2026-03-14T10:00:00.000Z"},
        {"2026-03-14 10:00:00", "2026-03-14T10:00:00.000Z"},
        {"2026-03-14T10:00:00.250+02:00", "2026-03-14T08:00:00.250Z"},
        {1773489600000, "2026-03-14T12:00:00.000Z"},
        {"2030-01-01T00:00:00Z", "2026-03-14T12:00:00.000Z"},  // ahead of the server: its clock
    };
    std::int64_t last = 0;
    for (const auto& c : cases) {
        const Json reply = Chat(ann, "sendChatMessage", {{"chatId", chat}, {"dateUtc", c.date}, {"payload", {{"text", "t"}}}});
        ASSERT_EQ(reply.value("result", ""), "success") << c.date.dump();
        // Reading from the last id seen leaves just the message of this case, whatever dates the
        // earlier ones had.
        const Json received = Receive(bob, last);
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0]["dateUtc"], c.stored) << c.date.dump();
        last = received[0]["id"];
    }
}

TEST_F(GameChatTest, OneCallAnswersAtMostTwoHundredMessages) {
    const std::int64_t chat = Start(ann, bob);
    for (int i = 0; i < 205; ++i) {
        // A second passes between messages so that the sending rate limit does not stop the test
        // before it has enough of them.
        now += 1s;
        ASSERT_GT(Sent(ann, chat, std::to_string(i)), 0) << i;
    }
    const Json first = Receive(bob);
    ASSERT_EQ(first.size(), ChatMethods::MaximumMessagesPerCall);
    EXPECT_EQ(first.front()["payload"]["text"], "0");
    // The last id of a full answer is the start of the next one. The first call takes texts "0" to
    // "199", and the second the five from "200" to "204", with no gap or repeat.
    const Json rest = Receive(bob, first.back()["id"]);
    ASSERT_EQ(rest.size(), 5u);
    EXPECT_EQ(rest.back()["payload"]["text"], "204");
}

TEST_F(GameChatTest, TheRecipientIsToldOfANewMessageWithoutItsText) {
    const std::int64_t chat = Start(ann, bob);
    Start(cem, ann);
    // Cleared after both chats are set up, so that what is found below comes from the message
    // alone.
    events.Published.clear();
    const std::int64_t id = Sent(ann, chat, "secret words");
    const std::vector<PublishedEvent> told = ChatEvents();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].AccountId, bob.AccountId);
    EXPECT_EQ(told[0].ExceptSessionId, "");  // every stream of his
    // The event carries only the two ids. The recipient has to fetch the words with
    // "receiveChatMessages", where his right to read them is checked.
    EXPECT_EQ(told[0].Event, Json({{"channel", "Chat"},
                                   {"name", "NewMessage"},
                                   {"dateUtc", "2026-03-14T12:00:00.000Z"},
                                   {"payload", {{"chatId", chat}, {"id", id}}}}));
    EXPECT_THAT(told[0].Event.dump(), ::testing::Not(HasSubstr("secret")));
    // A refused message tells no one.
    Send(cem, chat, "intruder");
    EXPECT_EQ(ChatEvents().size(), 1u);
}

TEST_F(GameChatTest, ASenderOverTheRateLimitIsRefusedAndNothingIsKept) {
    const std::int64_t chat = Start(ann, bob);
    const std::int64_t withCem = Start(ann, cem);
    // The messages alternate between two chats, odd `i` to Bob and even `i` to Cem, so neither
    // chat reaches the limit by itself. The refusal below shows that the count is kept per sender.
    for (int i = 0; i < ChatMethods::MaximumMessagesPerWindow; ++i)
        ASSERT_GT(Sent(ann, i % 2 ? chat : withCem, "m"), 0) << i;
    const std::size_t told = ChatEvents().size();
    const Json tooMany = Json({{"chatId", chat}, {"dateUtc", "2026-03-14T12:00:00Z"}, {"payload", {{"text", "one more"}}}});
    EXPECT_EQ(ErrorOf(ann, "sendChatMessage", tooMany), "RateLimited");
    EXPECT_EQ(ChatEvents().size(), told);
    // Another sender has a limit of his own.
    EXPECT_GT(Sent(bob, chat, "me too"), 0);

    // The clock stood still during the burst, so all its messages leave the window at the same
    // moment. One millisecond before that the sender is still refused, and at exactly RateWindowMs
    // he may send again.
    now += std::chrono::milliseconds(ChatMethods::RateWindowMs - 1);
    EXPECT_EQ(ErrorOf(ann, "sendChatMessage", tooMany), "RateLimited");
    now += 1ms;
    EXPECT_GT(Sent(ann, chat, "later"), 0);
    const Json forBob = Receive(bob);
    // Bob got the odd half of the burst plus "later": for a limit of 6 that would be i = 1, 3 and
    // 5, so 3 + 1 = 4. A refused "one more" that had been stored would raise the count.
    EXPECT_EQ(forBob.size(), ChatMethods::MaximumMessagesPerWindow / 2 + 1);
    EXPECT_EQ(forBob.back()["payload"]["text"], "later");
}

TEST_F(GameChatTest, ArgumentsOfTheWrongKindOrSizeAreRefusedAndChangeNothing) {
    const std::int64_t chat = Start(ann, bob);
    // Builds a call that is valid apart from what the case puts in, so that a refusal can only
    // come from that one argument.
    const auto message = [&](Json payload, Json date = "2026-03-14T12:00:00Z") {
        return Json({{"chatId", chat}, {"dateUtc", std::move(date)}, {"payload", std::move(payload)}});
    };
    const std::string thousand(ChatMethods::MaximumTextCharacters, 'a');
    // {"text":"…","pad":"…"} of exactly the largest size.
    const auto padded = [](std::size_t bytes) {
        // The frame {"pad":""} takes 10 bytes, and the filler makes up the rest: for 50 bytes it
        // is 40 letters. This allows one payload of exactly the limit and one a single byte over
        // it.
        return Json({{"pad", std::string(bytes - std::string(R"({"pad":""})").size(), 'p')}});
    };
    // The huge user id is the largest unsigned 64-bit number. It is a whole number in JSON but
    // does not fit the signed 64-bit ids used here, so it must be refused and not wrapped to -1.
    const struct {
        const char* what;
        const char* method;
        Json arguments;
    } cases[] = {
        {"no user id", "startNewPrivateChat", Json::object()},
        {"a text user id", "startNewPrivateChat", {{"userId", "2"}}},
        {"a fractional user id", "startNewPrivateChat", {{"userId", 2.5}}},
        {"a huge user id", "startNewPrivateChat", {{"userId", 18446744073709551615ULL}}},
        {"no chat id", "getChatInfo", {{"id", chat}}},
        {"a null chat id", "getChatInfo", {{"chatId", nullptr}}},
        {"a text chat id", "sendChatMessage", {{"chatId", "1"}, {"dateUtc", "2026-03-14T12:00:00Z"}, {"payload", {{"text", "x"}}}}},
        {"no payload", "sendChatMessage", {{"chatId", chat}, {"dateUtc", "2026-03-14T12:00:00Z"}}},
        {"a text payload", "sendChatMessage", message("hello")},
        {"an array payload", "sendChatMessage", message(Json::array({"hello"}))},
        {"a number as text", "sendChatMessage", message({{"text", 5}})},
        {"a text too long", "sendChatMessage", message({{"text", thousand + "a"}})},
        {"a payload too large", "sendChatMessage", message(padded(ChatMethods::MaximumPayloadBytes + 1))},
        {"no date", "sendChatMessage", {{"chatId", chat}, {"payload", {{"text", "x"}}}}},
        {"a date that is no date", "sendChatMessage", message({{"text", "x"}}, "yesterday")},
        {"an impossible date", "sendChatMessage", message({{"text", "x"}}, "2026-02-30T12:00:00Z")},
        {"a date too long", "sendChatMessage", message({{"text", "x"}}, "2026-03-14T12:00:00" + std::string(40, '0') + "Z")},
        {"a date before 1970", "sendChatMessage", message({{"text", "x"}}, -5)},
        {"a boolean date", "sendChatMessage", message({{"text", "x"}}, true)},
        {"no last id", "receiveChatMessages", Json::object()},
        {"a text last id", "receiveChatMessages", {{"lastMessageId", "0"}}},
        {"arguments that are no object", "receiveChatMessages", Json::array({0})},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf(ann, c.method, c.arguments), "InvalidArguments") << c.what;
    // Some cases differ from a good message in one argument only, so an empty inbox shows that
    // none was stored before its refusal.
    EXPECT_EQ(Receive(bob), Json::array());

    // The largest of each is taken, and Turkish letters count as one character each.
    EXPECT_GT(Sent(ann, chat, thousand), 0);
    std::string turkish;
    for (int i = 0; i < 150; ++i) turkish += "ğüşıöç";  // 900 characters, 1,800 bytes
    EXPECT_GT(Sent(ann, chat, turkish), 0);
    EXPECT_EQ(Chat(ann, "sendChatMessage", message(padded(ChatMethods::MaximumPayloadBytes)))["result"], "success");
    // A payload need not have a "text". Other fields are kept and come back as they were sent.
    EXPECT_EQ(Chat(ann, "sendChatMessage", message({{"sticker", "owl"}, {"size", 3}}))["result"], "success");
    const Json forBob = Receive(bob);
    // Just the four accepted messages are there, in the order sent, so the sticker is at index 3.
    ASSERT_EQ(forBob.size(), 4u);
    EXPECT_EQ(forBob[3]["payload"], Json({{"sticker", "owl"}, {"size", 3}}));
}

TEST_F(GameChatTest, ChatNeedsASession) {
    for (const char* method : {"startNewPrivateChat", "getChatInfo", "sendChatMessage", "receiveChatMessages"}) {
        // Checked first so that a misspelt or unregistered name fails here, and not through one of
        // the checks below.
        EXPECT_TRUE(methods->Knows(method)) << method;
        EXPECT_TRUE(methods->NeedsSession(method)) << method;
        // Empty arguments would be refused as InvalidArguments for a player with a session.
        // Getting UnauthorizedError shows that the session is checked before the arguments are
        // looked at.
        EXPECT_THROW(Call(method, Json::object(), server::Caller{}), server::UnauthorizedError) << method;
    }
}

}  // namespace
