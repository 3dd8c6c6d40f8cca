// The transaction log: appending, dropping what the server acknowledged, adopting the server's profile.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "game/ProfileStore.h"
#include "game/TransactionLog.h"

namespace {

using Json = nlohmann::ordered_json;

// Every test works on one log over one store. The clock and the random source are lambdas that
// read now and draws at the moment of the call, so a test could change either between two appends.
// Member order matters: store comes before log because log is built on it.
class Log : public ::testing::Test {
protected:
    Log() {
        log.SetClock([this] { return now; });
        // Counts up instead of drawing at random: the first record's signature takes draws 0 to
        // 31, which come out as a to z and then A to F, one letter for each draw.
        log.SetRandomSource([this](std::size_t count) { return draws++ % count; });
    }

    // The "type" of every pending record, in order.
    std::vector<std::string> Types() const {
        std::vector<std::string> types;
        // Each element converts to std::string on the way in, so a record whose type is not text
        // would throw here instead of giving a wrong list.
        for (const Json& record : log.Pending()) types.push_back(record["type"]);
        return types;
    }
    void AppendAll(const std::vector<std::string>& types) {
        for (const std::string& type : types) log.Append(type);
    }

    ProfileStore store{std::nullopt};
    TransactionLog log{store};
    std::chrono::system_clock::time_point now{std::chrono::milliseconds(1'718'098'200'123)};
    std::size_t draws = 0;
};

TEST_F(Log, ARecordCarriesSignatureTypeDateAndArguments) {
    log.Append("SpendGold", Json::object({{"gold", 5}, {"newGold", 0}}));
    log.Append("RequestLife", nullptr);
    ASSERT_EQ(log.Size(), 2u);
    const Json pending = log.Pending();
    // Comparing the dumped text also pins the order of the members, since ordered_json writes them
    // in the order of insertion.
    EXPECT_EQ(pending[0].dump(),
              R"({"signature":"abcdefghijklmnopqrstuvwxyzABCDEF","type":"SpendGold","dateUtc":1718098200123,)"
              R"("arguments":{"gold":5,"newGold":0}})");
    EXPECT_EQ(pending[1]["arguments"], Json::object());
    EXPECT_EQ(store.Document()["transactions"], pending) << "the log lives in the document";

    // Arguments must be an object or null. A refused append leaves no half-written record behind,
    // which the unchanged size shows.
    for (const Json& bad : {Json::array(), Json(1), Json("x")})
        EXPECT_THROW(log.Append("SpendGold", bad), base::ArgumentException) << bad.dump();
    EXPECT_EQ(log.Size(), 2u);

    // Without its array the log reads as empty, yet appending throws rather than making a new
    // array.
    store.Document().erase("transactions");
    EXPECT_EQ(log.Size(), 0u);
    EXPECT_EQ(log.Pending(), Json::array());
    EXPECT_THROW(log.Append("SpendGold"), base::InvalidOperationException);
}

TEST_F(Log, ThePendingCopyIsNotTheLog) {
    AppendAll({"A"});
    Json copy = log.Pending();
    copy[0]["type"] = "Changed";
    copy.push_back(1);
    EXPECT_EQ(Types(), std::vector<std::string>{"A"});
}

TEST_F(Log, DroppingRemovesTheOldestRecordsOnly) {
    struct Case {
        std::size_t Pending, Dropped;
        std::vector<std::string> Left;
    };
    const std::vector<Case> cases{
        {3, 2, {"C"}}, {3, 0, {"A", "B", "C"}}, {3, 3, {}}, {3, 7, {}}, {0, 2, {}}, {1, 1, {}},
    };
    const std::vector<std::string> names{"A", "B", "C"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Pending) + " pending, " + std::to_string(c.Dropped) + " acknowledged");
        store.Document()["transactions"] = Json::array();
        AppendAll({names.begin(), names.begin() + static_cast<std::ptrdiff_t>(c.Pending)});
        // The return value is the number of records really removed: 3 pending with 7 acknowledged
        // gives 3, and 0 pending with 2 gives 0.
        EXPECT_EQ(log.DropAcknowledged(c.Dropped), c.Pending - c.Left.size());
        EXPECT_EQ(Types(), c.Left);
    }
}

