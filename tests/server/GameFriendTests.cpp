// Relations between players: each change seen from both sides, blocking kept in the rooms, lives
// given between friends, and the player searches.

#include <optional>
#include <set>

#include <SQLiteCpp/SQLiteCpp.h>
#include <gmock/gmock.h>

#include "server/GameTestSupport.h"
#include "server/game/FriendRules.h"
#include "server/store/SqliteStorage.h"

namespace {

using namespace gametest;
using namespace std::chrono_literals;

// The helpers go through Transact and Profile, as a client would, so a test judges a relation by
// what each player's profile shows. Only the store tests at the end of the document's friend part
// read relations straight from the database.
class GameFriendTest : public GameMethodsTest {
protected:
    // A new player named `name`.
    Session Player(const std::string& name) {
        // The name also goes into the argument of NewPlayer, so a test that wants two separate
        // players has to use two names.
        Session session = NewPlayer("device-" + name);
        // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function
        // that returns a value.
        EXPECT_EQ(Transact(session, Json::array({Record("UpdateDisplayName", {{"displayName", name}})})),
                  Json::array({true}));
        return session;
    }
    // The answer to one relation record of `from` about `to`.
    bool Relate(const Session& from, const std::string& type, const Session& to) {
        // One record is sent, so the answer has one element. Comparing with the whole array makes
        // any other answer count as a refusal, not just [false].
        Json answer = Transact(from, Json::array({Record(type, {{"friendId", to.AccountId}})}));
        return answer == Json::array({true});
    }
    // `of`'s friend entry for `about` as the profile lists it; none when there is none.
    std::optional<Json> EntryOf(const Session& of, const Session& about) {
        const Json profile = Profile(of);
        // The entry is looked up by account id, so the tests do not depend on the order in which
        // the profile lists friends.
        for (const Json& entry : profile["friends"])
            if (entry["id"] == about.AccountId) return entry;
        return std::nullopt;
    }
    std::string StatusOf(const Session& of, const Session& about) {
        // "none" means that there is no entry and "?" that an entry came without a status, so a
        // malformed entry cannot pass for a missing one.
        std::optional<Json> entry = EntryOf(of, about);
        return entry ? entry->value("status", "?") : "none";
    }
    // The order matters: b can accept only after a has asked. A failed ASSERT leaves just this
    // helper, and the calling test goes on, so its later checks may then fail as well.
    void BeFriends(const Session& a, const Session& b) {
        ASSERT_TRUE(Relate(a, "SendFriendRequest", b));
        ASSERT_TRUE(Relate(b, "AcceptFriendRequest", a));
    }
    // Looks through everything published since the list was last cleared; clear it first when the
    // question is about one step. An event that leaves out a session does not count, because a
    // change made by another player has to reach every session of this account.
    bool InvalidatedFor(const Session& session) const {
        for (const PublishedEvent& published : events.Published)
            if (published.AccountId == session.AccountId && published.Event.value("channel", "") == "Profile" &&
                published.Event.value("name", "") == "Invalidate" && published.ExceptSessionId.empty())
                return true;
        return false;
    }
};

// One record sent by one of the two players, with the answer it should get. Answer also says
// whether the other player should be notified.
struct Step {
    int Actor;  // 0: Ann, 1: Bob; the record is about the other one
    const char* Type;
    bool Answer;
};

// The steps run in order on a new pair, and the two statuses are compared after the last step. "R"
// is the side that asked, "T" the side that was asked, "F" a friend, "B1" the side that blocks and
// "B2" the side that is blocked.
struct RelationCase {
    const char* Name;
    std::vector<Step> Steps;
    const char* AnnSees;  // Ann's status for Bob ("none": no entry)
    const char* BobSees;
};

// Each relation has two sides that must change together, so every case checks both profiles. In "a
// blocked request" Ann asks and Bob blocks: Ann then sees "B2" and Bob "B1". A refused step must
// leave both statuses as they were.
TEST_F(GameFriendTest, EveryRelationChangeIsSeenFromBothSides) {
    // Two rows are easy to misread. A request that answers an open request makes the two friends,
    // just as accepting does. Unblocking brings back the pending request with "R" and "T", not a
    // friendship and not an empty relation.
    const std::vector<RelationCase> cases = {
        {"a request", {{0, "SendFriendRequest", true}}, "R", "T"},
        {"an accepted request", {{0, "SendFriendRequest", true}, {1, "AcceptFriendRequest", true}}, "F", "F"},
        {"requests sent by both", {{0, "SendFriendRequest", true}, {1, "SendFriendRequest", true}}, "F", "F"},
        {"a blocked request", {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}}, "B2", "B1"},
        {"an unblocked request",
         {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}, {1, "UnblockFriend", true}}, "R", "T"},
        {"a request withdrawn", {{0, "SendFriendRequest", true}, {0, "RemoveFriend", true}}, "none", "none"},
        {"a friend removed",
         {{0, "SendFriendRequest", true}, {1, "AcceptFriendRequest", true}, {1, "RemoveFriend", true}}, "none", "none"},
        {"a blocker forgetting the block", {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}, {1, "RemoveFriend", true}},
         "none", "none"},
        // Refused: the sender's own request, a second request, no request to act on, the wrong side.
        {"accepting one's own request", {{0, "SendFriendRequest", true}, {0, "AcceptFriendRequest", false}}, "R", "T"},
        {"a request sent twice", {{0, "SendFriendRequest", true}, {0, "SendFriendRequest", false}}, "R", "T"},
        {"accepting no request", {{0, "AcceptFriendRequest", false}}, "none", "none"},
        {"blocking no request", {{0, "BlockFriend", false}}, "none", "none"},
        {"blocking a friend", {{0, "SendFriendRequest", true}, {1, "AcceptFriendRequest", true}, {1, "BlockFriend", false}},
         "F", "F"},
        {"removing no relation", {{0, "RemoveFriend", false}}, "none", "none"},
        {"the blocked asking again",
         {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}, {0, "SendFriendRequest", false}}, "B2", "B1"},
        {"the blocked unblocking", {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}, {0, "UnblockFriend", false}},
         "B2", "B1"},
        {"the blocked removing the block",
         {{0, "SendFriendRequest", true}, {1, "BlockFriend", true}, {0, "RemoveFriend", false}}, "B2", "B1"},
    };
    int round = 0;
    for (const RelationCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The number makes the names differ between cases (Ann1 and Bob1, then Ann2 and Bob2), so
        // no relation from an earlier case carries over.
        ++round;
        const Session ann = Player("Ann" + std::to_string(round));
        const Session bob = Player("Bob" + std::to_string(round));
        // The order has to match Step::Actor, with Ann at 0 and Bob at 1. The other player is then
        // at 1 - Actor.
        const Session players[] = {ann, bob};
        for (const Step& step : c.Steps) {
            SCOPED_TRACE(step.Type);
            // Without this, the event of an earlier step would still be in the list and a refused
            // step would seem to have notified the other player.
            events.Published.clear();
            const Session& other = players[1 - step.Actor];
            EXPECT_EQ(Relate(players[step.Actor], step.Type, other), step.Answer);
            // The other player's devices hear of every change, and of nothing else.
            EXPECT_EQ(InvalidatedFor(other), step.Answer);
        }
        // Compared once the steps are done, so a refused last step also shows whether it changed
        // anything.
        EXPECT_EQ(StatusOf(ann, bob), c.AnnSees);
        EXPECT_EQ(StatusOf(bob, ann), c.BobSees);
    }
}

