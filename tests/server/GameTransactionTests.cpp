// The transaction ledger: a real game's records accepted, each signature applied once, refused
// records changing nothing, the call as one atomic scope, the events, the profile document.

#include <fstream>

#include <gmock/gmock.h>

#include "server/GameTestSupport.h"

namespace {

using namespace gametest;
using namespace std::chrono_literals;

// Tests the transaction call by building signed records with Record, sending them through Transact
// and reading the result back through Profile. The answer is an array with one boolean for each
// record handled, in the order sent, so a test compares the whole array as well as the stored
// state. GoogleTest builds a new fixture for each test: the clock, the signature counter and the
// recorded events start over, and balances written into the records must be worked out from a new
// player's state.
class GameTransactionTest : public GameMethodsTest {
protected:
    // The records of one won game as the client writes them.
    std::vector<Json> WonGame(const std::string& id, const std::string& type, const std::string& style, int gold,
                              int newGold, int newLevel) {
        // The four records depend on this order: the game must be started before its gold can be
        // earned, and newGold and newLevel are the balances expected after the change, not amounts
        // to add. A braced list is evaluated from left to right, so the signatures are numbered in
        // the same order. The caller supplies the running totals, because nothing here knows what
        // the player already has.
        return {Record("StartGame", {{"gameId", id}, {"gameType", type}}),
                Record("EarnGold", {{"gameId", id}, {"gold", gold}, {"newGold", newGold}}),
                Record("IncreaseLevel", {{"style", style}, {"newLevel", newLevel}}),
                Record("FinishGame", {{"gameId", id}, {"won", true}})};
    }
    // The parentheses matter: they convert the whole vector into one JSON array of booleans, the
    // form in which a transaction call answers.
    static Json AllTrue(std::size_t count) { return Json(std::vector<bool>(count, true)); }
};

// Follows one player through most record types in a single call. Later records rely on what
// earlier ones left behind, so moving, adding or removing one changes the balances that the
// records after it must claim.
TEST_F(GameTransactionTest, ARealPlayersRecordsAreAllAccepted) {
    Session player = NewPlayer();
    Json log = Json::array();
    // Takes its records by value so that it can move them into the log, and accepts both the
    // vector from WonGame and a braced list.
    auto add = [&](std::vector<Json> records) {
        for (Json& record : records) log.push_back(std::move(record));
    };
    // Four different game ids, so each game can pay its 80 gold. The claimed balance runs 80, 160,
    // 240, 320 and the Pro level 1, 2, 3, 4.
    for (int game = 1; game <= 4; ++game)
        add(WonGame("game" + std::to_string(game), "ProGame", "Pro", 80, 80 * game, game));
    // The gold continues from 320: spending 300 leaves 20, the free Fox keeps it at 20, the ad's
    // 20 makes 40 and the match's 10 makes 50. Lives start at 5 and go to 6, then to 16. The
    // single life comes after the 300 gold spent and the ten lives after the invitation; a life
    // with nothing behind it is refused, as the refusal test below shows.
    add({Record("SpendGold", {{"gold", 300}, {"newGold", 20}}), Record("EarnLife", {{"life", 1}, {"newLife", 6}}),
         Record("BuyAvatar", {{"avatar", "Fox"}, {"cost", 0}, {"newGold", 20}}), Record("UpdateAvatar", {{"avatar", "Owl"}}),
         Record("UpdateDisplayName", {{"displayName", "Ada_12"}}), Record("RequestLife", Json::object()),
         Record("FacebookInvitation", Json::object()), Record("EarnLife", {{"life", 10}, {"newLife", 16}}),
         Record("EarnGold", {{"gameId", "ad"}, {"gold", 20}, {"newGold", 40}}),
         Record("UpdateLanguage", {{"language", "tr"}}), Record("UpdateDeviceToken", {{"token", "push-token:abc"}}),
         Record("StartGame", {{"gameId", "match1"}, {"gameType", "WordBotMatchGame"}}),
         Record("EarnGold", {{"gameId", "match1"}, {"gold", 10}, {"newGold", 50}}),
         Record("IncreaseWinCount", {{"rival", "WordBot"}, {"newWinCount", 1}}),
         Record("FinishGame", {{"gameId", "match1"}, {"won", true}}),
         Record("StartGame", {{"gameId", "lost1"}, {"gameType", "CasualGame"}}),
         Record("FinishGame", {{"gameId", "lost1"}, {"won", false}}), Record("DecreaseLevel", {{"style", "Pro"}, {"newLevel", 3}})});
    // The expected length comes from the log itself, so a record left unanswered fails the test
    // just as a refused one does.
    EXPECT_EQ(Transact(player, log), AllTrue(log.size()));

    const Json profile = Profile(player);
    // A reference into profile, which therefore has to stay alive while user is read.
    const Json& user = profile["user"];
    EXPECT_EQ(user["gold"], 50);
    EXPECT_EQ(user["life"], 16);
    // Points count the gold won in games and are not lowered by spending: 4 × 80 + 10 = 330. The
    // 20 gold from the ad is not in the sum, although it is in the balance.
    EXPECT_EQ(user["totalPoints"], 330);
    // Four increases and one decrease leave 3. The records write the style as "Pro", while the
    // profile's key is in lower case; the same holds for "WordBot" below.
    EXPECT_EQ(user["levels"]["pro"], 3);
    EXPECT_EQ(user["winCounts"]["wordbot"], 1);
    EXPECT_EQ(user["displayName"], "Ada_12");
    EXPECT_EQ(user["avatar"], "Owl");
    EXPECT_EQ(user["lifeRequested"], true);
    // The date comes from the fixture's clock, which this test never moves. It is written without
    // milliseconds, unlike the dateUtc of a published event.
    EXPECT_EQ(user["lastLifeRequestDate"], "2026-03-14T12:00:00Z");
    // Owl is listed though no record here buys it, so UpdateAvatar could select it. Fox was bought
    // but is not worn.
    EXPECT_EQ(profile["avatars"], Json::array({"Owl", "Fox"}));
    // Json is the ordered kind, whose objects compare equal only when their members also stand in
    // the same order, so this line fixes the order of the settings as well as their values.
    EXPECT_EQ(profile["settings"], Json::parse(R"({"language":"tr","deviceToken":""})"));  // the token stays here
}

// The log is built once and resent unchanged, so each record keeps its signature through all ten
// rounds. Calling Record again inside the loop would make new signatures, and the test would no
// longer be about resending.
TEST_F(GameTransactionTest, ALogSentTenTimesIsAppliedOnceAndAnsweredTheSameEachTime) {
    Session player = NewPlayer();
    Json log = Json::array();
    for (Json& record : WonGame("g1", "PacedGame", "Paced", 50, 50, 1)) log.push_back(std::move(record));
    // Goes in at index 2, right after EarnGold, when the balance is 50. The refusal in the middle
    // shows that the records after it are still applied: the answer is false at index 2 and true
    // at the other four places.
    log.insert(log.begin() + 2, Record("SpendGold", {{"gold", 1000}, {"newGold", 0}}));  // more than there is
    const Json expected = Json::array({true, true, false, true, true});
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(Transact(player, log), expected);
        // Moves the clock between rounds, so the repeated answers cannot depend on the call
        // arriving at the same moment. The records keep the dateUtc they were made with.
        now += 1s;
    }
    // Ten applications would have given 500 gold and claimed the level ten times; the values after
    // one round show that the repeats did nothing.
    const Json profile = Profile(player);
    EXPECT_EQ(profile["user"]["gold"], 50);
    EXPECT_EQ(profile["user"]["levels"]["paced"], 1);
    // A record repeated inside one call is answered as its first copy.
    Json twice = Json::array({Record("UpdateDisplayName", {{"displayName", "Once"}})});
    // Copies the record together with its signature, which is what makes it a duplicate; a second
    // Record call would be a separate change.
    twice.push_back(twice[0]);
    EXPECT_EQ(Transact(player, twice), AllTrue(2));
}