TEST_F(Log, RecordsAppendedWhileACopyWasOutSurviveItsAcknowledgement) {
    AppendAll({"A", "B"});
    const Json sent = log.Pending();
    const std::string signatureOfA = sent[0]["signature"];
    AppendAll({"C", "D"});
    // The count comes from the copy that went out, 2, and not from the log's present size of 4,
    // which would lose C and D.
    log.DropAcknowledged(sent.size());
    EXPECT_EQ(Types(), (std::vector<std::string>{"C", "D"}));
    EXPECT_NE(log.Pending()[0]["signature"], signatureOfA);
}

TEST_F(Log, AServerProfileReplacesAllButTheLocalMembers) {
    AppendAll({"SpendLife", "EarnGold"});
    Json& document = store.Document();
    document["settings"] = Json::object({{"language", "tr"}, {"deviceToken", "push-1"}});
    document["globalRanking"] = Json::array({Json::object({{"id", 1}})});
    document["ads"] = Json::object({{"seen", 2}});
    // A deep copy, needed because document is a reference into the store and shows the adopted
    // profile afterwards.
    const Json before = document;

    // The local settings, globalRanking and ads set above differ from the server's, so taking over
    // the wrong side would show.
    Json server = Json::parse(R"({
        "version": 99, "transactions": [], "settings": {"language": "en"}, "ads": null,
        "globalRanking": [], "localRanking": [{"id": 5}], "globalRandomRanking": [], "localRandomRanking": [],
        "user": {"id": 42, "gold": 900, "life": 2, "displayName": "Ece"},
        "friends": [{"id": 7, "status": "F", "lifeRequested": false}],
        "avatars": ["Owl", "Cat"],
        "consts": {"minimumClientVersion": "1.2.0", "rewardedAdFrequency": 15, "rewardedAdPrize": 40},
        "news": "kept as the server sent it"
    })");
    log.AdoptServerProfile(server);

    for (const char* key : {"version", "transactions", "globalRanking", "localRanking", "globalRandomRanking",
                            "localRandomRanking", "settings", "ads"})
        EXPECT_EQ(document[key], before[key]) << key << " is kept locally";
    // The loop above names eight keys; a change in the number of local members fails here until
    // the loop follows.
    EXPECT_EQ(TransactionLog::LocalMembers.size(), 8u);
    EXPECT_EQ(document["user"]["gold"], 900);
    EXPECT_EQ(document["user"]["id"], 42);
    EXPECT_EQ(document["user"]["levels"], before["user"]["levels"]) << "missing server members come from the default";
    EXPECT_EQ(document["friends"], server["friends"]);
    EXPECT_EQ(document["avatars"], server["avatars"]);
    EXPECT_EQ(document["consts"], server["consts"]);
    EXPECT_EQ(document["news"], server["news"]);
    EXPECT_EQ(Types(), (std::vector<std::string>{"SpendLife", "EarnGold"}));
}

TEST_F(Log, ALocalMemberTheServerLacksIsStillKept) {
    store.Document()["localRanking"] = Json::array({1, 2});
    log.AdoptServerProfile(Json::parse(R"({"user": {"gold": 3}})"));
    EXPECT_EQ(store.Document()["localRanking"], Json::array({1, 2}));
    EXPECT_EQ(store.Document()["version"], store.DefaultProfile()["version"]);
    EXPECT_EQ(store.Document()["user"]["gold"], 3);
}

TEST_F(Log, AServerProfileThatIsNoObjectChangesNothing) {
    AppendAll({"A"});
    const Json before = store.Document();
    for (const Json& bad : {Json(nullptr), Json::array({1}), Json("profile"), Json(3)}) {
        EXPECT_THROW(log.AdoptServerProfile(bad), base::FormatException) << bad.dump();
        // The whole document is compared, so a refusal halfway through the adoption would be
        // noticed too, pending record included.
        EXPECT_EQ(store.Document(), before);
    }
}

}  // namespace