// A bad friendId inside a record gives the answer false for that record. It does not throw, unlike
// a bad argument of a method such as the searches below.
TEST_F(GameFriendTest, RequestsToNoOneOrToOneselfAreRefused) {
    const Session ann = Player("Ann");
    EXPECT_FALSE(Relate(ann, "SendFriendRequest", ann));
    // Two integers that belong to no account, then a text and a null where an integer is expected.
    for (const Json& friendId : {Json(999999), Json(-1), Json("2"), Json(nullptr)})
        EXPECT_EQ(Transact(ann, Json::array({Record("SendFriendRequest", {{"friendId", friendId}})})), Json::array({false}))
            << friendId.dump();
    // The refusals must leave no trace either: Ann's list is still an empty array, not missing.
    EXPECT_EQ(Profile(ann)["friends"], Json::array());
}

// The keys are compared as an exact set, so a member added to the entry fails here until someone
// decides that other players may see it. Values from the owner's profile such as life and gold are
// not among them.
TEST_F(GameFriendTest, AFriendEntryShowsOnlyTheOtherPlayersPublicMembers) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    ASSERT_TRUE(Relate(ann, "SendFriendRequest", bob));
    // Bob's view of Ann. The entry describes the other player, so the name and public id below
    // have to be Ann's.
    const std::optional<Json> entry = EntryOf(bob, ann);
    ASSERT_TRUE(entry);
    std::set<std::string> keys;
    for (const auto& [key, value] : entry->items()) keys.insert(key);
    EXPECT_EQ(keys, (std::set<std::string>{"id", "tavrinId", "displayName", "avatar", "totalPoints", "donatedLife",
                                           "status", "lifeRequested", "donatedLifeToUser"}));
    EXPECT_EQ((*entry)["displayName"], "Ann");
    EXPECT_EQ((*entry)["tavrinId"], Profile(ann)["user"]["tavrinId"]);
    EXPECT_EQ((*entry)["lifeRequested"], false);
    EXPECT_EQ((*entry)["donatedLifeToUser"], 0);
}