// Each case is meant to break one rule against a known state: 70 gold, 15 lives, Owl and Fox
// owned, g1 finished and paid, g2 started but neither paid nor finished. Changing the setup
// changes the reason for which a case is refused, possibly without failing the test.
TEST_F(GameTransactionTest, RefusedRecordsAnswerFalseAndChangeNothing) {
    Session player = NewPlayer();
    // A player with a finished game, gold, two avatars, a life request and an invitation behind them.
    Json setup = Json::array();
    for (Json& record : WonGame("g1", "PacedGame", "Paced", 50, 50, 1)) setup.push_back(std::move(record));
    // The elements of a braced list are const, so the loop takes each by value before moving it
    // on. The balances continue from g1's 50 gold: Fox is free, and the ad makes it 70. The ten
    // lives raise 5 to 15 and use up the invitation before them, so one more life has nothing to
    // pay for it.
    for (Json record : {Record("BuyAvatar", {{"avatar", "Fox"}, {"cost", 0}, {"newGold", 50}}),
                        Record("RequestLife", Json::object()), Record("FacebookInvitation", Json::object()),
                        Record("EarnLife", {{"life", 10}, {"newLife", 15}}),
                        Record("EarnGold", {{"gameId", "ad"}, {"gold", 20}, {"newGold", 70}}),
                        Record("StartGame", {{"gameId", "g2"}, {"gameType", "PracticeGame"}})})
        setup.push_back(std::move(record));
    // ASSERT stops the test here if the setup was not fully accepted, because the cases below
    // would then be refused for the wrong reasons or not at all.
    ASSERT_EQ(Transact(player, setup), AllTrue(setup.size()));
    now += 10min;  // within the ad's cool-down (30 minutes) and the life request's (4 hours)

    // One refused record, with the text that SCOPED_TRACE prints when its check fails.
    struct Case {
        const char* why;
        Json record;
    };
    // The records are made after the clock has moved, so their dateUtc is the later time. Claimed
    // balances mostly follow the sum the record implies, to leave the intended rule as the reason
    // for refusal: the second payment for g1 claims 120, which is 70 + 50, and the Cat for 150
    // claims -80, which is 70 - 150.
    const std::vector<Case> cases = {
        {"more lives than there are", Record("SpendLife", {{"life", 16}, {"newLife", 0}})},
        {"a negative life", Record("SpendLife", {{"life", -1}, {"newLife", 16}})},
        {"a life as text", Record("SpendLife", {{"life", "1"}, {"newLife", 14}})},
        {"lives not paid for", Record("EarnLife", {{"life", 1}, {"newLife", 16}})},
        {"more gold than there is", Record("SpendGold", {{"gold", 71}, {"newGold", 0}})},
        {"negative gold", Record("SpendGold", {{"gold", -5}, {"newGold", 75}})},
        {"gold of a game never started", Record("EarnGold", {{"gameId", "nope"}, {"gold", 10}, {"newGold", 80}})},
        {"gold of a game paid already", Record("EarnGold", {{"gameId", "g1"}, {"gold", 50}, {"newGold", 120}})},
        {"more gold than the game gives", Record("EarnGold", {{"gameId", "g2"}, {"gold", 11}, {"newGold", 81}})},
        {"gold taken away", Record("EarnGold", {{"gameId", "g2"}, {"gold", -70}, {"newGold", 0}})},
        {"an ad's prize too large", Record("EarnGold", {{"gameId", "ad"}, {"gold", 21}, {"newGold", 91}})},
        {"an ad before the cool-down ended", Record("EarnGold", {{"gameId", "ad"}, {"gold", 20}, {"newGold", 90}})},
        {"a style written in lower case", Record("IncreaseLevel", {{"style", "paced"}, {"newLevel", 2}})},
        {"an unknown style", Record("IncreaseLevel", {{"style", "Turbo"}, {"newLevel", 1}})},
        {"a level below zero", Record("DecreaseLevel", {{"style", "Casual"}, {"newLevel", -1}})},
        {"an unknown rival", Record("IncreaseWinCount", {{"rival", "Bot"}, {"newWinCount", 1}})},
        {"an avatar not in the catalogue", Record("BuyAvatar", {{"avatar", "Unicorn"}, {"cost", 0}, {"newGold", 70}})},
        {"an avatar owned already", Record("BuyAvatar", {{"avatar", "Fox"}, {"cost", 0}, {"newGold", 70}})},
        {"an avatar at another price", Record("BuyAvatar", {{"avatar", "Cat"}, {"cost", 0}, {"newGold", 70}})},
        {"an avatar beyond the gold", Record("BuyAvatar", {{"avatar", "Cat"}, {"cost", 150}, {"newGold", -80}})},
        {"an avatar not owned", Record("UpdateAvatar", {{"avatar", "Dragon"}})},
        {"an empty name", Record("UpdateDisplayName", {{"displayName", ""}})},
        {"a 13-character name", Record("UpdateDisplayName", {{"displayName", "abcdefghijklm"}})},
        {"a name with a blank", Record("UpdateDisplayName", {{"displayName", "a b"}})},
        {"a name with a letter outside A-Z", Record("UpdateDisplayName", {{"displayName", "\xC3\x9Cnal"}})},
        {"a life request too soon", Record("RequestLife", Json::object())},
        {"an invitation too soon", Record("FacebookInvitation", Json::object())},
        {"a friend who is no relation", Record("RemoveFriend", {{"friendId", 2}})},
        {"a gift to no friend", Record("DonateLife", {{"friendId", 2}, {"newLife", 14}})},
        {"a request to no one", Record("SendFriendRequest", {{"friendId", 2}})},
        {"an unknown game type", Record("StartGame", {{"gameId", "g3"}, {"gameType", "GoldMine"}})},
        {"a game started twice", Record("StartGame", {{"gameId", "g1"}, {"gameType", "PacedGame"}})},
        {"a game id with blanks", Record("StartGame", {{"gameId", "g 4"}, {"gameType", "PacedGame"}})},
        {"a game finished twice", Record("FinishGame", {{"gameId", "g1"}, {"won", true}})},
        {"a finish without a result", Record("FinishGame", {{"gameId", "g2"}, {"won", "yes"}})},
        {"a language with a blank", Record("UpdateLanguage", {{"language", "en US"}})},
        {"a language too long", Record("UpdateLanguage", {{"language", std::string(36, 'a')}})},
        {"a device token with a line break", Record("UpdateDeviceToken", {{"token", "a\nb"}})},
        {"an unknown type", Record("GiveMeGold", {{"gold", 1000}})},
        {"arguments that are not an object", Record("SpendLife", Json::array({1}))},
        {"a date as text", [&] {
             // Starts from a record whose name and signature are good and spoils just the date, so
             // the refusal can only come from dateUtc.
             Json record = Record("UpdateDisplayName", {{"displayName", "Dated"}});
             record["dateUtc"] = "today";
             return record;
         }()},
        {"no signature", Json::object({{"type", "UpdateDisplayName"}, {"arguments", {{"displayName", "Ann"}}}})},
        {"a signature with symbols", [&] {
             // The same approach for the signature: the name "Ann" is acceptable, and the quote,
             // semicolon, blank and dashes are what must be refused.
             Json record = Record("UpdateDisplayName", {{"displayName", "Ann"}});
             record["signature"] = "abc'; --";
             return record;
         }()},
        {"a record that is not an object", Json("UpdateDisplayName")},
    };
    // Taken after the clock was moved and not moved again, so the later comparisons show changes
    // made by the records and not by the passing of time.
    const Json before = Profile(player);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case goes in a call of its own, and the whole profile is compared afterwards, so a
        // side effect in some unrelated member is noticed too and is traced to the record that
        // caused it.
        EXPECT_EQ(Transact(player, Json::array({c.record})), Json::array({false}));
        EXPECT_EQ(Profile(player), before);
    }
    // The same records together: every answer false, in order.
    Json all = Json::array();
    for (const Case& c : cases) all.push_back(c.record);
    // Has to stay within MaximumTransactionsPerCall: records beyond the limit get no answer, and
    // the array would then be shorter than the list of cases.
    EXPECT_EQ(Transact(player, all), Json(std::vector<bool>(cases.size(), false)));
    EXPECT_EQ(Profile(player), before);
}

