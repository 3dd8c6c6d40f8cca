// The player lists' shared row rules: friend entries merged by id, the online answer applied, and
// values of the wrong type read as absent.
#include <gtest/gtest.h>

#include "screens/PlayerRows.h"

namespace {

using Json = nlohmann::ordered_json;

TEST(PlayerRows, FriendEntriesMergeByIdAndMarkOnlyTheirRows) {
    std::vector<Json> rows = {Json{{"id", 7}, {"displayName", "Ada"}, {"totalPoints", 10}},
                              Json{{"id", 8}, {"displayName", "Bo"}},
                              Json("not an object")};
    const Json friends = Json::array({Json{{"id", 8}, {"status", "B2"}, {"totalPoints", 3}},
                                      Json{{"id", 99}, {"status", "F"}}, Json(5)});
    playerrows::MergeFriendEntries(rows, friends);

    EXPECT_FALSE(rows[0]["isFriend"].get<bool>());
    EXPECT_FALSE(rows[0].contains("status"));
    EXPECT_TRUE(rows[1]["isFriend"].get<bool>());
    EXPECT_EQ(rows[1]["status"], "B2");
    EXPECT_EQ(rows[1]["totalPoints"], 3);  // the friend entry's copy is the newer one
    EXPECT_EQ(rows[1]["displayName"], "Bo");
    EXPECT_TRUE(rows[2].is_object());  // a broken row becomes an empty one, not a crash
    for (const Json& row : rows) EXPECT_FALSE(row["buttonsVisible"].get<bool>());
}

TEST(PlayerRows, OnlineAnswerSetsEveryRowAndMissingIdsAreOffline) {
    std::vector<Json> rows = {Json{{"id", 1}}, Json{{"id", 2}}, Json{{"id", 3}}, Json{{"displayName", "x"}}};
    EXPECT_EQ(playerrows::IdsOf(rows), (std::vector<std::int32_t>{1, 2, 3}));
    playerrows::ApplyOnline(rows, Json{{"1", true}, {"2", "yes"}});
    EXPECT_TRUE(rows[0]["isOnline"].get<bool>());
    EXPECT_FALSE(rows[1]["isOnline"].get<bool>());  // not a boolean
    EXPECT_FALSE(rows[2]["isOnline"].get<bool>());  // not answered
    EXPECT_FALSE(rows[3]["isOnline"].get<bool>());
    playerrows::ApplyOnline(rows, Json());  // a failed check: everyone offline
    EXPECT_FALSE(rows[0]["isOnline"].get<bool>());
}

TEST(PlayerRows, NameLineMarksOnlinePlayersAndValuesOfTheWrongTypeReadAsAbsent) {
    EXPECT_EQ(playerrows::NameLine(Json{{"displayName", "Ada"}, {"isOnline", true}}),
              std::string("Ada") + playerrows::OnlineMarker);
    EXPECT_EQ(playerrows::NameLine(Json{{"displayName", "Ada"}, {"isOnline", 1}}), "Ada");
    EXPECT_EQ(playerrows::IntOf(Json{{"id", "12"}}, "id", -1), -1);
    EXPECT_EQ(playerrows::IntOf(Json{{"id", 1e300}}, "id", -1), -1);
    EXPECT_EQ(playerrows::IntOf(Json(3), "id", -1), -1);
    EXPECT_EQ(playerrows::TextOf(Json{{"displayName", 4}}, "displayName"), "");
}

}  // namespace
