/*
 * Checks a JSON path language and the functions that read and write through it. A JsonPath is
 * built from text, which either parses or throws a FormatException naming the position, and Select
 * then returns pointers into the given document, in document order. Because these are not copies,
 * the document must outlive them, and writing through them changes it. SelectToken, ReplaceToken
 * and SetToken take the path as text and deal with a single place, while DeepEquals compares
 * values by content. Shared fixtures build a fresh document on each call, so changes made by one
 * test do not reach another.
 */
#include "protocol/JsonPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Exceptions.h"

namespace {

using Json = nlohmann::ordered_json;
using protocol::JsonPath;
using ::testing::HasSubstr;

// A player document shaped like the server's answers.
Json PlayerDocument() {
    // The tests rely on the uneven rows: two friends have the level 12, one stored as an integer
    // and one as a float, only two have "online", and only the last has "tags". Changing a row
    // changes many expected results.
    return Json::parse(R"({
        "user": {"name": "Deniz", "gold": 1200, "premium": true, "banned": false, "avatar": null,
                 "levels": [10, 20, 30, 40, 50], "stats": {"wins": 7, "ratio": 0.75}},
        "friends": [
            {"name": "Ayşe", "status": "F", "level": 12, "online": true},
            {"name": "Burak", "status": "P", "level": 3},
            {"name": "Cem", "status": "F", "level": 25, "online": false},
            {"name": "Derya", "status": "B", "level": 12.0, "tags": {"vip": 1}}
        ],
        "languages": {"en": {"name": "English", "rtl": false}, "tr": {"name": "Türkçe", "rtl": false}}
    })");
}

// A dictionary table as the game loads it: an array of rows.
Json DictionaryRows() {
    // The root is an array here, so queries on it begin with an index or a filter, not a member
    // name.
    return Json::parse(R"([
        {"id": 4, "en": "Level {0}", "tr": "Seviye {0}"},
        {"id": 5, "en": "+{0} Golds", "tr": "+{0} Altın"},
        {"id": 6, "en": "{0} Days {1} Hours", "tr": "{0} Gün {1} Saat"}
    ])");
}

// Copies the matches in the order given, so a comparison with the result also checks order and
// duplicates. No matches give [].
Json Values(const std::vector<const Json*>& matches) {
    Json values = Json::array();
    for (const Json* match : matches) values.push_back(*match);
    return values;
}

struct SelectCase {
    std::string Path;
    std::string Expected;  // the selected values as a JSON array
};

void ExpectSelections(const Json& document, const std::vector<SelectCase>& cases) {
    for (const SelectCase& c : cases) {
        SCOPED_TRACE("path: " + c.Path);
        // An exception is turned into a failure of its own row, so the remaining rows still run.
        try {
            EXPECT_EQ(Values(JsonPath(c.Path).Select(document)), Json::parse(c.Expected));
        } catch (const base::Exception& e) {
            ADD_FAILURE() << "threw: " << e.what();
        }
    }
}

// A step that does not fit selects nothing and is no error: a missing member, an index on an
// object, a name on an array, or anything below a number. Negative indexes count from the end, so
// with 5 levels -5 is the first and -6 is outside. The smallest 64-bit integer has no positive
// counterpart, so code that negated it would overflow; it must simply miss.
TEST(JsonPathSelect, MembersIndexesAndWildcards) {
    ExpectSelections(PlayerDocument(), {
        {"$.user.gold", "[1200]"},
        {"user.gold", "[1200]"},
        {"$['user']['gold']", "[1200]"},
        {R"($["user"].name)", R"(["Deniz"])"},
        {"$[ 'user' ]['name']", R"(["Deniz"])"},
        {"$.user.levels[3]", "[40]"},
        {"$.user.levels[0]", "[10]"},
        {"$.user.levels[-1]", "[50]"},
        {"$.user.levels[-5]", "[10]"},
        {"$.user.levels[5]", "[]"},
        {"$.user.levels[-6]", "[]"},
        {"$.user.levels[-9223372036854775808]", "[]"},
        {"$.user.levels[*]", "[10, 20, 30, 40, 50]"},
        {"$.user.levels.*", "[10, 20, 30, 40, 50]"},
        {"$.user.stats.*", "[7, 0.75]"},
        {"$.friends[*].name", R"(["Ayşe", "Burak", "Cem", "Derya"])"},
        {"$.friends[1].name", R"(["Burak"])"},
        {"$.languages.*.name", R"(["English", "Türkçe"])"},
        {"$.user.missing", "[]"},
        {"$.user.gold.more", "[]"},
        {"$.user.gold[0]", "[]"},
        {"$.user[0]", "[]"},
        {"$.friends.name", "[]"},
        {"$.user.gold.*", "[]"},
    });
}

