// Match rooms through the game's methods: the shared object's versions and streams, who may change
// what, invitations and their tokens, public matchmaking, leaving, declining and the rooms' end.

#include <algorithm>
#include <map>
#include <set>

#include "protocol/JsonDiff.h"
#include "server/GameTestSupport.h"

namespace {

using gametest::Json;
using gametest::Session;

// A listen stream that keeps what it was sent.
class RecordingStream : public server::LineStream {
public:
    // The checks sit in the stream itself, so every test that listens also verifies that nothing
    // follows End and that each line closes with a newline. The newline is cut off so that Lines
    // can be compared with plain text.
    void Send(std::shared_ptr<const std::string> line) override {
        EXPECT_FALSE(Ended) << "a line after the end: " << *line;
        EXPECT_TRUE(line->ends_with("\n"));
        Lines.push_back(line->substr(0, line->size() - 1));
    }
    void End() override { Ended = true; }

    std::vector<std::string> Lines;
    bool Ended = false;
};

// One line taken apart: a kind letter, the version, a bar and JSON. Kind 'S' brings the whole
// object, kind 'D' a list of changes leading to that version.
struct StreamLine {
    char Kind;
    std::int64_t Version;
    Json Data;
};

StreamLine Parse(const std::string& line) {
    // The first bar ends the version; later bars can only belong to the JSON, for example inside a
    // display name.
    const std::size_t bar = line.find('|');
    EXPECT_NE(bar, std::string::npos) << line;
    // For "D3|[...]" the bar is at index 2, so substr(1, 1) gives "3" and the rest is parsed as
    // JSON.
    return {line.at(0), std::stoll(line.substr(1, bar - 1)), Json::parse(line.substr(bar + 1))};
}

// The object a stream's lines build: the snapshot with every change applied, checking that the
// versions rise by one from the snapshot on.
Json Replay(const RecordingStream& stream, std::int64_t* lastVersion = nullptr) {
    EXPECT_FALSE(stream.Lines.empty());
    StreamLine first = Parse(stream.Lines.front());
    EXPECT_EQ(first.Kind, 'S');
    Json object = first.Data;
    // The first version need not be 1: a player who starts listening later gets a snapshot at the
    // room's current version.
    std::int64_t version = first.Version;
    for (std::size_t i = 1; i < stream.Lines.size(); ++i) {
        const StreamLine line = Parse(stream.Lines[i]);
        EXPECT_EQ(line.Kind, 'D') << stream.Lines[i];
        EXPECT_EQ(line.Version, version + 1) << stream.Lines[i];
        version = line.Version;
        // The count returned must equal the length of the list: each record sent has to apply to
        // the object as a client would hold it at that moment.
        EXPECT_EQ(protocol::JsonDiff::ApplyDiff(object, line.Data), static_cast<int>(line.Data.size()));
    }
    if (lastVersion) *lastVersion = version;
    return object;
}

// Players act through the methods with their own sessions, while Object reads the room straight
// from the server. Tests compare the two views, usually by replaying a stream and expecting the
// server's object.
class GameRoomTest : public gametest::GameMethodsTest {
protected:
    // A new player named `name` (the name players see).
    Session Player(const std::string& name) {
        // The account's device name and the name other players see are separate; the second has to
        // be set with a record.
        Session session = NewPlayer("device-" + name);
        const Json records = Json::array({Record("UpdateDisplayName", Json::object({{"displayName", name}}))});
        EXPECT_EQ(Transact(session, records), Json::array({true}));
        return session;
    }
    Json Room(const Session& session, std::string_view method, const Json& arguments = Json::object()) {
        return Call(method, arguments, session.Caller).Payload;
    }
    std::int64_t CreatePublic(const Session& session) {
        const Json reply = Room(session, "createPublicGame");
        EXPECT_EQ(reply.value("result", ""), "success") << reply.dump();
        // A failed creation gives 0 along with the failed expectation, and a room id is expected
        // to be above 0.
        return reply.value("roomId", std::int64_t{0});
    }
    std::int64_t CreatePrivate(const Session& session, const Json& allowed, bool isFriendGame = false) {
        const Json reply =
            Room(session, "createPrivateGame", Json::object({{"allowedUserIds", allowed}, {"isFriendGame", isFriendGame}}));
        EXPECT_EQ(reply.value("result", ""), "success") << reply.dump();
        return reply.value("roomId", std::int64_t{0});
    }
    // Without a token the argument is left out altogether rather than sent as null.
    Json Join(const Session& session, std::int64_t roomId, std::optional<std::string> token = std::nullopt) {
        Json arguments = Json::object({{"roomId", roomId}});
        if (token) arguments["token"] = *token;
        return Room(session, "joinGame", arguments);
    }
    Json Leave(const Session& session, std::int64_t roomId) {
        return Room(session, "leaveGame", Json::object({{"roomId", roomId}}));
    }
    static std::string PathOf(std::int64_t roomId) { return "room/" + std::to_string(roomId); }
    // Answers the version the room has after the list; a refused list throws instead, which
    // Refusal turns into its error id.
    Json Update(const Session& session, std::int64_t roomId, const Json& diffs) {
        return methods->Update(PathOf(roomId), Json::object({{"diffs", diffs}}), session.Caller);
    }
    // The stream goes on receiving lines after this returns, so it has to stay alive until
    // StopListening, the room's end or the last change made to the room.
    void Listen(const Session& session, std::int64_t roomId, RecordingStream& stream) {
        methods->Listen(PathOf(roomId), session.Caller, stream);
    }
    // For a room that is gone this fails the expectation and gives null, so the test can run on to
    // its next checks.
    Json Object(std::int64_t roomId) {
        const std::optional<Json> object = methods->Rooms().Object(roomId);
        EXPECT_TRUE(object.has_value()) << "room " << roomId << " is gone";
        return object.value_or(Json());
    }
    // Builds a change to the entry of `session`: for account 7 and catches 2 the path is
    // "/players/7/catches" and "n" is 2. Passing another player's session aims the change at that
    // player's entry. "o" is 0 whatever the current value, since the server decides by the new
    // one.
    static Json Set(const Session& session, const std::string& member, Json value) {
        return Json::object({{"c", "m"}, {"p", "/players/" + std::to_string(session.AccountId) + "/" + member},
                             {"n", std::move(value)}, {"o", 0}});
    }
    // The error id a refused call threw (empty when it was not refused).
    template <class F>
    static std::string Refusal(F call) {
        // Only a MethodError counts as a refusal; any other exception passes through and fails the
        // test.
        try {
            call();
        } catch (const server::MethodError& error) {
            return error.ErrorId();
        }
        return {};
    }
    // The invitations published to `accountId` so far.
    std::vector<Json> InvitesOf(std::int64_t accountId) const {
        // Other events published to the account are skipped, and the invitations keep the order in
        // which they were published.
        std::vector<Json> invites;
        for (const auto& published : events.Published)
            if (published.AccountId == accountId && published.Event.value("channel", "") == "Game" &&
                published.Event.value("name", "") == "Invite")
                invites.push_back(published.Event["payload"]);
        return invites;
    }
    // The test's clock in milliseconds since the epoch, the unit of the room's finishTime.
    std::int64_t NowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    }
};