// Sends 44 records more than the limit. The call is neither refused nor answered in full: the
// records up to the limit are applied and answered, and the rest are left without an answer.
TEST_F(GameTransactionTest, OneCallHandlesAtMostItsLimitOfRecords) {
    Session player = NewPlayer();
    Json log = Json::array();
    // Every record sets a different language, so the one that remains tells which record was
    // applied last.
    for (std::size_t i = 0; i < server::LettrixMethods::MaximumTransactionsPerCall + 44; ++i)
        log.push_back(Record("UpdateLanguage", {{"language", "l" + std::to_string(i)}}));
    EXPECT_EQ(Transact(player, log), AllTrue(server::LettrixMethods::MaximumTransactionsPerCall));
    // The numbering starts at 0, so l255 is the 256th record. The literal ties the test to a limit
    // of 256 and has to change along with the constant.
    EXPECT_EQ(Profile(player)["settings"]["language"], "l255");
}

// A store that fails its n-th ledger write, as a full disk would.
class FailingStorage : public server::Storage {
public:
    // Takes ownership of the real store. failAtLedgerWrite counts from 1: with 3, two ledger
    // writes go through and the third throws.
    FailingStorage(std::unique_ptr<server::Storage> inner, int failAtLedgerWrite)
        : _inner(std::move(inner)), _failAt(failAtLedgerWrite) {}
    // The scope comes from the wrapped store, so the writes forwarded below belong to it, and the
    // exception thrown by RecordLedger leaves it to the real store to undo them.
    std::unique_ptr<server::AtomicScope> Begin() override { return _inner->Begin(); }
    std::optional<std::int64_t> CreateAccount(const server::StoredAccount& a) override { return _inner->CreateAccount(a); }
    std::optional<server::StoredAccount> LoadAccount(std::int64_t id) override { return _inner->LoadAccount(id); }
    void SaveAccount(const server::StoredAccount& a) override { _inner->SaveAccount(a); }
    std::optional<server::StoredIdentity> FindIdentity(std::string_view p, std::string_view k) override {
        return _inner->FindIdentity(p, k);
    }
    bool AddIdentity(const server::StoredIdentity& i) override { return _inner->AddIdentity(i); }
    int CountIdentities(std::int64_t id, std::string_view p) override { return _inner->CountIdentities(id, p); }
    void PruneIdentities(std::int64_t id, std::string_view p, int keep) override { _inner->PruneIdentities(id, p, keep); }
    void AddSession(std::string_view h, std::int64_t id, std::int64_t now, std::string_view info) override {
        _inner->AddSession(h, id, now, info);
    }
    std::optional<std::int64_t> TouchSession(std::string_view h, std::int64_t now, std::int64_t before) override {
        return _inner->TouchSession(h, now, before);
    }
    void RemoveIdleSessions(std::int64_t before) override { _inner->RemoveIdleSessions(before); }
    // Looking up an answer does not advance the counter; only RecordLedger does.
    std::optional<bool> LedgerAnswer(std::int64_t id, std::string_view s) override { return _inner->LedgerAnswer(id, s); }
    void RecordLedger(std::int64_t id, std::string_view s, std::string_view t, bool applied, std::int64_t now) override {
        // The counter goes up before the comparison and is not put back when the call is undone.
        // Since the test is for equality, exactly one write fails and every later one is
        // forwarded, which is what lets the same log succeed on the second attempt. The throw
        // comes before the forwarding, so the failing entry never reaches the wrapped store.
        if (++_writes == _failAt) throw server::StorageError("disk full");
        _inner->RecordLedger(id, s, t, applied, now);
    }
    std::optional<server::StoredGame> FindGame(std::int64_t id, std::string_view g) override { return _inner->FindGame(id, g); }
    void SaveGame(const server::StoredGame& g) override { _inner->SaveGame(g); }
    std::optional<server::StoredAccount> FindAccountByTavrinId(std::int64_t t) override {
        return _inner->FindAccountByTavrinId(t);
    }
    std::vector<server::StoredAccount> FindAccountsByNamePrefix(std::string_view p, std::int64_t x, std::size_t n) override {
        return _inner->FindAccountsByNamePrefix(p, x, n);
    }
    std::optional<server::StoredRelation> LoadRelation(std::int64_t a, std::int64_t b) override {
        return _inner->LoadRelation(a, b);
    }
    void SaveRelation(const server::StoredRelation& r) override { _inner->SaveRelation(r); }
    void RemoveRelation(std::int64_t a, std::int64_t b) override { _inner->RemoveRelation(a, b); }
    void AddPoints(std::int64_t id, std::int64_t at, std::int64_t points) override { _inner->AddPoints(id, at, points); }
    void RemovePointsEarnedUpTo(std::int64_t at) override { _inner->RemovePointsEarnedUpTo(at); }
    std::vector<server::RankedAccount> TopByPointsSince(std::int64_t since, std::int64_t minimum,
                                                        const std::optional<std::string>& region, std::size_t n) override {
        return _inner->TopByPointsSince(since, minimum, region, n);
    }
    std::optional<std::pair<std::int64_t, std::int64_t>> AccountIdRange(const std::optional<std::string>& region) override {
        return _inner->AccountIdRange(region);
    }
    std::vector<server::RankedAccount> AccountsInIdRange(std::int64_t first, std::int64_t end,
                                                         const std::optional<std::string>& region, std::int64_t x,
                                                         std::int64_t since, std::size_t n) override {
        return _inner->AccountsInIdRange(first, end, region, x, since, n);
    }
    std::vector<server::StoredRelation> ListRelations(std::int64_t a, std::size_t n) override {
        return _inner->ListRelations(a, n);
    }
    int CountRelations(std::int64_t a) override { return _inner->CountRelations(a); }
    std::optional<std::int64_t> FindPrivateChat(std::int64_t a, std::int64_t b) override {
        return _inner->FindPrivateChat(a, b);
    }
    std::optional<std::int64_t> CreatePrivateChat(std::int64_t a, std::int64_t b, std::int64_t now) override {
        return _inner->CreatePrivateChat(a, b, now);
    }
    std::optional<server::StoredChat> LoadChat(std::int64_t id) override { return _inner->LoadChat(id); }
    std::int64_t AddChatMessage(const server::StoredChatMessage& m) override { return _inner->AddChatMessage(m); }
    std::vector<server::StoredChatMessage> ChatMessagesFor(std::int64_t a, std::int64_t after, std::size_t n) override {
        return _inner->ChatMessagesFor(a, after, n);
    }
    int CountChatMessagesSentSince(std::int64_t a, std::int64_t since) override {
        return _inner->CountChatMessagesSentSince(a, since);
    }
    server::LoginFailures LoadLoginFailures(std::string_view k) override { return _inner->LoadLoginFailures(k); }
    void SaveLoginFailures(std::string_view k, const server::LoginFailures& f) override { _inner->SaveLoginFailures(k, f); }

private:
    std::unique_ptr<server::Storage> _inner;
    int _failAt;
    int _writes = 0;
};