TEST(JsonPathSelect, RootSelectsTheDocumentItself) {
    const Json document = PlayerDocument();
    auto matches = JsonPath("$").Select(document);
    ASSERT_EQ(matches.size(), 1u);
    // Comparing addresses proves that the selection points at the document itself and not at a
    // copy.
    EXPECT_EQ(matches[0], &document);
    EXPECT_EQ(JsonPath("$.user.levels[3]").Expression(), "$.user.levels[3]");
}

// Descent lists each value before its own contents and goes on to the next sibling afterwards. For
// $..* this gives "top", the object a, its "inner", the array b, b's element, "deep", then z and
// "last". The root itself is not among the matches.
TEST(JsonPathSelect, RecursiveDescentKeepsDocumentOrder) {
    const Json document = Json::parse(R"({"name": "top", "a": {"name": "inner", "b": [{"name": "deep"}]}, "z": {"name": "last"}})");
    ExpectSelections(document, {
        {"$..name", R"(["top", "inner", "deep", "last"])"},
        {"$.a..name", R"(["inner", "deep"])"},
        {"$..b[0].name", R"(["deep"])"},
        {"$..[0]", R"([{"name": "deep"}])"},
        {"$..*", R"(["top", {"name": "inner", "b": [{"name": "deep"}]}, "inner", [{"name": "deep"}], {"name": "deep"},
                     "deep", {"name": "last"}, "last"])"},
        {"$..[?(@.name=='deep')]", R"([{"name": "deep"}])"},
        {"$..missing", "[]"},
        {"$.name..name", "[]"},
    });
    ExpectSelections(PlayerDocument(), {{"$..friends[?(@.status=='F')].name", R"(["Ayşe", "Cem"])"}});
}

TEST(JsonPathSelect, DeepDocumentsDoNotExhaustTheStack) {
    Json document = 1;
    // Each pass wraps the previous document in one more array. Moving it avoids copying the whole
    // chain on every pass.
    for (int depth = 0; depth < 20000; ++depth) document = Json::array({std::move(document)});
    auto matches = JsonPath("$..*").Select(document);
    // The root is left out, so the matches are the 19999 inner arrays and the number 1, which
    // comes last as the deepest. A walk using one call per level could exhaust the stack here.
    EXPECT_EQ(matches.size(), 20000u);
    EXPECT_EQ(*matches.back(), 1);
}

TEST(JsonPathFilter, GameQueries) {
    ExpectSelections(DictionaryRows(), {
        {"$[?(@.id==5)]", R"([{"id": 5, "en": "+{0} Golds", "tr": "+{0} Altın"}])"},
        {"$[?(@.id==5)].tr", R"(["+{0} Altın"])"},
        {"$[?(@.id==99)]", "[]"},
        {"$[?(@.en=='Level {0}')].id", "[4]"},
    });
    // A filter on an array tests its elements, and on an object its member values: in languages it
    // tries the entries en and tr. Strings may be quoted either way.
    ExpectSelections(PlayerDocument(), {
        {"$.friends[?(@.status=='F')].name", R"(["Ayşe", "Cem"])"},
        {R"($.friends[?(@.status=="F")].name)", R"(["Ayşe", "Cem"])"},
        {"$.languages[?(@.name=='English')].name", R"(["English"])"},
    });
}