// The block itself has one direction, but its effect on rooms has two: neither player can bring
// the other into a room. IsBlockedBy takes the blocked player first and the blocker second.
TEST_F(GameFriendTest, ABlockKeepsThePairOutOfEachOthersRooms) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    ASSERT_TRUE(Relate(ann, "SendFriendRequest", bob));
    // A pending request alone blocks nobody, so the true two lines further down comes from the
    // block.
    EXPECT_FALSE(methods->IsBlockedBy(ann.AccountId, bob.AccountId));
    ASSERT_TRUE(Relate(bob, "BlockFriend", ann));
    EXPECT_TRUE(methods->IsBlockedBy(ann.AccountId, bob.AccountId));
    EXPECT_FALSE(methods->IsBlockedBy(bob.AccountId, ann.AccountId));

    // No invitation either way.
    events.Published.clear();
    // Both directions are tried, the blocker inviting the blocked and the reverse. The events were
    // cleared just before, so an invitation found below comes from these two calls.
    Call("createPrivateGame", Json::object({{"allowedUserIds", Json::array({ann.AccountId})}, {"isFriendGame", false}}), bob.Caller);
    Call("createPrivateGame", Json::object({{"allowedUserIds", Json::array({bob.AccountId})}, {"isFriendGame", false}}), ann.Caller);
    for (const PublishedEvent& published : events.Published) EXPECT_NE(published.Event.value("name", ""), "Invite");
    // Both leave their private rooms before the public part starts. If a player is in no room,
    // value_or sends room id 0 instead of reading an empty optional.
    Call("leaveGame", Json::object({{"roomId", methods->Rooms().RoomOf(ann.AccountId).value_or(0)}}), ann.Caller);
    Call("leaveGame", Json::object({{"roomId", methods->Rooms().RoomOf(bob.AccountId).value_or(0)}}), bob.Caller);

    // Public matching and joins keep them apart too.
    const Json bobs = Call("createPublicGame", Json::object(), bob.Caller).Payload;
    // Bob's room was opened just before, so a failed search means that it was withheld from Ann.
    // She then opens a room of her own, and its id has to differ from Bob's.
    EXPECT_EQ(Call("searchPublicGame", Json::object(), ann.Caller).Payload.value("result", ""), "failed");
    const Json anns = Call("createPublicGame", Json::object(), ann.Caller).Payload;
    EXPECT_NE(anns["roomId"], bobs["roomId"]);
    // Knowing the room id does not get round the block: a direct join is refused too.
    EXPECT_EQ(Call("joinGame", Json::object({{"roomId", bobs["roomId"]}}), ann.Caller).Payload.value("result", ""), "failed");

    // Unblocked, they meet again.
    ASSERT_TRUE(Relate(bob, "UnblockFriend", ann));
    EXPECT_FALSE(methods->IsBlockedBy(ann.AccountId, bob.AccountId));
    // The same join into the same room now succeeds, which shows that the block was the cause of
    // the earlier refusal. Ann has not left the room she opened in between.
    EXPECT_EQ(Call("joinGame", Json::object({{"roomId", bobs["roomId"]}}), ann.Caller).Payload.value("result", ""), "success");
}

