// The chat store's SQL layer: bound values of every kind, lists, holders, all-or-nothing scripts and
// the one failure it reports.

#include <gtest/gtest.h>

#include "chat/SqlUtils.h"
#include "support/TempFolder.h"

namespace {

using Json = nlohmann::ordered_json;

// Runs the SQL layer against a real SQLite file holding one small table, made afresh for each
// test. Values go in as bound parameters and come back as JSON, through typed scalars, a holder or
// a row reader, and the tests compare both ends. Failures of any statement tried here surface as
// one exception type, which carries the statement and the reason.
class SqlUtilsTest : public TempFolderTest {
protected:
    // Both the base's folder and the database member exist before this body runs, so the table can
    // be created here.
    SqlUtilsTest() : TempFolderTest("sqlutils") {
        database.ExecuteNonQuery("CREATE TABLE item (id INTEGER PRIMARY KEY AUTOINCREMENT, number INTEGER, text TEXT, value)");
    }
    // The initialiser reads the base class's folder, which is set up before any member of this
    // class.
    SqlUtils database{folder / "items.db"};
};

TEST_F(SqlUtilsTest, ValuesOfEveryKindAreBoundAndReadBack) {
    const TavrinChatTime time = std::chrono::sys_days(std::chrono::year(2026) / 2 / 28) + std::chrono::hours(23) +
                                std::chrono::minutes(59) + std::chrono::seconds(58);
    struct Case {
        const char* name;
        SqlValue value;
        Json expected;
    };
    // Booleans come back as 1 and 0, and times and JSON as text. The int64 case, 2 to the power
    // 40, would lose its value if it were bound as 32 bits.
    const Case cases[] = {
        {"null", nullptr, nullptr},
        {"true", true, 1},
        {"false", false, 0},
        {"int32", std::int32_t{-7}, -7},
        {"int64", std::int64_t{1} << 40, std::int64_t{1} << 40},
        {"real", 2.5, 2.5},
        {"text", std::string("a'b\"c ? --"), "a'b\"c ? --"},
        {"time", time, "2026-02-28 23:59:58"},
        {"json", Json::object({{"text", "x'y"}}), "{\"text\":\"x'y\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A column without a type keeps each value as it was bound.
        const std::int32_t id = database.ExecuteInsert("INSERT INTO item (value) VALUES (?)", {c.value});
        // The id returned by the insert picks out this case's row, so rows of earlier cases cannot
        // answer for it.
        EXPECT_EQ(database.ExecuteScalar("SELECT value FROM item WHERE id = ?", {id}), c.expected);
    }
    EXPECT_EQ(SQLiteValueFormatter::ParseTime("2026-02-28 23:59:58"), time);
    // The "T" form with a "Z" is accepted as well, and the .123 fraction is dropped: the result
    // equals the whole second.
    EXPECT_EQ(SQLiteValueFormatter::ParseTime("2026-02-28T23:59:58.123Z"), time);
    // The rejected texts include a day that February lacks, hour 24 and a valid time followed by
    // other text.
    for (const char* bad : {"", "2026-02-30 00:00:00", "2026-02-28 24:00:00", "2026-02-28 23:59:58 junk", "yesterday"})
        EXPECT_FALSE(SQLiteValueFormatter::ParseTime(bad)) << bad;
}

TEST_F(SqlUtilsTest, ListStandsForAsManyParametersAndAnEmptyOneMatchesNothing) {
    for (int i = 1; i <= 5; ++i) database.ExecuteNonQuery("INSERT INTO item (number) VALUES (?)", {i});
    const std::vector<std::int64_t> some = {2, 4, 5};
    // The list takes three parameters, so the 2 after it must land on the fourth: of 2, 4 and 5,
    // those above 2 are 4 and 5.
    EXPECT_EQ(database.ExecuteColumn("SELECT number FROM item WHERE number IN (?) AND number > ? ORDER BY number", {some, 2}),
              Json::array({4, 5}));
    // The call returns the number of rows changed; all five rows are still there for the next
    // query.
    EXPECT_EQ(database.ExecuteNonQuery("DELETE FROM item WHERE number IN (?)", {std::vector<std::int64_t>{}}), 0);
    // A "?" inside a quoted text is no parameter.
    EXPECT_EQ(database.ExecuteScalar("SELECT '?' || ? FROM item WHERE number IN (?)", {std::string("!"), some}), "?!");
}

TEST_F(SqlUtilsTest, HolderKeepsItsValueWhenNothingIsRead) {
    database.ExecuteNonQuery("INSERT INTO item (number, text) VALUES (?, NULL)", {3});
    Ref<std::int64_t> holder{42};
    // A row is found but its column is NULL; the query further down finds no row. Both return
    // false and leave 42 in place.
    EXPECT_FALSE(database.ExecuteScalar(holder, "SELECT text FROM item"));
    EXPECT_EQ(holder.Value, 42);
    EXPECT_FALSE(database.ExecuteScalar(holder, "SELECT number FROM item WHERE number > 10"));
    EXPECT_EQ(holder.Value, 42);
    EXPECT_TRUE(database.ExecuteScalar(holder, "SELECT number FROM item"));
    EXPECT_EQ(holder.Value, 3);

    const Json rows = database.ExecuteJson("SELECT id, number, text, value FROM item");
    // Json is the ordered kind, so the comparison also covers the order of the columns.
    EXPECT_EQ(rows, Json::parse(R"([{"id":1,"number":3,"text":null,"value":null}])"));
    SqlReader reader = database.ExecuteReader("SELECT number, text FROM item");
    ASSERT_TRUE(reader.Read());
    EXPECT_EQ(reader.GetInt64(0), 3);
    EXPECT_TRUE(reader.IsNull(1));
    EXPECT_FALSE(reader.Read());
}

TEST_F(SqlUtilsTest, FailingScriptChangesNothingAndNamesItsStatement) {
    database.ExecuteNonQuery("INSERT INTO item (number) VALUES (?)", {1});
    // The first statement is valid by itself and would set number to 2; only the missing table in
    // the second makes the script fail.
    const std::vector<SqlStatement> script = {
        {"UPDATE item SET number = ?", {2}},
        {"INSERT INTO nowhere VALUES (?)", {3}},
    };
    try {
        database.ExecuteScript(script);
        FAIL() << "the script ran";
    } catch (const SqlUtilsException& e) {
        EXPECT_STREQ(e.what(), "Query error.");
        EXPECT_EQ(e.Query(), "INSERT INTO nowhere VALUES (?)");
        EXPECT_NE(e.Reason().find("nowhere"), std::string::npos);
    }
    // Still 1, so the update that had already run was rolled back.
    EXPECT_EQ(database.ExecuteScalarInt32("SELECT number FROM item"), 1);
    EXPECT_THROW(database.ExecuteScalarInt32("SELECT text FROM item"), SqlUtilsException);
    // A number too large for 32 bits throws instead of being cut down; the NULL text above throws
    // because there is no number to return.
    EXPECT_THROW(database.ExecuteScalarInt32("SELECT ?", {std::int64_t{1} << 40}), SqlUtilsException);
    EXPECT_THROW(database.ExecuteNonQuery("NOT SQL AT ALL"), SqlUtilsException);
}

}  // namespace