TEST(JsonPathFilter, Comparisons) {
    // Inside a filter @ is the candidate being tested and $ is still the whole document. In
    // $[?(@.avatar==null)] the candidates are the root's members, and only user has an avatar.
    ExpectSelections(PlayerDocument(), {
        // Numbers compare by value whatever their stored kind.
        {"$.friends[?(@.level==12)].name", R"(["Ayşe", "Derya"])"},
        {"$.friends[?(@.level==12.0)].name", R"(["Ayşe", "Derya"])"},
        {"$.friends[?(@.level!=12)].name", R"(["Burak", "Cem"])"},
        {"$.friends[?(@.level<12)].name", R"(["Burak"])"},
        {"$.friends[?(@.level<=12)].name", R"(["Ayşe", "Burak", "Derya"])"},
        {"$.friends[?(@.level>12)].name", R"(["Cem"])"},
        {"$.friends[?(@.level>=12.5)].name", R"(["Cem"])"},
        {"$.friends[?(@.level > -1)].name", R"(["Ayşe", "Burak", "Cem", "Derya"])"},
        {"$.friends[?(@.level>1.2e1)].name", R"(["Cem"])"},
        {"$.friends[?(12==@.level)].name", R"(["Ayşe", "Derya"])"},
        {"$.user.levels[?(@>=30)]", "[30, 40, 50]"},
        // Strings compare exactly, and order by bytes.
        {"$.friends[?(@.name=='ayşe')].name", "[]"},
        {"$.friends[?(@.name<'C')].name", R"(["Ayşe", "Burak"])"},
        {"$.friends[?(@.status=='F' && @.name>='B')].name", R"(["Cem"])"},
        // Values of different kinds are never equal and never ordered.
        {"$.friends[?(@.level=='12')].name", "[]"},
        {"$.friends[?(@.status<5)].name", "[]"},
        {"$.friends[?(@.online==true)].name", R"(["Ayşe"])"},
        {"$.friends[?(@.online==false)].name", R"(["Cem"])"},
        {"$.friends[?(@.online<true)].name", "[]"},
        {"$[?(@.avatar==null)].name", R"(["Deniz"])"},
        // Objects and arrays compare by content.
        {"$.friends[?(@.tags==$.friends[3].tags)].name", R"(["Derya"])"},
        {"$[?(@.levels==$.user.levels)].name", R"(["Deniz"])"},
        {"$[?(@.levels==$.user.stats)].name", "[]"},
        // A missing member equals nothing, not even null, and differs from everything.
        {"$.friends[?(@.online==null)].name", "[]"},
        {"$.friends[?(@.online!=true)].name", R"(["Burak", "Cem", "Derya"])"},
        {"$.friends[?(@.nothing!=@.nothing)].name", R"(["Ayşe", "Burak", "Cem", "Derya"])"},
        {"$.friends[?(@.nothing<1)].name", "[]"},
        // Deeper and rooted paths.
        {"$.friends[?(@.tags.vip==1)].name", R"(["Derya"])"},
        {"$.friends[?(@['tags']['vip']>=1)].name", R"(["Derya"])"},
        {"$.friends[?(@.level>=$.user.stats.wins)].name", R"(["Ayşe", "Cem", "Derya"])"},
        {"$.friends[?(@.name==$.user.name)]", "[]"},
        {"$[?(@.levels[-1]==50)].name", R"(["Deniz"])"},
    });
}