// A client may send a record again when it did not get the answer. The repeat has to be answered
// as the first was, without moving another life. If both start with 5 lives, three sends leave Ann
// with 4 and Bob with 6, not 2 and 8.
TEST_F(GameFriendTest, AGivenLifeMovesExactlyOnceEvenWhenTheRecordIsResent) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    BeFriends(ann, bob);
    // The starting lives are read from the profiles, so the test does not depend on the default
    // number.
    const std::int64_t annLives = Profile(ann)["user"]["life"].get<std::int64_t>();
    const std::int64_t bobLives = Profile(bob)["user"]["life"].get<std::int64_t>();

    // Bob asks his friends; Ann's entry for him shows it.
    ASSERT_EQ(Transact(bob, Json::array({Record("RequestLife", Json::object())})), Json::array({true}));
    EXPECT_EQ(EntryOf(ann, bob).value()["lifeRequested"], true);
    EXPECT_TRUE(InvalidatedFor(ann));

    // Built once and sent unchanged, so the second and third sends are repeats and not new gifts.
    // newLife is the number Ann should have left afterwards.
    const Json gift = Json::array({Record("DonateLife", {{"friendId", bob.AccountId}, {"newLife", annLives - 1}})});
    for (int send = 0; send < 3; ++send) EXPECT_EQ(Transact(ann, gift), Json::array({true}));
    EXPECT_EQ(Profile(ann)["user"]["life"], annLives - 1);
    EXPECT_EQ(Profile(bob)["user"]["life"], bobLives + 1);
    EXPECT_EQ(EntryOf(bob, ann).value()["donatedLifeToUser"], 1);  // what Ann gave Bob, on Bob's side
    // donatedLife belongs to the player the entry describes, here Ann, while donatedLifeToUser
    // counts what that player gave to the owner of the list. That is why the latter is 1 on Bob's
    // side and 0 on Ann's.
    EXPECT_EQ(EntryOf(bob, ann).value()["donatedLife"], 1);
    EXPECT_EQ(EntryOf(ann, bob).value()["donatedLifeToUser"], 0);
    EXPECT_EQ(EntryOf(ann, bob).value()["lifeRequested"], false);  // answered

    // A second request within the minimum time is refused and marks nothing.
    now += 1h;
    events.Published.clear();
    EXPECT_EQ(Transact(bob, Json::array({Record("RequestLife", Json::object())})), Json::array({false}));
    EXPECT_EQ(EntryOf(ann, bob).value()["lifeRequested"], false);
    EXPECT_FALSE(InvalidatedFor(ann));
}

// Tries a gift to someone who is not yet a friend, then a gift from a player without lives.
// Neither may change anything.
TEST_F(GameFriendTest, LivesGoOnlyToFriendsAndOnlyFromLivesHeld) {
    const Session ann = Player("Ann");
    const Session bob = Player("Bob");
    const Session cid = Player("Cid");
    BeFriends(ann, bob);
    ASSERT_TRUE(Relate(ann, "SendFriendRequest", cid));  // a request only
    // Checked while Ann still has lives, so a lack of them cannot be the reason for this refusal.
    EXPECT_FALSE(Relate(ann, "DonateLife", cid));
    const std::int64_t lives = Profile(ann)["user"]["life"].get<std::int64_t>();
    // Takes Ann from all her lives to 0. The record states both the number before and the number
    // after.
    ASSERT_EQ(Transact(ann, Json::array({Record("SpendLife", {{"life", lives}, {"newLife", 0}})})), Json::array({true}));
    const std::int64_t bobLives = Profile(bob)["user"]["life"].get<std::int64_t>();
    EXPECT_FALSE(Relate(ann, "DonateLife", bob));
    // A refused gift must leave both sides alone: Ann does not drop below 0 and Bob gains nothing.
    EXPECT_EQ(Profile(ann)["user"]["life"], 0);
    EXPECT_EQ(Profile(bob)["user"]["life"], bobLives);
}

