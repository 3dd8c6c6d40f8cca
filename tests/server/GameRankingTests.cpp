// The rank lists: weekly points kept for a rolling week, the lists by them with their threshold and
// regions, the lists drawn at random, and what a row shows of a player.

#include <algorithm>
#include <set>
#include <tuple>

#include <gmock/gmock.h>

#include "server/GameTestSupport.h"
#include "server/game/RankingRules.h"

namespace {

using namespace gametest;
using namespace std::chrono_literals;

// Earn splits larger sums by this: 100 becomes a game of 80 and one of 20, and 799 becomes nine
// games of 80 and one of 79.
constexpr std::int64_t ProGamePoints = 80;

// Tests give players points through Earn, then change the configuration, the random source or the
// clock `now`, and ask for a list. A change to `config` or `dependencies` is followed by Reopen;
// moving `now` needs none.
class GameRankingTest : public GameMethodsTest {
protected:
    GameRankingTest() {
        // With a minimum of 1, a player with any points this week is ranked and one without stays
        // out. Under the program's default of 800, each ranked player would need ten full games.
        config.RankingMinimumWeeklyPoints = 1;
        Reopen();
    }

    // Applies `config` to the methods.
    void Reopen() { Open(); }

    // Wins games worth `points` in all (Pro games of at most 80 points each).
    void Earn(const Session& player, std::int64_t points) {
        Json log = Json::array();
        while (points > 0) {
            const std::int64_t gold = std::min(points, ProGamePoints);
            // The counter belongs to the fixture, so no two Earn calls in a test share a game id.
            // A second payment for a game already paid would be refused.
            const std::string gameId = "game" + std::to_string(++_games);
            log.push_back(Record("StartGame", {{"gameId", gameId}, {"gameType", "ProGame"}}));
            // Points follow `gold`; `newGold` stays 0 here and the full amount is still ranked.
            log.push_back(Record("EarnGold", {{"gameId", gameId}, {"gold", gold}, {"newGold", 0}}));
            points -= gold;
        }
        // All the games go in one call, each StartGame ahead of the EarnGold that names its game.
        const Json answers = Transact(player, log);
        // A failed ASSERT_EQ returns from Earn alone; the calling test carries on with the points
        // missing.
        for (const Json& answer : answers) ASSERT_EQ(answer, true) << answers.dump();
    }
    Json List(const char* method, const Session& caller, Json arguments = Json::object()) {
        return Call(method, arguments, caller.Caller).Payload;
    }
    // The rows' order is kept, so comparing the result with a list checks the ranking order as
    // well as who is in it.
    static std::vector<std::int64_t> Ids(const Json& rows) {
        std::vector<std::int64_t> ids;
        for (const Json& row : rows) ids.push_back(row.at("id").get<std::int64_t>());
        return ids;
    }
    // Writes the account's row directly, so a player who already exists changes region without a
    // new login.
    void SetRegion(const Session& player, const std::string& region) {
        DatabaseText("UPDATE accounts SET region = $1 WHERE id = $2", {region, std::to_string(player.AccountId)});
    }
    // Counts the kept rows of all players, old ones included, which shows whether rows outside the
    // week were deleted or just left out of the lists.
    int PointRows() {
        return std::stoi(DatabaseText("SELECT count(*) FROM points"));
    }
    // The names run from prefix0 upwards. Calling NewPlayer again with one of them gives a new
    // session for the same account.
    std::vector<Session> Players(int count, const std::string& prefix) {
        std::vector<Session> players;
        for (int i = 0; i < count; ++i) players.push_back(NewPlayer(prefix + std::to_string(i)));
        return players;
    }

private:
    int _games = 0;
};

// The cut at fifty falls inside a tie. Weekly points 200 down to 50 fill 16 groups of three, 48
// rows. The last two rows have 40 weekly points: first the player whose total is 80, then the
// lower id of the two whose total is 40.
TEST_F(GameRankingTest, TheListIsOrderedByWeeklyPointsThenTotalPointsThenIdAndHoldsFifty) {
    // 60 players; weekly points in 20 steps, so three share each. The middle one of each three also
    // has points from a game more than a week ago, so the others tie on both and go by id.
    std::vector<Session> players = Players(60, "ranked-");
    struct Expected {
        std::int64_t Weekly, Total, Id;
    };
    std::vector<Expected> expected;
    // These points must be earned before the clock moves: eight days later they count in the total
    // but no longer in the week.
    for (int i = 20; i < 40; ++i) Earn(players[static_cast<std::size_t>(i)], 40);
    now += 8 * 24h;
    for (int i = 0; i < 60; ++i) {
        players[static_cast<std::size_t>(i)] = NewPlayer("ranked-" + std::to_string(i));  // the week ended the sessions
        const std::int64_t weekly = 10 * (i % 20 + 1);
        Earn(players[static_cast<std::size_t>(i)], weekly);
        // `i / 20 == 1` picks players 20 to 39, the ones who earned 40 before the clock moved.
        expected.push_back({weekly, weekly + (i / 20 == 1 ? 40 : 0), players[static_cast<std::size_t>(i)].AccountId});
    }
    // Negating the points sorts them from high to low, while the id stays ascending as the last
    // tie-break.
    std::sort(expected.begin(), expected.end(), [](const Expected& a, const Expected& b) {
        return std::tuple(-a.Weekly, -a.Total, a.Id) < std::tuple(-b.Weekly, -b.Total, b.Id);
    });
    // The extra argument shows that the list is answered the same way whatever else is sent.
    const Json rows = List("globalRanking", players[0], Json::object({{"ignored", "anything"}}));
    ASSERT_EQ(rows.size(), server::RankingRules::MaximumRows) << rows.dump();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i]["id"], expected[i].Id);
        EXPECT_EQ(rows[i]["weeklyPoints"], expected[i].Weekly);
        EXPECT_EQ(rows[i]["totalPoints"], expected[i].Total);
    }
}