// The versions here run: 1 at creation, 2 when Bob joins, 3 and 4 for one counter update each, and
// 5 for the last change. Lists that change nothing leave the version at 4.
TEST_F(GameRoomTest, TheStreamStartsWithASnapshotAndFollowsEveryChangeByVersion) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const std::int64_t roomId = CreatePublic(ann);
    EXPECT_GT(roomId, 0);
    // Room ids have to fit a positive signed 32-bit integer.
    EXPECT_LE(roomId, 0x7FFF'FFFF);

    RecordingStream annStream;
    Listen(ann, roomId, annStream);
    ASSERT_EQ(annStream.Lines.size(), 1u);
    const Json ownEntry = Json::object({{"displayName", "Ann"}, {"catches", 0}, {"tryCount", 0}, {"isQuit", false}});
    // The line is compared as text, which pins the compact form as well as the values.
    EXPECT_EQ(annStream.Lines[0],
              "S1|" + Json::object({{"players", Json::object({{std::to_string(ann.AccountId), ownEntry}})},
                                    {"wordCount", 0},
                                    {"finishTime", 0},
                                    {"started", false},
                                    {"isDeclined", false}})
                          .dump());

    EXPECT_EQ(Join(bob, roomId).value("result", ""), "success");
    RecordingStream bobStream;
    Listen(bob, roomId, bobStream);
    // Bob starts listening after he joined, so his stream opens with version 2 and the join is not
    // sent to him as a change.
    EXPECT_EQ(Parse(bobStream.Lines.at(0)).Version, 2);

    // Two records in one list raise the version by one, not two.
    EXPECT_EQ(Update(ann, roomId, Json::array({Set(ann, "catches", 1), Set(ann, "tryCount", 1)})), 3);
    EXPECT_EQ(Update(bob, roomId, Json::array({Set(bob, "tryCount", 1)})), 4);
    // A change list that changes nothing answers the version it leaves, and sends nothing.
    EXPECT_EQ(Update(bob, roomId, Json::array({Set(bob, "tryCount", 1), Set(bob, "isQuit", false)})), 4);
    EXPECT_EQ(Update(ann, roomId, Json::array()), 4);

    // The snapshot and versions 2, 3 and 4; the two lists without effect sent nothing.
    EXPECT_EQ(annStream.Lines.size(), 4u);
    // Both records travel in one line, in the order they were given.
    EXPECT_EQ(annStream.Lines[2], "D3|" + Json::array({Json::object({{"c", "m"}, {"p", "/players/" + std::to_string(ann.AccountId) + "/catches"}, {"n", 1}, {"o", 0}}),
                                                       Json::object({{"c", "m"}, {"p", "/players/" + std::to_string(ann.AccountId) + "/tryCount"}, {"n", 1}, {"o", 0}})})
                                              .dump());
    std::int64_t annVersion = 0, bobVersion = 0;
    // Streams that began at different versions must still arrive at the same object.
    EXPECT_EQ(Replay(annStream, &annVersion), Object(roomId));
    EXPECT_EQ(Replay(bobStream, &bobVersion), Object(roomId));
    EXPECT_EQ(annVersion, 4);
    EXPECT_EQ(bobVersion, 4);

    // A stream that stopped gets nothing more.
    methods->StopListening(bobStream);
    EXPECT_EQ(Update(ann, roomId, Json::array({Set(ann, "catches", 2)})), 5);
    // Bob's stream keeps its three lines, versions 2 to 4, while Ann's gets version 5 as its
    // fifth.
    EXPECT_EQ(bobStream.Lines.size(), 3u);
    EXPECT_EQ(annStream.Lines.size(), 5u);
}