class GameSearchTest : public GameFriendTest {
protected:
    // Takes a Json rather than a string, so that a test can also send a number or null as the
    // name.
    Json ByName(const Session& caller, const Json& displayName) {
        return Call("searchUserByDisplayName", Json::object({{"displayName", displayName}}), caller.Caller).Payload;
    }
    // Keeps the order of the answer, so comparing the result also checks the sorting.
    static std::vector<std::string> Names(const Json& players) {
        std::vector<std::string> names;
        for (const Json& player : players) names.push_back(player.value("displayName", "?"));
        return names;
    }
    // The members of a friend entry without the three that describe a relation: status,
    // lifeRequested and donatedLifeToUser. A search may find strangers, so it has no relation to
    // show.
    static const std::set<std::string>& PublicKeys() {
        static const std::set<std::string> keys{"id", "tavrinId", "displayName", "avatar", "totalPoints", "donatedLife"};
        return keys;
    }
    static std::set<std::string> KeysOf(const Json& player) {
        std::set<std::string> keys;
        for (const auto& [key, value] : player.items()) keys.insert(key);
        return keys;
    }
};

TEST_F(GameSearchTest, ANamePrefixFindsOthersCaseIgnoredAndWildcardsTakenLiterally) {
    // The caller's own name starts with "Ada", so its absence from the results shows that the
    // caller is left out.
    const Session me = Player("Ada_me");
    // Abx and A1x are there for the query "A_". If "_" stood for any one character, as in an SQL
    // LIKE pattern, they would be found along with A_x.
    for (const char* name : {"Ada", "adam", "ADAlyn", "Bob", "A_x", "Abx", "A1x"}) Player(name);
    const struct {
        Json Query;
        std::vector<std::string> Found;
    } cases[] = {
        {"ada", {"Ada", "ADAlyn", "adam"}},  // by name, case ignored; never the caller
        {"ADAM", {"adam"}},
        {"A_", {"A_x"}},                     // "_" is no wildcard
        {"zz", {}},
        {"", {}},
        {"%", {}},                           // no name holds it
        {"A%", {}},
        {"Ada me", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Query.dump());
        const Json found = ByName(me, c.Query);
        // The order counts too. Ada, ADAlyn, adam is the order when case is ignored; sorting by
        // bytes would put ADAlyn first.
        EXPECT_EQ(Names(found), c.Found);
        for (const Json& player : found) EXPECT_EQ(KeysOf(player), PublicKeys());
    }
    // A name that is too long or not a text is an error, while a valid name that nobody has gives
    // an empty list.
    for (const Json& bad : {Json("ThirteenChars"), Json(7), Json(nullptr)})
        EXPECT_THROW(ByName(me, bad), server::MethodError) << bad.dump();
}

TEST_F(GameSearchTest, ANameSearchAnswersAtMostFiftyPlayers) {
    const Session me = Player("Me");
    // Zed0 to Zed54 give 55 matches, five more than the answer may hold.
    for (int i = 0; i < 55; ++i) Player("Zed" + std::to_string(i));
    EXPECT_EQ(ByName(me, "zed").size(), 50u);
}

TEST_F(GameSearchTest, APublicIdFindsExactlyThatPlayer) {
    const Session me = Player("Me");
    const Session ann = Player("Ann");
    const Json tavrinId = Profile(ann)["user"]["tavrinId"];
    // A public id belongs to one player, so the answer is a single object and not a list.
    const Json found = Call("searchUserByTavrinId", Json::object({{"tavrinId", tavrinId}}), me.Caller).Payload;
    EXPECT_EQ(found["id"], ann.AccountId);
    EXPECT_EQ(found["displayName"], "Ann");
    EXPECT_EQ(KeysOf(found), PublicKeys());
    // An integer that no player has gives null. The same argument as a text, or left out, is an
    // error instead.
    EXPECT_TRUE(Call("searchUserByTavrinId", Json::object({{"tavrinId", 1}}), me.Caller).Payload.is_null());
    EXPECT_THROW(Call("searchUserByTavrinId", Json::object({{"tavrinId", "123456789"}}), me.Caller), server::MethodError);
    EXPECT_THROW(Call("searchUserByTavrinId", Json::object(), me.Caller), server::MethodError);
}