TEST_F(GameRankingTest, RowsShowPublicMembersOnly) {
    Session ann = NewPlayer("ann");
    // Both records have to be accepted; otherwise the later search for the push token would pass
    // just because it was never stored.
    ASSERT_EQ(Transact(ann, Json::array({Record("UpdateDisplayName", {{"displayName", "Ann"}}),
                                         Record("UpdateDeviceToken", {{"token", "secret-push-token"}})})),
              Json::array({true, true}));
    Earn(ann, 100);
    // Makes the test's Facebook accept the token "fb-ann", so the link succeeds and Ann's account
    // has a Facebook user id that the rows must not show.
    facebook->Accepted["fb-ann"] = {"fb-subject", "7770001112223334"};
    ASSERT_EQ(Call("linkAccount",
                   Json::object({{"identity", Json::object({{"provider", "facebook"}, {"userId", "7770001112223334"},
                                                            {"tokenString", "fb-ann"}})}}),
                   ann.Caller).Payload["result"], "success");
    Session bob = NewPlayer("bob");
    // At 0 the ranking lists also take in Bob, who has no points, so a row without points is
    // checked for its members too.
    config.RankingMinimumWeeklyPoints = 0;
    Reopen();
    const std::set<std::string> publicMembers = {"id", "tavrinId", "displayName", "avatar", "totalPoints",
                                                 "donatedLife", "weeklyPoints"};
    for (const char* method : {"globalRanking", "localRanking", "globalRandomRanking", "localRandomRanking"}) {
        SCOPED_TRACE(method);
        const Json rows = List(method, bob);
        // Without this, an empty list would pass the loop below unchecked.
        ASSERT_FALSE(rows.empty());
        for (const Json& row : rows) {
            std::set<std::string> members;
            for (const auto& [name, value] : row.items()) members.insert(name);
            // Comparing whole sets fails on a missing member as well as on an extra one.
            EXPECT_EQ(members, publicMembers) << row.dump();
            if (row["id"] == ann.AccountId) {
                EXPECT_EQ(row["displayName"], "Ann");
                EXPECT_EQ(row["weeklyPoints"], 100);
            }
        }
        // The whole text is searched, so a private value placed inside a permitted member would be
        // found too.
        EXPECT_EQ(rows.dump().find("secret-push-token"), std::string::npos);
        EXPECT_EQ(rows.dump().find("7770001112223334"), std::string::npos);
    }
}