TEST_F(GameRoomTest, TheSecondPlayerStartsTheMatchInOneChange) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const std::int64_t roomId = CreatePublic(ann);
    RecordingStream stream;
    Listen(ann, roomId, stream);
    EXPECT_EQ(Join(bob, roomId).value("result", ""), "success");

    // Bob's entry, the start, the word count and the finish time arrive in a single line, so a
    // listener never holds a room with two players that has not started.
    ASSERT_EQ(stream.Lines.size(), 2u);
    const StreamLine start = Parse(stream.Lines[1]);
    EXPECT_EQ(start.Version, 2);
    const Json object = Object(roomId);
    EXPECT_EQ(object["started"], true);
    EXPECT_EQ(object["wordCount"], 10);
    // The test's clock stands still between the join and this check, so the finish is exactly
    // 213000 ms from now.
    EXPECT_EQ(object["finishTime"], NowMs() + (210 + 3) * 1000);
    EXPECT_EQ(object["players"][std::to_string(bob.AccountId)],
              Json::object({{"displayName", "Bob"}, {"catches", 0}, {"tryCount", 0}, {"isQuit", false}}));
    EXPECT_EQ(object["players"].size(), 2u);
    EXPECT_EQ(Replay(stream), object);
}

TEST_F(GameRoomTest, OnlyAPlayersOwnCountersMayChangeAndARefusedListChangesNothing) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session eve = Player("Eve");
    const std::int64_t roomId = CreatePublic(ann);

    // Before the start nothing may count yet.
    EXPECT_EQ(Refusal([&] { Update(ann, roomId, Json::array({Set(ann, "catches", 1)})); }), "InvalidArguments");
    EXPECT_EQ(Join(bob, roomId).value("result", ""), "success");
    // These values, catches 2 and tryCount 3, are the baseline for the table: there catches 1 and
    // tryCount 2 are falls.
    ASSERT_EQ(Update(ann, roomId, Json::array({Set(ann, "catches", 2), Set(ann, "tryCount", 3)})), 3);
    RecordingStream stream;
    // Listening starts after the update, so the stream holds one line, the snapshot, and has to
    // stay at one through all the refusals.
    Listen(bob, roomId, stream);

    const std::string own = "/players/" + std::to_string(ann.AccountId);
    // Builds a record without "o". A discarded value leaves "n" out entirely, which is not the
    // same as sending null.
    const auto record = [](const std::string& change, const std::string& path, Json value) {
        Json made = Json::object({{"c", change}, {"p", path}});
        if (!value.is_discarded()) made["n"] = std::move(value);
        return made;
    };
    const Json none(Json::value_t::discarded);
    Json tooMany = Json::array();
    // Each record repeats the current tryCount and would be accepted alone, so the length of the
    // list is the sole reason for the refusal.
    for (int i = 0; i < 17; ++i) tooMany.push_back(Set(ann, "tryCount", 3));
    // Forbidden is for a change this player may not make at all: another entry, a fixed member, an
    // addition or a removal. InvalidArguments is for a malformed record, or for a counter or flag
    // of his own with a wrong type or a value out of range. Catches may reach the word count of
    // 10, so 11 is refused.
    const struct {
        const char* what;
        Json diffs;
        const char* errorId;
    } cases[] = {
        {"the rival's catches", Json::array({Set(bob, "catches", 1)}), "Forbidden"},
        {"a good record then the rival's", Json::array({Set(ann, "catches", 3), Set(bob, "catches", 1)}), "Forbidden"},
        {"his own display name", Json::array({record("m", own + "/displayName", "Winner")}), "Forbidden"},
        {"the word count", Json::array({record("m", "/wordCount", 1)}), "Forbidden"},
        {"the finish time", Json::array({record("m", "/finishTime", 0)}), "Forbidden"},
        {"started", Json::array({record("m", "/started", false)}), "Forbidden"},
        {"a member of his own", Json::array({record("a", own + "/score", 5)}), "Forbidden"},
        {"a new player", Json::array({record("a", "/players/1234", Json::object())}), "Forbidden"},
        {"the whole entry", Json::array({record("m", own, Json::object())}), "Forbidden"},
        {"a removal", Json::array({Json::object({{"c", "r"}, {"p", own + "/isQuit"}, {"o", false}})}), "Forbidden"},
        {"catches as text", Json::array({Set(ann, "catches", "3")}), "InvalidArguments"},
        {"catches as a fraction", Json::array({Set(ann, "catches", 2.5)}), "InvalidArguments"},
        {"catches below zero", Json::array({Set(ann, "catches", -1)}), "InvalidArguments"},
        {"catches falling", Json::array({Set(ann, "catches", 1)}), "InvalidArguments"},
        {"catches past the word count", Json::array({Set(ann, "catches", 11)}), "InvalidArguments"},
        {"tries falling", Json::array({Set(ann, "tryCount", 2)}), "InvalidArguments"},
        {"tries past the bound", Json::array({Set(ann, "tryCount", 1001)}), "InvalidArguments"},
        {"isQuit as a number", Json::array({Set(ann, "isQuit", 1)}), "InvalidArguments"},
        {"no new value", Json::array({record("m", own + "/catches", none)}), "InvalidArguments"},
        {"an unknown kind", Json::array({record("x", own + "/catches", 3)}), "InvalidArguments"},
        {"a path that is not UTF-8", Json::array({record("m", own + "/%FF", 3)}), "InvalidArguments"},
        {"a path that is no text", Json::array({Json::object({{"c", "m"}, {"p", 5}, {"n", 3}})}), "InvalidArguments"},
        {"an unknown record member", Json::array({Json::object({{"c", "m"}, {"p", own + "/catches"}, {"n", 3}, {"x", 1}})}),
         "InvalidArguments"},
        {"a record that is no object", Json::array({5}), "InvalidArguments"},
        {"a list that is no list", Set(ann, "catches", 3), "InvalidArguments"},
        {"too many records", tooMany, "InvalidArguments"},
    };
    const Json before = Object(roomId);
    for (const auto& refused : cases) {
        EXPECT_EQ(Refusal([&] { Update(ann, roomId, refused.diffs); }), refused.errorId) << refused.what;
        // The second case begins with a valid record, catches 3, so an unchanged object shows that
        // a list is applied as a whole or not at all.
        EXPECT_EQ(Object(roomId), before) << refused.what;
        EXPECT_EQ(stream.Lines.size(), 1u) << refused.what;
    }
    // A player who is no player of the room, and a room that is not there.
    EXPECT_EQ(Refusal([&] { Update(eve, roomId, Json::array({Set(eve, "catches", 1)})); }), "Forbidden");
    // Even an empty list is refused for a room that does not exist, and a path whose id is not a
    // number gets the same answer.
    EXPECT_EQ(Refusal([&] { Update(ann, roomId + 1, Json::array()); }), "NotFound");
    EXPECT_EQ(Refusal([&] { methods->Update("room/x", Json::object({{"diffs", Json::array()}}), ann.Caller); }), "NotFound");
    RecordingStream eveStream;
    // Watching is limited to the room's players too, and a refused listener is sent no line, not
    // even the snapshot.
    EXPECT_EQ(Refusal([&] { Listen(eve, roomId, eveStream); }), "Forbidden");
    EXPECT_EQ(Refusal([&] { Listen(eve, roomId + 1, eveStream); }), "NotFound");
    EXPECT_TRUE(eveStream.Lines.empty());

    // "o" may lag; the new values decide. Quitting is for good, and freezes the counters.
    EXPECT_EQ(Update(ann, roomId, Json::array({Set(ann, "catches", 4), Set(ann, "isQuit", true)})), 4);
    // The list before this could raise catches and quit together. From then on the flag cannot be
    // taken back, and catches 5 is refused although it would otherwise be in range.
    EXPECT_EQ(Refusal([&] { Update(ann, roomId, Json::array({Set(ann, "isQuit", false)})); }), "InvalidArguments");
    EXPECT_EQ(Refusal([&] { Update(ann, roomId, Json::array({Set(ann, "catches", 5)})); }), "InvalidArguments");
    EXPECT_FALSE(methods->Rooms().RoomOf(ann.AccountId).has_value()) << "a player who quit is free to play again";
}