// Works on the storage class directly, without the game methods. The folder comes from the base
// class, which is constructed before path, so path can be built from it.
class RelationStoreTest : public TempFolderTest {
protected:
    RelationStoreTest() : TempFolderTest("server-relations"), path(folder / "lettrix.db") {}
    std::filesystem::path path;
};

TEST_F(RelationStoreTest, AVersionTwoFileIsMigratedAndKeepsItsRows) {
    // A file as a server of version 2 left it, with rows written with its columns.
    {
        { server::SqliteStorage old(path, 2); }
        // The old storage is closed by its inner block before this connection opens, and the outer
        // block closes this one before the migration. Without OPEN_CREATE a wrong path fails here
        // instead of making an empty database.
        SQLite::Database db(path.string(), SQLite::OPEN_READWRITE);
        // Written as plain SQL, because the rows have to look as version 2 stored them, without
        // the columns added later.
        db.exec("INSERT INTO accounts (id, tavrin_id, display_name, region, avatar, life, gold, total_points, levels, "
                "win_counts, avatars, life_requested, last_life_request_ms, last_facebook_invitation_ms, show_test_ads, "
                "created_ms, life_credits, device_token) VALUES "
                "(7, 123456789, 'Ada', 'Global', 'Owl', 5, 120, 40, '{}', '{}', '[\"Owl\"]', 0, 0, 0, 0, 1, 2, 'tok'), "
                "(8, 223456789, 'Bob', 'Global', 'Fox', 3, 0, 0, '{}', '{}', '[\"Fox\"]', 0, 0, 0, 0, 1, 0, '')");
        db.exec("INSERT INTO ledger (account_id, signature, type, applied, handled_ms) VALUES (7, 'abc', 'SpendLife', 1, 5)");
        db.exec("INSERT INTO games (account_id, game_id, game_type, started_ms) VALUES (7, 'g1', 'PacedGame', 5)");
    }
    // Opened without a version, the storage brings the file up to the latest one.
    server::SqliteStorage storage(path);
    EXPECT_EQ(storage.SchemaVersion(), server::SqliteStorage::LatestVersion);
    const std::optional<server::StoredAccount> ada = storage.LoadAccount(7);
    ASSERT_TRUE(ada);
    EXPECT_EQ(ada->DisplayName, "Ada");
    EXPECT_EQ(ada->TotalPoints, 40);
    EXPECT_EQ(ada->LifeCredits, 2);
    EXPECT_EQ(ada->DeviceToken, "tok");
    EXPECT_EQ(ada->DonatedLives, 0);  // the column the migration added, at its default
    // The ledger has to survive as well: the record handled before the migration still has its
    // answer, so a repeat would not count as new.
    EXPECT_EQ(storage.LedgerAnswer(7, "abc"), true);
    EXPECT_TRUE(storage.FindGame(7, "g1"));
    EXPECT_EQ(storage.FindAccountByTavrinId(223456789).value().Id, 8);
    EXPECT_EQ(storage.FindAccountsByNamePrefix("b", 7, 50).size(), 1u);
    // The relations of the new version work on the migrated file.
    storage.SaveRelation({7, 8, "R", false, 0});
    // A relation is two rows, one for each side, with the owner first. This is the side of account
    // 8, with a life requested and two lives received.
    storage.SaveRelation({8, 7, "T", true, 2});
    // Counts the rows that account 8 owns. The row in which it is the other player does not count,
    // or this would be 2.
    EXPECT_EQ(storage.CountRelations(8), 1);
    const std::optional<server::StoredRelation> bobs = storage.LoadRelation(8, 7);
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->Status, "T");
    EXPECT_TRUE(bobs->LifeRequested);
    EXPECT_EQ(bobs->DonatedLifeToUser, 2);
    // Removes one side only, as the last check shows: account 7 still has its row. Ending a
    // relation for both players takes two calls.
    storage.RemoveRelation(8, 7);
    EXPECT_FALSE(storage.LoadRelation(8, 7));
    EXPECT_EQ(storage.ListRelations(7, 10).size(), 1u);
}

}  // namespace