TEST_F(GameRankingTest, TheThresholdLeavesOutPlayersWithFewerWeeklyPoints) {
    const Session a = NewPlayer("a"), b = NewPlayer("b"), c = NewPlayer("c"), d = NewPlayer("d");
    Earn(a, 800);
    Earn(b, 799);
    Earn(c, 100);
    // The minimum is inclusive: at 800, the player with exactly 800 is listed and the one with 799
    // is not, and at 801 the list is empty rather than an error.
    const struct {
        std::int64_t minimum;
        std::vector<std::int64_t> listed;
    } cases[] = {
        {800, {a.AccountId}},
        {100, {a.AccountId, b.AccountId, c.AccountId}},
        {801, {}},
        {0, {a.AccountId, b.AccountId, c.AccountId, d.AccountId}},  // everyone, those without points last
    };
    for (const auto& threshold : cases) {
        SCOPED_TRACE(threshold.minimum);
        config.RankingMinimumWeeklyPoints = threshold.minimum;
        Reopen();
        EXPECT_EQ(Ids(List("globalRanking", d)), threshold.listed);
        // No region was changed here, so the local list has to match the global one.
        EXPECT_EQ(Ids(List("localRanking", d)), threshold.listed);
    }
    config.RankingMinimumWeeklyPoints = 0;
    Reopen();
    // A player without points in the week has the number 0 in the row, not null.
    EXPECT_EQ(List("globalRanking", a).back()["weeklyPoints"], 0);
    // The program's default is the screens' "+800 points last week".
    EXPECT_EQ(server::ServerConfig{}.RankingMinimumWeeklyPoints, 800);
}

TEST_F(GameRankingTest, LocalListsHoldOnlyTheCallersRegion) {
    // A new account takes its region from the configuration, so the twelve players created below
    // start in Ankara too.
    config.Region = "Ankara";
    Reopen();
    server::MethodOutcome created = Login(DeviceIdentity("new-in-ankara"), true);
    EXPECT_EQ(created.Payload["region"], "Ankara");

    std::vector<Session> players = Players(12, "regional-");
    std::set<std::int64_t> istanbul;
    for (std::size_t i = 0; i < players.size(); ++i) {
        // Everyone earns at least 10, above the minimum of 1, so a player missing from
        // localRanking can only be missing because of the region.
        Earn(players[i], 10 + static_cast<std::int64_t>(i));
        // Players 0, 3, 6 and 9 move, the caller among them.
        if (i % 3 == 0) {
            SetRegion(players[i], "Istanbul");
            istanbul.insert(players[i].AccountId);
        }
    }
    const Session& caller = players[0];
    for (const char* method : {"localRanking", "localRandomRanking"}) {
        SCOPED_TRACE(method);
        const std::vector<std::int64_t> ids = Ids(List(method, caller));
        std::set<std::int64_t> listed(ids.begin(), ids.end());
        std::set<std::int64_t> expected = istanbul;
        // The random list leaves out the caller, so three of the four remain; the ranking list
        // shows him as well.
        if (std::string(method) == "localRandomRanking") expected.erase(caller.AccountId);
        EXPECT_EQ(listed, expected);
    }
    // The global lists reach every region.
    EXPECT_EQ(List("globalRanking", caller).size(), 12u);
    EXPECT_EQ(List("globalRandomRanking", caller).size(), 12u);  // the eleven others and the new one
}