TEST_F(GameRoomTest, InvitationsCarryTokensValidOnceForTheirOwnPlayer) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session cid = Player("Cid");
    const Session eve = Player("Eve");
    // The list names Bob twice, Ann herself and an id without an account, to show that these
    // neither fail the creation nor lead to extra invitations.
    const std::int64_t roomId = CreatePrivate(
        ann, Json::array({bob.AccountId, ann.AccountId, bob.AccountId, cid.AccountId, 987654321}), true);

    // One invitation each to Bob and Cid; none to Ann herself or to an account that is not there.
    const std::vector<Json> bobInvites = InvitesOf(bob.AccountId);
    const std::vector<Json> cidInvites = InvitesOf(cid.AccountId);
    ASSERT_EQ(bobInvites.size(), 1u);
    ASSERT_EQ(cidInvites.size(), 1u);
    EXPECT_TRUE(InvitesOf(ann.AccountId).empty());
    EXPECT_TRUE(InvitesOf(987654321).empty());
    EXPECT_EQ(bobInvites[0]["displayName"], "Ann");
    EXPECT_EQ(bobInvites[0]["roomId"], roomId);
    const std::string bobToken = bobInvites[0]["joinToken"].get<std::string>();
    const std::string cidToken = cidInvites[0]["joinToken"].get<std::string>();
    EXPECT_GE(bobToken.size(), 32u);
    EXPECT_NE(bobToken, cidToken);
    // Cid's token may appear only in events sent to Cid, since whoever else saw it could try to
    // use it.
    for (const auto& published : events.Published)
        EXPECT_TRUE(published.AccountId == cid.AccountId || published.Event.dump().find(cidToken) == std::string::npos);

    // The invited player finds the room again with his own token.
    const Json offer = Room(cid, "searchAvailablePrivateGame");
    // The search repeats the token already sent in the invitation instead of making a new one, so
    // either of them lets Cid in.
    EXPECT_EQ(offer, Json::object({{"result", "success"},
                                   {"room", Json::object({{"roomId", roomId}, {"joinToken", cidToken}, {"displayName", "Ann"}})}}));
    EXPECT_EQ(Room(eve, "searchAvailablePrivateGame"), Json::object({{"result", "failed"}}));

    // The made-up token is as long as a real one, so its length cannot be what gives it away.
    // Eve's attempt shows that a real token is tied to the account it was made for.
    const struct {
        const char* what;
        const Session& who;
        std::optional<std::string> token;
    } refused[] = {
        {"no token", bob, std::nullopt},
        {"another player's token", bob, cidToken},
        {"a made-up token", bob, std::string(bobToken.size(), '0')},
        {"a player not invited, with a real token", eve, bobToken},
    };
    for (const auto& attempt : refused) {
        const Json reply = Join(attempt.who, roomId, attempt.token);
        // A refused join is an ordinary reply with a reason for the player, not a thrown error as
        // with Update.
        EXPECT_EQ(reply.value("result", ""), "failed") << attempt.what;
        EXPECT_FALSE(reply.value("reason", "").empty()) << attempt.what;
    }
    EXPECT_EQ(Object(roomId)["players"].size(), 1u);

    EXPECT_EQ(Join(bob, roomId, bobToken).value("result", ""), "success");
    // The second join succeeds because Bob is already in the room, not because his token can be
    // used twice; the check after he leaves shows that it cannot.
    EXPECT_EQ(Join(bob, roomId, bobToken).value("result", ""), "success") << "joining again the room one is in";
    EXPECT_EQ(Object(roomId)["started"], true);
    // Cid's own token is still unused, but a started match takes nobody else, and the search stops
    // offering the room.
    EXPECT_EQ(Join(cid, roomId, cidToken).value("reason", ""), "This game has already started");
    EXPECT_EQ(Room(cid, "searchAvailablePrivateGame"), Json::object({{"result", "failed"}}));

    // Having left the started match, the spent token does not let him back in.
    EXPECT_EQ(Leave(bob, roomId).value("result", ""), "success");
    EXPECT_EQ(Join(bob, roomId, bobToken).value("result", ""), "failed");

    // A declined invitation's token is spent as well.
    const Session dan = Player("Dan");
    const std::int64_t second = CreatePrivate(eve, Json::array({dan.AccountId}));
    const std::string danToken = InvitesOf(dan.AccountId).at(0)["joinToken"].get<std::string>();
    // Declining answers null; its effect shows in the reason given to Dan's join below.
    EXPECT_EQ(Room(dan, "declineMultiplayerGame", Json::object({{"roomId", second}})), nullptr);
    EXPECT_EQ(Join(dan, second, danToken).value("reason", ""), "This invitation has already been used");
    EXPECT_EQ(Join(dan, 12345, danToken).value("result", ""), "failed");
}