TEST(JsonPathFilter, LogicAndTruthiness) {
    // A bare path holds when it finds a value other than false or null, so the number 1200 and the
    // object tags count as true. Negation therefore also picks friends without the member:
    // !@.online selects Burak and Derya, who lack it, as well as Cem, who has false.
    ExpectSelections(PlayerDocument(), {
        {"$.friends[?(@.online)].name", R"(["Ayşe"])"},
        {"$.friends[?(!@.online)].name", R"(["Burak", "Cem", "Derya"])"},
        {"$.friends[?(@.tags)].name", R"(["Derya"])"},
        {"$[?(@.premium)].name", R"(["Deniz"])"},
        {"$[?(@.banned)].name", "[]"},
        {"$[?(@.avatar)].name", "[]"},
        {"$[?(@.gold)].name", R"(["Deniz"])"},
        // && binds tighter than ||.
        {"$.friends[?(@.status=='P' || @.status=='F' && @.level>20)].name", R"(["Burak", "Cem"])"},
        {"$.friends[?((@.status=='P' || @.status=='F') && @.level>20)].name", R"(["Cem"])"},
        {"$.friends[?(@.level==3 || @.level==25 || @.level==99)].name", R"(["Burak", "Cem"])"},
        {"$.friends[?(@.level>1 && @.level<20 && @.status!='B')].name", R"(["Ayşe", "Burak"])"},
        {"$.friends[?(!(@.status=='F'))].name", R"(["Burak", "Derya"])"},
        {"$.friends[?( @.status == 'F' )].name", R"(["Ayşe", "Cem"])"},
        {"$.friends[?@.status=='B'].name", R"(["Derya"])"},
        {R"($.friends[?(@.name=='It\'s')].name)", "[]"},
    });
}

TEST(JsonPathSelect, MutableSelectionChangesTheDocument) {
    Json document = PlayerDocument();
    // The filter looks at status while the write goes to level, so only the selected numbers
    // change and their siblings stay.
    for (Json* level : JsonPath("$.friends[?(@.status=='F')].level").Select(document)) *level = 99;
    // The cast picks the const overload of Select, whose vector of const pointers is what Values
    // takes.
    EXPECT_EQ(Values(JsonPath("$.friends[*].level").Select(static_cast<const Json&>(document))), Json::parse("[99, 3, 99, 12.0]"));
}

// A profile-shaped document for replacements.
Json ProfileDocument() {
    // The third friend has no vip, so a filter for vip==false must leave it out.
    return Json::parse(R"({
        "user": {"gold": 10, "levels": {"paced": 2}, "flags": [true, false]},
        "friends": [{"id": 1, "status": "T", "name": "Ayşe", "vip": true},
                    {"id": 2, "status": "F", "name": "Burak", "vip": false},
                    {"id": 3, "status": "T", "name": "Cem"}]
    })");
}