// Two records have already passed through the ledger when the third fails, so the test can tell
// whether the call is undone as a whole or only from the failing record on.
TEST_F(GameTransactionTest, ACallThatFailsHalfwayChangesNothingAndCanBeSentAgain) {
    Session player = NewPlayer();
    const Json before = Profile(player);
    // Replaces the methods that created the player with new ones over the same database file, so
    // the account is still found. The new object is complete before the assignment destroys the
    // old one, so for a moment both have the database open; the fixture's Open closes first.
    methods = std::make_unique<server::LettrixMethods>(
        std::make_unique<FailingStorage>(OpenTestStorage(folder / "lettrix.db"), 3), config,
        &events, dependencies);
    Json log = Json::array();
    for (Json& record : WonGame("g1", "VeteranGame", "Veteran", 60, 60, 1)) log.push_back(std::move(record));
    // Transact takes its records by value, so log is copied here and can be sent again below with
    // the same signatures.
    EXPECT_THROW(Transact(player, log), server::StorageError);
    EXPECT_EQ(Profile(player), before);
    // Nothing may be announced for a call that was undone. The list is empty from the start of the
    // test, so this also shows that logging in published nothing.
    EXPECT_TRUE(events.Published.empty());
    // Sent again (the store works now): applied, once.
    EXPECT_EQ(Transact(player, log), AllTrue(4));
    // The gold shows that the ledger entries were undone along with the changes. Had EarnGold's
    // entry survived the failure, the second call would have answered true from the ledger and the
    // balance would have stayed at 0.
    EXPECT_EQ(Profile(player)["user"]["gold"], 60);
}