TEST_F(GameRoomTest, EveryInvitedPlayerDecliningMarksTheRoomDeclined) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session cid = Player("Cid");
    const Session eve = Player("Eve");
    const std::int64_t roomId = CreatePrivate(ann, Json::array({bob.AccountId, cid.AccountId}));
    RecordingStream stream;
    Listen(ann, roomId, stream);
    // The answer is null whether or not the call had any effect, so the tests have to look at the
    // room to tell.
    const auto decline = [&](const Session& who, std::int64_t room) {
        EXPECT_EQ(Room(who, "declineMultiplayerGame", Json::object({{"roomId", room}})), nullptr);
    };
    decline(bob, roomId);
    // Bob's repeat must not count as a second answer: with two players invited, counting calls
    // instead of players would mark the room declined here.
    decline(bob, roomId);
    decline(eve, roomId);        // not invited: nothing
    decline(eve, roomId + 1);    // no such room: nothing
    EXPECT_EQ(Object(roomId)["isDeclined"], false);
    // None of the four calls above changed the room, so none was sent to Ann's stream.
    EXPECT_EQ(stream.Lines.size(), 1u);
    // Cid is the last invited player without an answer, so his refusal is the one that sets the
    // flag.
    decline(cid, roomId);
    EXPECT_EQ(Object(roomId)["isDeclined"], true);
    EXPECT_EQ(Replay(stream), Object(roomId));

    // Nobody who could be invited: declined from the start.
    const std::int64_t lonely = CreatePrivate(eve, Json::array({eve.AccountId, 424242}));
    // Eve's own id and the unknown one are dropped, which leaves no one whose answer the room
    // could wait for.
    EXPECT_EQ(Object(lonely)["isDeclined"], true);
}