TEST(JsonPathSelect, EverySelectedValueCanBeReplacedInPlace) {
    struct Case {
        std::string Path;
        Json Value;
        std::string Changed;  // the members of the document that differ afterwards, as a JSON patch of values
    };
    const std::vector<Case> cases{
        {"$.user.gold", 25, R"({"user": {"gold": 25}})"},
        {"$['user']['levels']['paced']", 3, R"({"user": {"levels": {"paced": 3}}})"},
        {"$.user.flags[1]", true, R"({"user": {"flags": [true, true]}})"},
        {"$.user.flags[-1]", "x", R"({"user": {"flags": [true, "x"]}})"},
        {"$.friends[?(@.id==2)].status", "B1", R"({"friends": [{}, {"status": "B1"}, {}]})"},
        {"$.friends[?(@.id!=2)].status", "F", R"({"friends": [{"status": "F"}, {}, {"status": "F"}]})"},
        {"$.friends[?(@.status=='T')].name", "-", R"({"friends": [{"name": "-"}, {}, {"name": "-"}]})"},
        {R"($.friends[?(@.name=="Burak")].id)", 20, R"({"friends": [{}, {"id": 20}, {}]})"},
        {"$.friends[?(@.vip==true)].vip", false, R"({"friends": [{"vip": false}, {}, {}]})"},
        {"$.friends[?(@.vip==false)].name", "V", R"({"friends": [{}, {"name": "V"}, {}]})"},
        {"$.friends[?(@.id==1.0)].id", 1.5, R"({"friends": [{"id": 1.5}, {}, {}]})"},
        {"$.friends[*].status", "R", R"({"friends": [{"status": "R"}, {"status": "R"}, {"status": "R"}]})"},
        {"$.friends[1]", "gone", R"({"friends": [{}, "gone", {}]})"},
        {"$.friends[?(@.id==9)].status", "F", R"({})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("path: " + c.Path);
        Json document = ProfileDocument();
        // The selection is complete before the first write, so a write cannot alter what was
        // chosen. The vip==true row relies on this, since it overwrites the very member its filter
        // tested.
        for (Json* match : JsonPath(c.Path).Select(document)) *match = c.Value;
        Json expected = ProfileDocument();
        // Apply the expected changes: objects merge, arrays match element by element ({} keeps one).
        std::vector<std::pair<Json*, const Json*>> pending;
        const Json changed = Json::parse(c.Changed);
        // Each entry pairs a place in the expected document with the change meant for it. Taking
        // pairs off a stack replaces recursion, and their order is irrelevant because they touch
        // separate places.
        pending.emplace_back(&expected, &changed);
        while (!pending.empty()) {
            auto [target, patch] = pending.back();
            pending.pop_back();
            if (patch->is_object() && target->is_object()) {
                // The table names only members that exist. A new key would be appended to the
                // ordered object, which could move its other members and leave pointers already
                // pending dangling.
                for (auto it = patch->begin(); it != patch->end(); ++it) pending.emplace_back(&(*target)[it.key()], &*it);
            } else if (patch->is_array() && target->is_array()) {
                // Elements are matched by position, so [{}, {"id": 20}, {}] reaches only the
                // second friend: an empty object has no members to push.
                for (std::size_t i = 0; i < patch->size(); ++i) pending.emplace_back(&(*target)[i], &(*patch)[i]);
            } else {
                *target = *patch;
            }
        }
        EXPECT_EQ(document, expected);
    }
}

// The result tells whether the document changed: true after a write, false when the selected value
// was already equal.
TEST(JsonPathReplaceToken, ReplacesTheFirstSelectionUnlessEqual) {
    Json document = ProfileDocument();
    EXPECT_TRUE(protocol::ReplaceToken(document, "$.friends[?(@.status=='T')].status", "F"));
    EXPECT_EQ(document["friends"][0]["status"], "F");
    EXPECT_EQ(document["friends"][2]["status"], "T") << "only the first selection";
    EXPECT_EQ(document["friends"][0].begin().key(), "id") << "members keep their place";

    // Equality is by content, so 10.0 matches the stored 10 and nothing is written.
    EXPECT_FALSE(protocol::ReplaceToken(document, "$.user.gold", 10.0));
    EXPECT_FALSE(protocol::ReplaceToken(document, "$.user.levels", Json::parse(R"({"paced": 2})")));
    // The new value replaces the friend whole and is not merged into it, so status and name
    // disappear while the array keeps its three elements.
    EXPECT_TRUE(protocol::ReplaceToken(document, "$.friends[?(@.id==3)]", Json::parse(R"({"id": 3})")));
    EXPECT_EQ(document["friends"][2], Json::parse(R"({"id": 3})"));
    EXPECT_EQ(document["friends"].size(), 3u);

    const Json before = document;
    // A path that selects nothing is an error here, whereas SetToken would create a missing
    // member. The snapshot above proves that the failed calls left no trace.
    for (const char* path : {"$.user.silver", "$.friends[7]", "$.friends[?(@.id==9)]", "$.user.gold.more"}) {
        SCOPED_TRACE(path);
        try {
            protocol::ReplaceToken(document, path, 1);
            ADD_FAILURE() << "expected an ArgumentException";
        } catch (const base::ArgumentException& e) {
            EXPECT_EQ(e.Message(), "'" + std::string(path) + "' not found in the model");
        }
    }
    // A path that does not parse throws another type than one that parses but finds nothing, so
    // callers can tell the two apart.
    EXPECT_THROW(protocol::ReplaceToken(document, "$.friends[?(@.id=)]", 1), base::FormatException);
    EXPECT_EQ(document, before);

    EXPECT_TRUE(protocol::ReplaceToken(document, "$", Json::array()));
    EXPECT_EQ(document, Json::array());
}

TEST(JsonPathDeepEquals, ComparesByContent) {
    struct Case {
        std::string A, B;
        bool Equal;
    };
    // The largest unsigned 64-bit number has the same bits as -1 in a signed one, so comparing
    // after a plain cast would call them equal. Integers and floats match by value, arrays by
    // position and objects by name.
    const std::vector<Case> cases{
        {"5", "5.0", true},
        {"5", "5.5", false},
        {"18446744073709551615", "-1", false},
        {"-1", "-1.0", true},
        {R"({"a": 1, "b": [1, 2]})", R"({"b": [1, 2.0], "a": 1})", true},
        {R"({"a": 1})", R"({"a": 1, "b": 2})", false},
        {R"({"a": 1, "b": 2})", R"({"a": 1, "c": 2})", false},
        {"[1, 2]", "[2, 1]", false},
        {"[1, [2, [3]]]", "[1, [2, [3.0]]]", true},
        {"[]", "{}", false},
        {R"("1")", "1", false},
        {"null", "false", false},
        {"true", "true", true},
        {"null", "null", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.A + " vs " + c.B);
        EXPECT_EQ(protocol::DeepEquals(Json::parse(c.A), Json::parse(c.B)), c.Equal);
        // Both directions are tried because a one-sided walk would miss extra members: everything
        // in {"a": 1} is also in {"a": 1, "b": 2}.
        EXPECT_EQ(protocol::DeepEquals(Json::parse(c.B), Json::parse(c.A)), c.Equal);
    }
    // Two separate chains of 20000 arrays; a comparison that recursed once per level could run out
    // of stack on them.
    Json deep = 1, other = 1;
    for (int depth = 0; depth < 20000; ++depth) {
        deep = Json::array({std::move(deep)});
        other = Json::array({std::move(other)});
    }
    EXPECT_TRUE(protocol::DeepEquals(deep, other));
}

TEST(JsonPathSelectToken, FirstMatchOrNull) {
    Json document = PlayerDocument();
    // The const reference selects the read-only overload, and passing document itself selects the
    // one that returns a writable pointer.
    const Json& readOnly = document;
    ASSERT_NE(protocol::SelectToken(readOnly, "$.user.gold"), nullptr);
    EXPECT_EQ(*protocol::SelectToken(readOnly, "$.user.gold"), 1200);
    EXPECT_EQ(*protocol::SelectToken(readOnly, "$.friends[?(@.status=='F')].name"), "Ayşe");
    EXPECT_EQ(protocol::SelectToken(readOnly, "$.user.silver"), nullptr);
    // The temporary document lives until the end of this statement, so the text must be copied out
    // here. Keeping the pointer for a later line would leave it dangling.
    EXPECT_EQ(protocol::SelectToken(DictionaryRows(), "$[?(@.id==6)].en")->get<std::string>(), "{0} Days {1} Hours");

    Json* gold = protocol::SelectToken(document, "$.user.gold");
    ASSERT_NE(gold, nullptr);
    *gold = 1500;
    EXPECT_EQ(document["user"]["gold"], 1500);
    // Null means that nothing matched; a path that does not parse throws instead.
    EXPECT_THROW(protocol::SelectToken(readOnly, "$.user["), base::FormatException);
}

TEST(JsonPathSetToken, WritesAndCreatesMembers) {
    Json document = PlayerDocument();
    protocol::SetToken(document, "$.user.gold", 1300);
    EXPECT_EQ(document["user"]["gold"], 1300);

    // An index must name an existing element. With five levels, -1 is resolved to index 4.
    protocol::SetToken(document, "$.user.levels[2]", 33);
    protocol::SetToken(document, "$.user.levels[-1]", 55);
    EXPECT_EQ(document["user"]["levels"], Json::parse("[10, 20, 33, 40, 55]"));

    // Neither settings nor sound exists, so both are created as objects on the way to volume.
    protocol::SetToken(document, "$.settings.sound.volume", 0.5);
    EXPECT_EQ(document["settings"], Json::parse(R"({"sound": {"volume": 0.5}})"));
    EXPECT_EQ(document.back(), document["settings"]) << "a new member goes last";

    // A null on the way is replaced by an object. Other values that are not objects are refused,
    // as the next test shows for a number and a string.
    protocol::SetToken(document, "$.user.avatar.url", "a.png");
    EXPECT_EQ(document["user"]["avatar"], Json::parse(R"({"url": "a.png"})"));

    protocol::SetToken(document, "$['friends'][0]['name']", "Ayla");
    EXPECT_EQ(document["friends"][0]["name"], "Ayla");

    // The element is replaced whole, so Burak's status and level are gone afterwards.
    protocol::SetToken(document, "$.friends[1]", Json::parse(R"({"name": "Ece"})"));
    EXPECT_EQ(document["friends"][1], Json::parse(R"({"name": "Ece"})"));

    // A default-constructed Json is null, and a null root becomes an object in the same way.
    Json empty;
    protocol::SetToken(empty, "$.user.gold", 1);
    EXPECT_EQ(empty, Json::parse(R"({"user": {"gold": 1}})"));

    protocol::SetToken(empty, "$", Json::array());
    EXPECT_EQ(empty, Json::array());
}

// A write needs one definite place, so wildcards, descent and filters are refused whatever they
// would match. Missing members can be created but array elements cannot: newList[0] is refused
// rather than starting a new list.
TEST(JsonPathSetToken, RefusesPathsItCannotWriteAndLeavesTheDocument) {
    struct Refused {
        std::string Path;
        // A part of the message that names the reason, so a refusal for some other cause fails the
        // row.
        std::string Mentions;
    };
    const std::vector<Refused> cases{
        {"$.friends[*].name", "wildcard"},
        {"$.user.*", "wildcard"},
        {"$..gold", "descent"},
        {"$.friends[?(@.status=='F')].name", "filter"},
        {"$.user.gold.amount", "number"},
        {"$.user.name.first", "string"},
        {"$.user.levels.first", "array"},
        {"$.user.levels[5]", "outside"},
        {"$.user.levels[-6]", "outside"},
        {"$.user[0]", "object, not an array"},
        {"$.user.newList[0]", "does not exist"},
        {"$.user.avatar[0]", "null, not an array"},
    };
    const Json original = PlayerDocument();
    for (const Refused& c : cases) {
        SCOPED_TRACE("path: " + c.Path);
        Json document = original;
        try {
            protocol::SetToken(document, c.Path, 1);
            ADD_FAILURE() << "expected an ArgumentException";
        } catch (const base::ArgumentException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.Mentions));
        }
        // No member may have been created on the way before the refusal.
        EXPECT_EQ(document, original);
    }
    Json document = original;
    // A trailing dot is a parsing error and so has a different exception type from the refusals
    // above.
    EXPECT_THROW(protocol::SetToken(document, "$.user.", 1), base::FormatException);
}