TEST_F(GameTransactionTest, ChangesAreAnnouncedToTheOtherSessionsAndToTheSenderWhenItIsOutOfStep) {
    Session phone = NewPlayer("phone");
    // Logs in with the phone's access token, which gives a second session on the same account, not
    // a new player. Both sessions are needed to see which one an event leaves out.
    Session tablet = LoginAs(Json::object({{"provider", "accessToken"}, {"token", phone.AccessToken}}));
    ASSERT_EQ(tablet.AccountId, phone.AccountId);

    Transact(phone, Json::array({Record("UpdateDisplayName", {{"displayName", "Ada"}})}));
    ASSERT_EQ(events.Published.size(), 1u);
    EXPECT_EQ(events.Published[0].AccountId, phone.AccountId);
    // The sender made the change itself and its claims agree with the server, so its own session
    // is left out of the announcement.
    EXPECT_EQ(events.Published[0].ExceptSessionId, phone.Caller.SessionId);
    // The payload is null: the event only says that the profile is out of date, and a client has
    // to fetch it to learn what changed. The comparison includes the order of the members.
    EXPECT_EQ(events.Published[0].Event,
              Json::parse(R"({"channel":"Profile","name":"Invalidate","dateUtc":"2026-03-14T12:00:00.000Z","payload":null})"));

    // The sender believes in other gold than the server has: it is told to fetch too.
    Transact(tablet, Json::array({Record("EarnGold", {{"gameId", "ad"}, {"gold", 20}, {"newGold", 999}})}));
    ASSERT_EQ(events.Published.size(), 2u);
    EXPECT_EQ(events.Published[1].ExceptSessionId, "");

    // Refused and resent records change nothing: no event.
    Json refused = Json::array({Record("SpendGold", {{"gold", 5000}, {"newGold", 0}})});
    Transact(tablet, refused);
    Transact(tablet, Json::array({Record("UpdateDisplayName", {{"displayName", "Bea"}})}));
    const std::size_t afterApplied = events.Published.size();
    // Resends the refused record after an applied one; the count taken just before must not move.
    Transact(tablet, refused);
    EXPECT_EQ(events.Published.size(), afterApplied);
}