TEST_F(GameRoomTest, LeavingBeforeTheStartRemovesTheEntryAndAfterItQuits) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session eve = Player("Eve");

    // Alone in a room: leaving ends it and its streams.
    const std::int64_t alone = CreatePublic(ann);
    RecordingStream aloneStream;
    Listen(ann, alone, aloneStream);
    // Someone who is not in the room cannot leave it, and the attempt must not end it for Ann.
    EXPECT_EQ(Leave(eve, alone).value("result", ""), "failed");
    EXPECT_EQ(Leave(ann, alone).value("result", ""), "success");
    EXPECT_FALSE(methods->Rooms().Object(alone).has_value());
    EXPECT_TRUE(aloneStream.Ended);
    // The removal of Ann's entry has to be sent before the stream ends; RecordingStream would fail
    // on a line that came after End.
    EXPECT_EQ(Replay(aloneStream)["players"], Json::object()) << "the last change still reached the stream";
    EXPECT_EQ(Leave(ann, alone).value("result", ""), "failed");

    // A private room its creator left is gone for the invited player.
    const std::int64_t invited = CreatePrivate(ann, Json::array({bob.AccountId}));
    const std::string token = InvitesOf(bob.AccountId).at(0)["joinToken"].get<std::string>();
    EXPECT_EQ(Leave(ann, invited).value("result", ""), "success");
    // The token itself was never used; the join fails because the room ended with its creator.
    EXPECT_EQ(Join(bob, invited, token).value("reason", ""), "This game does not exist any more");

    // After the start the entry stays, marked as quit.
    const std::int64_t match = CreatePublic(ann);
    EXPECT_EQ(Join(bob, match).value("result", ""), "success");
    RecordingStream stream;
    // Ann starts listening once both are in, so her stream is a snapshot followed by the change
    // that marks Bob as quit.
    Listen(ann, match, stream);
    EXPECT_EQ(Leave(bob, match).value("result", ""), "success");
    const Json object = Object(match);
    EXPECT_EQ(object["players"][std::to_string(bob.AccountId)]["isQuit"], true);
    // Ann's room lives on after Bob goes, and his entry stays in it with the counters he had.
    EXPECT_EQ(object["players"].size(), 2u);
    EXPECT_EQ(Replay(stream), object);
    // Having quit, Bob no longer counts as in the room although his entry is still there, so
    // leaving again fails.
    EXPECT_EQ(Leave(bob, match).value("result", ""), "failed");
    EXPECT_FALSE(methods->Rooms().RoomOf(bob.AccountId).has_value());
}

TEST_F(GameRoomTest, CreatingOrJoiningAnotherRoomLeavesTheEarlierOne) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const std::int64_t first = CreatePublic(ann);
    const std::int64_t second = CreatePrivate(ann, Json::array({bob.AccountId}));
    // Ann was alone in the first room, so moving to the second ends it.
    EXPECT_FALSE(methods->Rooms().Object(first).has_value());
    EXPECT_EQ(methods->Rooms().RoomOf(ann.AccountId), second);

    // Bob's invitation outlasts the creation of his own room; using it moves him and ends that
    // room.
    const std::int64_t bobs = CreatePublic(bob);
    const std::string token = InvitesOf(bob.AccountId).at(0)["joinToken"].get<std::string>();
    EXPECT_EQ(Join(bob, second, token).value("result", ""), "success");
    EXPECT_FALSE(methods->Rooms().Object(bobs).has_value());
    EXPECT_EQ(methods->Rooms().RoomOf(bob.AccountId), second);
    // A refused join leaves the player where he was.
    const Session cid = Player("Cid");
    const std::int64_t cids = CreatePublic(cid);
    // Cid has no token and the match has started. His own room must survive the attempt, so the
    // join has to be checked before the earlier room is left.
    EXPECT_EQ(Join(cid, second).value("result", ""), "failed");
    EXPECT_EQ(methods->Rooms().RoomOf(cid.AccountId), cids);
}