TEST(JsonPathParse, BadExpressionsNamePosition) {
    struct Bad {
        std::string Path;
        // Text the message must contain; the last two rows expect the cause, "too deeply", in
        // place of a position.
        std::string Position;
    };
    // Positions count from 0. They point at the first character that does not fit, or at the
    // length of the text when it ends too early: "$.user." has 7 characters and fails at 7. A
    // number out of range is reported where it starts, so 1e999 gives 9. A lone literal is no
    // condition: $[?(5)] fails at 5, just after the 5, where an operator would have to follow.
    const std::vector<Bad> cases{
        {"", "position 0"},
        {"#", "position 0"},
        {"$.", "position 2"},
        {"$..", "position 3"},
        {"$.user.", "position 7"},
        {"$[", "position 2"},
        {"$[]", "position 2"},
        {"$[0", "position 3"},
        {"$[abc]", "position 2"},
        {"$['a", "position 4"},
        {"$['a'", "position 5"},
        {"$['a\\", "position 5"},
        {"$[-]", "position 3"},
        {"$[1.5]", "position 3"},
        {"$[99999999999999999999]", "position 2"},
        {"$.a b", "position 3"},
        {"$.user .gold", "position 6"},
        {"$a", "position 1"},
        {"$.user)", "position 6"},
        {"$.*name", "position 3"},
        {"$[?]", "position 3"},
        {"$[?()]", "position 4"},
        {"$[?(@.a==)]", "position 9"},
        {"$[?(@.a=5)]", "position 7"},
        {"$[?(@.a==5)", "position 11"},
        {"$[?(@.a==5]", "position 10"},
        {"$[?(@.a==5 &&)]", "position 13"},
        {"$[?(@.a==5 & @.b)]", "position 11"},
        {"$[?(@.a==5 | @.b)]", "position 11"},
        {"$[?(5)]", "position 5"},
        {"$[?('x')]", "position 7"},
        {"$[?(@.a=='x)]", "position 13"},
        {"$[?(@.a==yes)]", "position 9"},
        {"$[?(@.a==1e999)]", "position 9"},
        {"$[?(@.a==-)]", "position 10"},
        {"$[?(@.*==1)]", "position 6"},
        {"$[?(@..a==1)]", "position 6"},
        {"$[?(@[*]==1)]", "position 6"},
        {"$[?(@.a==1))]", "position 11"},
        {"$[?(a==1)]", "position 4"},
        {"$[?(@.a===1)]", "position 9"},
        {"$[?(!)]", "position 5"},
        {"$[?(" + std::string(100, '(') + "@.a" + std::string(100, ')') + ")]", "too deeply"},
        {"$[?(" + std::string(100, '!') + "@.a)]", "too deeply"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE("path: " + c.Path);
        try {
            // Building the path must throw by itself; no document is involved.
            JsonPath path(c.Path);
            ADD_FAILURE() << "expected a FormatException";
        } catch (const base::FormatException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.Position));
            EXPECT_THAT(e.Message(), HasSubstr("\"" + c.Path + "\"")) << "the message names the path";
        }
    }
}