// Compares a new player's profile with the default document in the resources, so a member added,
// removed or moved in one of them has to be changed in the other too.
TEST_F(GameTransactionTest, TheProfileHasTheLocalDocumentsShape) {
    Session player = NewPlayer();
    const Json profile = Profile(player);
    std::ifstream file(std::string(LETTRIX_RESOURCE_DIR) + "/DefaultProfile.json");
    const Json defaults = Json::parse(file);
    // Returns the names in document order, which the ordered Json keeps, so the comparisons below
    // check order as well as presence.
    auto keys = [](const Json& object) {
        std::vector<std::string> names;
        for (auto& [key, value] : object.items()) names.push_back(key);
        return names;
    };
    EXPECT_EQ(keys(profile), keys(defaults));
    EXPECT_EQ(keys(profile["user"]), keys(defaults["user"]));
    for (auto& [key, value] : defaults["user"].items()) {
        SCOPED_TRACE(key);
        // Compares kinds and not values. type_name gives "number" for integers and fractions
        // alike, so those two are not told apart. Turning one side into std::string makes the
        // comparison look at the text; two char pointers would be compared as addresses.
        EXPECT_EQ(profile["user"][key].type_name(), std::string(value.type_name()));
    }
    EXPECT_EQ(keys(profile["user"]["levels"]), keys(defaults["user"]["levels"]));
    EXPECT_EQ(keys(profile["user"]["winCounts"]), keys(defaults["user"]["winCounts"]));
    EXPECT_EQ(profile["user"]["id"], player.AccountId);
    EXPECT_EQ(profile["version"], defaults["version"]);
    EXPECT_EQ(profile["consts"], defaults["consts"]);
    // These lists are empty because the player is new and has no friends; transactions is part of
    // the document's shape, and the server answers it empty.
    for (const char* list : {"friends", "transactions", "globalRanking", "localRanking", "globalRandomRanking",
                             "localRandomRanking"})
        EXPECT_EQ(profile[list], Json::array()) << list;
    EXPECT_TRUE(profile["ads"].is_null());
    // The conversion to a 64-bit integer throws if the member is not a number. The bounds say that
    // the id has exactly nine digits and no leading zero.
    const std::int64_t tavrinId = profile["user"]["tavrinId"];
    EXPECT_GE(tavrinId, 100000000);
    EXPECT_LE(tavrinId, 999999999);
}

}  // namespace