// Each client runs the facade's create-or-join: search, join what was found (up to ten tries),
// else create. The schedule decides whose next call the server sees.
TEST_F(GameRoomTest, PublicMatchmakingPairsWaitingPlayersWithoutAnyoneInTwoRooms) {
    enum class Step { Search, Join, Create, Done };
    // One client's progress. `found` is the room its last search returned, and `roomId` stays 0
    // until it has a seat.
    struct Client {
        Session session;
        Step step = Step::Search;
        std::int64_t found = 0;
        int attempts = 0;
        std::int64_t roomId = 0;
    };
    const struct {
        const char* name;
        std::vector<int> order;  // indices of the clients whose step comes next, repeated until all are done
    } schedules[] = {
        {"one after the other", {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}},
        {"in turn", {0, 1, 2, 3}},
        {"in turn backwards", {3, 2, 1, 0}},
        {"pairs in step", {0, 1, 0, 1, 2, 3, 2, 3}},
    };
    // The server is the same for all the schedules, so the number keeps rising and each run gets
    // fresh accounts.
    int serial = 0;
    for (const std::size_t players : {2u, 3u, 4u}) {
        for (const auto& schedule : schedules) {
            const std::string what = std::string(schedule.name) + " with " + std::to_string(players) + " players";
            std::vector<Client> clients;
            for (std::size_t i = 0; i < players; ++i) clients.push_back({NewPlayer("mm-" + std::to_string(++serial))});
            // Makes a single call to the server per step, so other clients can act between a
            // search and the join that relies on it.
            const auto stepOf = [&](Client& client) {
                switch (client.step) {
                case Step::Search: {
                    const Json found = Room(client.session, "searchPublicGame");
                    if (found["result"] == "success") {
                        client.found = found["roomId"].get<std::int64_t>();
                        client.step = Step::Join;
                    } else {
                        client.step = Step::Create;
                    }
                    break;
                }
                case Step::Join:
                    if (Join(client.session, client.found).value("result", "") == "success") {
                        client.roomId = client.found;
                        client.step = Step::Done;
                    } else {
                        // The tenth failed join ends the client with roomId still 0, which the
                        // assertion below reports.
                        client.step = ++client.attempts > 9 ? Step::Done : Step::Search;
                    }
                    break;
                case Step::Create:
                    client.roomId = CreatePublic(client.session);
                    client.step = Step::Done;
                    break;
                case Step::Done:
                    break;
                }
            };
            // The bound turns matchmaking that never settles into a failed test instead of an
            // endless loop.
            for (int round = 0; round < 100; ++round) {
                // The orders name up to four clients; indices beyond the current number are
                // skipped.
                for (const int index : schedule.order)
                    if (static_cast<std::size_t>(index) < clients.size()) stepOf(clients[index]);
                if (std::all_of(clients.begin(), clients.end(), [](const Client& c) { return c.step == Step::Done; })) break;
            }

            std::map<std::int64_t, std::set<std::int64_t>> rooms;  // room -> players
            for (const Client& client : clients) {
                ASSERT_NE(client.roomId, 0) << what;
                EXPECT_EQ(methods->Rooms().RoomOf(client.session.AccountId), client.roomId) << what;
                const Json object = Object(client.roomId);
                // The seats come from the rooms themselves, whose player keys are account ids as
                // text, and not from what each client believes.
                for (const auto& entry : object["players"].items()) rooms[client.roomId].insert(std::stoll(entry.key()));
            }
            // Counts the rooms in which each player appears; a count of 2 means that someone sits
            // in two rooms.
            std::map<std::int64_t, int> seats;
            std::size_t started = 0;
            for (const auto& [roomId, inside] : rooms) {
                for (const std::int64_t player : inside) ++seats[player];
                started += Object(roomId)["started"].get<bool>() ? 1 : 0;
                EXPECT_LE(inside.size(), 2u) << what;
            }
            EXPECT_EQ(seats.size(), players) << what;
            for (const auto& [player, count] : seats) EXPECT_EQ(count, 1) << what << ": player " << player;
            EXPECT_EQ(started, players / 2) << what;
            // Three players make two rooms, one of them started. With two players taking turns,
            // both searches find nothing and both clients create; one started room is still
            // expected, so the second createPublicGame has to answer with the room already
            // waiting.
            EXPECT_EQ(rooms.size(), (players + 1) / 2) << what;
            // With three players one is still waiting; if he stayed, the next schedule's first
            // search would find his room and upset the counts.
            for (const Client& client : clients) Leave(client.session, client.roomId);
        }
    }
}

TEST_F(GameRoomTest, SearchingFindsTheOldestOpenPublicRoomOfAnother) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session cid = Player("Cid");
    EXPECT_EQ(Room(ann, "searchPublicGame").value("result", ""), "failed");
    const std::int64_t annRoom = CreatePublic(ann);
    EXPECT_EQ(Room(ann, "searchPublicGame").value("result", ""), "failed") << "not one's own room";
    // Bob's private room is open as well, but the public search must pass over it, even for Cid,
    // who is invited to it.
    CreatePrivate(bob, Json::array({cid.AccountId}));
    EXPECT_EQ(Room(cid, "searchPublicGame"), Json::object({{"result", "success"}, {"roomId", annRoom}}));
    now += std::chrono::seconds(1);
    EXPECT_EQ(Join(cid, annRoom).value("result", ""), "success");
    EXPECT_EQ(Room(bob, "searchPublicGame").value("result", ""), "failed") << "a started room is not open";
}