TEST_F(GameRankingTest, RandomListsNeverHoldTheCallerOrARepeat) {
    std::vector<Session> players = Players(60, "random-");
    Earn(players[5], 80);
    const Session& caller = players[7];
    std::set<std::vector<std::int64_t>> draws;
    // Checks one draw: its size, no id twice, the caller absent and the right weekly points.
    // Players with 0 points may appear, as the weekly minimum does not apply to random lists. Each
    // draw is kept for the comparison after the loop.
    auto check = [&](const Json& rows, std::size_t size) {
        const std::vector<std::int64_t> ids = Ids(rows);
        EXPECT_EQ(ids.size(), size);
        EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.end()).size(), ids.size()) << rows.dump();
        EXPECT_THAT(ids, ::testing::Not(::testing::Contains(caller.AccountId)));
        for (const Json& row : rows) EXPECT_EQ(row["weeklyPoints"], row["id"] == players[5].AccountId ? 80 : 0);
        draws.insert(ids);
    };
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        check(List("globalRandomRanking", caller), server::RankingRules::MaximumRows);
        check(List("localRandomRanking", caller), server::RankingRules::MaximumRows);
    }
    // The ids are compared in drawn order, so the same players in another order count as a
    // different draw. This fails only if all ten draws are identical.
    EXPECT_GT(draws.size(), 1u) << "every draw was the same";

    // A random source stuck at one value draws the same window every time: still fifty, none twice.
    dependencies.Random = [](unsigned char* out, std::size_t size) { std::fill(out, out + size, 0); };
    Reopen();
    check(List("globalRandomRanking", caller), server::RankingRules::MaximumRows);
}

TEST_F(GameRankingTest, WeeklyPointsLeaveTheListAWeekAfterTheyWereEarned) {
    Session ann = NewPlayer("ann");
    Earn(ann, 80);
    Session bob = NewPlayer("bob");
    // Gives null when Ann is not in the list, which differs from a row showing 0 points.
    auto weeklyOfAnn = [&](const Session& caller) -> Json {
        for (const Json& row : List("globalRanking", caller))
            if (row["id"] == ann.AccountId) return row["weeklyPoints"];
        return nullptr;
    };
    EXPECT_EQ(weeklyOfAnn(bob), 80);
    // The window's edge is exact: one millisecond short of seven days the points still count, and
    // at seven days they are gone.
    now += 7 * 24h - 1ms;
    bob = NewPlayer("bob");
    EXPECT_EQ(weeklyOfAnn(bob), 80);
    now += 1ms;
    bob = NewPlayer("bob");
    EXPECT_EQ(weeklyOfAnn(bob), nullptr) << "out of the window, under the threshold";
    ann = NewPlayer("ann");
    EXPECT_EQ(Profile(ann)["user"]["totalPoints"], 80) << "the total stays";
    // The next points kept forget the old ones.
    EXPECT_EQ(PointRows(), 1);
    // Bob's game adds a row and Ann's expired one is deleted, so the count stays at 1; without the
    // deletion it would be 2.
    Earn(bob, 10);
    EXPECT_EQ(PointRows(), 1);
}

TEST_F(GameRankingTest, AResentRecordAddsItsPointsOnce) {
    Session ann = NewPlayer("ann");
    const Json start = Record("StartGame", {{"gameId", "won-1"}, {"gameType", "ProGame"}});
    const Json earn = Record("EarnGold", {{"gameId", "won-1"}, {"gold", 80}, {"newGold", 80}});
    // An identical record sent again is answered true, so a client that missed the answer can
    // resend it, but its points are not added a second time.
    EXPECT_EQ(Transact(ann, Json::array({start, earn, earn})), Json::array({true, true, true}));
    EXPECT_EQ(Transact(ann, Json::array({start, earn})), Json::array({true, true}));
    // The same game paid under another signature is refused.
    EXPECT_EQ(Transact(ann, Json::array({Record("EarnGold", {{"gameId", "won-1"}, {"gold", 80}, {"newGold", 160}})})),
              Json::array({false}));
    const Json rows = List("globalRanking", ann);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["weeklyPoints"], 80);
    EXPECT_EQ(rows[0]["totalPoints"], 80);
    // The EarnGold record was sent three times and a differing one once; a single row is kept.
    EXPECT_EQ(PointRows(), 1);
}

TEST_F(GameRankingTest, TheListsNeedASession) {
    for (const char* method : {"globalRanking", "localRanking", "globalRandomRanking", "localRandomRanking"}) {
        SCOPED_TRACE(method);
        EXPECT_TRUE(methods->Knows(method));
        EXPECT_TRUE(methods->NeedsSession(method));
        // Call without a caller stands for a request with no session.
        EXPECT_THROW(Call(method, Json::object()), server::UnauthorizedError);
    }
}

}  // namespace