TEST(JsonPathParse, NestingWithinTheLimitIsAccepted) {
    // With 100 groups the path is refused, but 30 must pass, and the filter must still find the
    // one row whose id is 5.
    const std::string nested = "$[?(" + std::string(30, '(') + "@.id==5" + std::string(30, ')') + ")]";
    EXPECT_EQ(JsonPath(nested).Select(DictionaryRows()).size(), 1u);
}

// Short and random texts over the characters the grammar uses either parse or throw FormatException;
// whatever parses selects without failing. The sanitizers catch any read past the text.
TEST(JsonPathParse, NoInputEscapesAsAnotherFailure) {
    const std::string alphabet = "$.[]?()@'a1=!<&|*- ";
    const Json document = PlayerDocument();
    std::size_t parsed = 0, rejected = 0;
    // Only FormatException is caught. Any other exception leaves the lambda and fails the test,
    // which is the point of the check.
    auto attempt = [&](const std::string& text) {
        try {
            JsonPath path(text);
            path.Select(document);
            ++parsed;
        } catch (const base::FormatException&) {
            ++rejected;
        }
    };
    // The empty text is only the seed for longer ones and is not tried itself.
    std::vector<std::string> texts{""};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        // Each round appends every one of the 19 characters to every text of the round before,
        // giving 19, 361 and 6859 texts, or 7239 attempts in all.
        for (const std::string& text : texts)
            for (char c : alphabet) longer.push_back(text + c);
        texts = std::move(longer);
        for (const std::string& text : texts) attempt(text);
    }
    std::mt19937 random(20240611);
    // Random characters alone would seldom open a filter or a quoted name, so these beginnings
    // lead the parser there before the random tail of up to 11 characters follows.
    const std::string prefixes[] = {"$", "$[?(", "$.friends[?(@.", "$..", "$['"};
    for (int i = 0; i < 20000; ++i) {
        std::string text = prefixes[random() % 5];
        for (std::size_t length = random() % 12; length > 0; --length) text += alphabet[random() % alphabet.size()];
        attempt(text);
    }
    // Both counts must be above zero; otherwise the loops would have exercised just one of the two
    // outcomes.
    EXPECT_GT(parsed, 0u);
    EXPECT_GT(rejected, 0u);
}

}  // namespace