TEST_F(GameRoomTest, RoomsEndAfterTheirTimeAndTheirStreamsWithThem) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    // Times are counted from the room's opening. A match ends 213 seconds after its start and its
    // room 30 seconds later, so it is there at 242 and gone at 243. A room that never started is
    // there at 74 and gone at 75.
    const struct {
        const char* what;
        bool start;
        std::chrono::seconds stillThere;
        std::chrono::seconds gone;
    } cases[] = {
        {"a match after its finish and the grace", true, std::chrono::seconds(213 + 29), std::chrono::seconds(213 + 30)},
        {"a room that never started", false, std::chrono::seconds(74), std::chrono::seconds(75)},
    };
    for (const auto& room : cases) {
        const auto opened = now;
        const std::int64_t roomId = CreatePublic(ann);
        if (room.start) {
            // Bob joins at the moment of opening, so the match's times can be counted from there
            // as well.
            EXPECT_EQ(Join(bob, roomId).value("result", ""), "success");
        }
        RecordingStream stream;
        Listen(ann, roomId, stream);
        // Set from the opening and not added to the current time, so both checks measure from the
        // same moment.
        now = opened + room.stillThere;
        methods->Tick();
        EXPECT_TRUE(methods->Rooms().Object(roomId).has_value()) << room.what;
        EXPECT_FALSE(stream.Ended) << room.what;
        now = opened + room.gone;
        methods->Tick();
        EXPECT_FALSE(methods->Rooms().Object(roomId).has_value()) << room.what;
        EXPECT_TRUE(stream.Ended) << room.what;
        // The room's end also frees its players, which lets Ann open the next case's room without
        // leaving this one.
        EXPECT_FALSE(methods->Rooms().RoomOf(ann.AccountId).has_value()) << room.what;
        EXPECT_EQ(Refusal([&] { Update(ann, roomId, Json::array()); }), "NotFound") << room.what;
        methods->StopListening(stream);  // as the HTTP layer does when the stream closes
    }
    EXPECT_EQ(methods->Rooms().RoomCount(), 0u);
}

TEST_F(GameRoomTest, OnlineUsersAnswersEachAskedId) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    events.Online.insert(bob.AccountId);
    // The answer follows the test's set of online accounts: Ann is false although she is the one
    // asking, and an id without an entry is false rather than left out. The keys are the ids as
    // text.
    EXPECT_EQ(Room(ann, "onlineUsers", Json::object({{"userIds", Json::array({bob.AccountId, ann.AccountId, 77})}})),
              Json::object({{std::to_string(bob.AccountId), true}, {std::to_string(ann.AccountId), false}, {"77", false}}));
    // An empty question gets an empty object, not an error.
    EXPECT_EQ(Room(ann, "onlineUsers", Json::object({{"userIds", Json::array()}})), Json::object());
}

TEST_F(GameRoomTest, RoomMethodsCheckTheirArguments) {
    const Session ann = Player("Ann");
    // Covers missing members, wrong types and sizes. The lists of 501 and 201 ids hold plain
    // integers and the token of 129 characters is ordinary text, so these three are refused for
    // their length.
    const struct {
        const char* method;
        Json arguments;
    } cases[] = {
        {"onlineUsers", Json::object()},
        {"onlineUsers", Json::object({{"userIds", Json::array({"1"})}})},
        {"onlineUsers", Json::object({{"userIds", Json(std::vector<int>(501, 1))}})},
        {"createPrivateGame", Json::object({{"isFriendGame", false}})},
        {"createPrivateGame", Json::object({{"allowedUserIds", Json::array({1.5})}})},
        {"createPrivateGame", Json::object({{"allowedUserIds", Json::array()}, {"isFriendGame", "yes"}})},
        {"createPrivateGame", Json::object({{"allowedUserIds", Json(std::vector<int>(201, 1))}})},
        {"joinGame", Json::object({{"roomId", "12"}})},
        {"joinGame", Json::object({{"roomId", 12}, {"token", 5}})},
        {"joinGame", Json::object({{"roomId", 12}, {"token", std::string(129, 'a')}})},
        {"leaveGame", Json::object()},
        {"declineMultiplayerGame", Json::object({{"roomId", true}})},
    };
    for (const auto& refused : cases)
        EXPECT_EQ(Refusal([&] { Room(ann, refused.method, refused.arguments); }), "InvalidArguments")
            << refused.method << " " << refused.arguments.dump();
    // None of the refused createPrivateGame calls may have left a room behind.
    EXPECT_EQ(methods->Rooms().RoomCount(), 0u);
    // Without a session the call throws UnauthorizedError before any room is made.
    EXPECT_THROW(Call("createPublicGame", Json::object()), server::UnauthorizedError);
}

}  // namespace
