/*
 * Checks how two JSON documents are turned into a list of change records and how such a list is
 * applied to a target. A record is an object whose "c" holds the kind (a adds, m modifies, r
 * removes), "p" the path, "n" the new value and "o" the old one. Tables hold documents as text,
 * parsed into ordered JSON so that member order survives and can be checked. Diffing and applying
 * are tested apart against fixed tables and together by round trips, where the list made from two
 * documents must turn the first into the second.
 */
#include "protocol/JsonDiff.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "protocol/JsonPath.h"

namespace {

using Json = nlohmann::ordered_json;
using protocol::JsonDiff;
using ::testing::HasSubstr;

// Text nested `depth` levels deep in objects: {"k":{"k":...1...}}.
std::string NestedObjects(int depth) {
    // Built in a loop rather than by recursion, so 100000 levels cost no stack. A depth of 2 gives
    // {"k":{"k":1}}; the innermost 1 adds no level of its own.
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"k":)";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// Removals and modifications follow the left side's member order, and members found only on the
// right come after them. This holds per object, not for the whole list: with x and w on the left,
// the added /x/q is listed before the removed /w, because x is finished before w is reached.
TEST(JsonDiffDiff, ListsChangesRemovalsThenAdditionsInMemberOrder) {
    struct Case {
        std::string Left, Right, Expected;
    };
    // Objects on both sides are entered member by member, but arrays are compared and replaced
    // whole: [1,2] against [1,3] gives one record for /b that carries both arrays.
    const std::vector<Case> cases = {
        {R"({"a":1,"b":[1,2]})", R"({"a":2,"b":[1,3],"c":true})",
         R"([{"c":"m","p":"/a","n":2,"o":1},{"c":"m","p":"/b","n":[1,3],"o":[1,2]},{"c":"a","p":"/c","n":true}])"},
        {R"({"a":1})", R"({"a":"1"})", R"([{"c":"m","p":"/a","n":"1","o":1}])"},
        {R"({"a":1})", R"({"a":[1]})", R"([{"c":"m","p":"/a","n":[1],"o":1}])"},
        {R"({"a":{}})", R"({"a":[]})", R"([{"c":"m","p":"/a","n":[],"o":{}}])"},
        {R"({"a":null})", R"({"a":{"b":1}})", R"([{"c":"m","p":"/a","n":{"b":1},"o":null}])"},
        {R"({"x":{"y":1,"z":2},"w":3})", R"({"v":null,"x":{"z":3,"q":{"r":[]}}})",
         R"([{"c":"r","p":"/x/y","o":1},{"c":"m","p":"/x/z","n":3,"o":2},{"c":"a","p":"/x/q","n":{"r":[]}},)"
         R"({"c":"r","p":"/w","o":3},{"c":"a","p":"/v","n":null}])"},
        // Equal by content: numbers by value, members in any order, nothing to list.
        {R"({"a":1,"b":{"c":2,"d":[1,{"e":null}]}})", R"({"b":{"d":[1.0,{"e":null}],"c":2},"a":1})", "[]"},
        {R"({"Name":1})", R"({"name":1})", R"([{"c":"r","p":"/Name","o":1},{"c":"a","p":"/name","n":1}])"},
        // Roots that are not objects are replaced whole at the empty path.
        {"1", "2", R"([{"c":"m","p":"","n":2,"o":1}])"},
        {"[1]", R"({"a":1})", R"([{"c":"m","p":"","n":{"a":1},"o":[1]}])"},
        {"[1,2]", "[1,2]", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Left + " -> " + c.Right);
        // The text comparison also checks each record's member order.
        EXPECT_EQ(JsonDiff::Diff(Json::parse(c.Left), Json::parse(c.Right)).dump(), Json::parse(c.Expected).dump());
    }
}

TEST(JsonDiffDiff, AppendsUnderAGivenPathAndCountsWhatItAdded) {
    // The string is no record, which shows that Diff leaves earlier entries alone and does not
    // count them: the call returns 3 although the list ends up with 4 entries.
    Json diffs = Json::array({"earlier"});
    EXPECT_EQ(JsonDiff::Diff("/room", Json::parse(R"({"a":1,"b":2})"), Json::parse(R"({"a":3,"c":4})"), diffs), 3);
    EXPECT_EQ(diffs, Json::parse(R"(["earlier",{"c":"m","p":"/room/a","n":3,"o":1},{"c":"r","p":"/room/b","o":2},)"
                                 R"({"c":"a","p":"/room/c","n":4}])"));
    // The output must already be an array; anything else is refused and keeps its value.
    Json notAList = 5;
    EXPECT_THROW(JsonDiff::Diff("", Json::object(), Json::parse(R"({"a":1})"), notAList), base::ArgumentException);
    EXPECT_EQ(notAList, 5);
}

TEST(JsonDiffDiff, RefusesDocumentsNestedTooDeeplyAndTokensItCannotWrite) {
    const int max = JsonDiff::MaxDepth;
    // The limit itself is allowed. One record comes out because the left root has a single member,
    // so all the levels below it travel in the old value of /k.
    EXPECT_EQ(JsonDiff::Diff(Json::parse(NestedObjects(max)), Json::object()).size(), 1u);
    // The first depth is the smallest one refused; the second is so deep that a check made by
    // plain recursion could run out of stack before it could throw.
    for (int depth : {max + 1, 100000}) {
        SCOPED_TRACE(depth);
        // Arrays too: an array is copied whole into its record.
        const Json deepArray = Json::parse(std::string(depth, '[') + std::string(depth, ']'));
        try {
            JsonDiff::Diff(Json::object(), Json::parse(NestedObjects(depth)));
            ADD_FAILURE() << "a deep right side was diffed";
        } catch (const base::ArgumentException& e) {
            EXPECT_THAT(e.what(), HasSubstr("deeper than 64 levels"));
        }
        // The deep document is on the left this time, so both sides are shown to be checked.
        EXPECT_THROW(JsonDiff::Diff(deepArray, Json::object()), base::ArgumentException);
    }
    const Json binary = Json::binary({1, 2, 3});
    // ordered_json can hold binary values, but JSON text has no form for them. Two equal ones are
    // refused too, so equality does not hide them; the next line buries one at /a/b.
    EXPECT_THROW(JsonDiff::Diff(binary, binary), base::NotSupportedException);
    EXPECT_THROW(JsonDiff::Diff(Json::object(), Json{{"a", {{"b", binary}}}}), base::NotSupportedException);
}

struct Pair {
    std::string Left, Right;
};

// Diffs once, then applies the list to a fresh copy of the left document in each mode. The old
// values come from that same left document, so the checks must not reject a single record.
void ExpectRoundTrip(const Json& left, const Json& right) {
    const Json diffs = JsonDiff::Diff(left, right);
    for (bool safe : {false, true}) {
        SCOPED_TRACE(safe ? "with old-value checks" : "without old-value checks");
        Json target = left;
        const int applied = safe ? JsonDiff::ApplyDiffSafe(target, diffs) : JsonDiff::ApplyDiff(target, diffs);
        // A count below the list size would mean that a record was skipped.
        EXPECT_EQ(applied, static_cast<int>(diffs.size()));
        // DeepEquals ignores member order, while == on ordered_json does not. Added members go
        // last, so turning {"a":1} into {"b":1,"a":1} leaves a before b and == would fail.
        EXPECT_TRUE(protocol::DeepEquals(target, right)) << target.dump() << " after " << diffs.dump();
        // An empty second diff shows that Diff and DeepEquals agree on what counts as equal.
        EXPECT_EQ(JsonDiff::Diff(target, right), Json::array());
    }
}

TEST(JsonDiffApply, TheListOfTwoDocumentsTurnsTheFirstIntoTheSecond) {
    // Member names here contain no '/', '~' or '%', which have a special meaning when a path is
    // read back.
    const std::vector<Pair> pairs = {
        {"{}", "{}"},
        {"{}", R"({"a":1,"b":"x","c":null,"d":[1,[2]],"e":{"f":{}}})"},
        {R"({"a":1,"b":"x","c":null,"d":[1,[2]],"e":{"f":{}}})", "{}"},
        {R"({"a":1,"b":[1,2]})", R"({"a":2,"b":[1,3],"c":true})"},
        {R"({"a":null})", R"({"a":0})"},
        {R"({"a":0})", R"({"a":null})"},
        {R"({"a":{"b":{"c":{"d":1,"e":2}}},"z":[{"k":1}]})", R"({"a":{"b":{"c":{"e":3,"f":[]}}},"z":[{"k":2}]})"},
        {R"({"room":{"players":{"7":{"catches":2,"quit":false},"9":{"catches":1}}}})",
         R"({"room":{"players":{"7":{"catches":3,"quit":true},"12":{"catches":0}}}})"},
        {R"({"a":{"b":1}})", R"({"a":[{"b":1}]})"},
        {R"({"a":[1]})", R"({"a":{"0":1}})"},
        {R"({"tr":"çığ","emoji":"😀"})", R"({"tr":"ÇIĞ","ü":"ö"})"},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.Left + " -> " + pair.Right);
        ExpectRoundTrip(Json::parse(pair.Left), Json::parse(pair.Right));
    }
}

// Documents built from a few names and shapes, so that pairs share members often.
Json RandomDocument(std::mt19937& random, int depth) {
    Json document = Json::object();
    static const char* const names[] = {"a", "b", "c", "d", "e"};
    // Up to four draws; a name drawn twice overwrites its earlier value, so the document may have
    // fewer members than draws.
    for (unsigned count = random() % 5; count > 0; --count) {
        const char* name = names[random() % 5];
        // Values 4 and 5 both reach the default, so a third of the draws nest. At depth 0 they
        // yield "x" instead, which ends the recursion.
        switch (random() % 6) {
            case 0: document[name] = static_cast<int>(random() % 3); break;
            case 1: document[name] = random() % 2 == 0; break;
            case 2: document[name] = nullptr; break;
            case 3: document[name] = Json::array({static_cast<int>(random() % 2)}); break;
            default: document[name] = depth > 0 ? RandomDocument(random, depth - 1) : Json("x"); break;
        }
    }
    return document;
}

TEST(JsonDiffApply, RoundTripsBetweenRandomDocuments) {
    // The fixed seed and the plain % give the same documents on each run and platform; the
    // standard distributions may differ between libraries.
    std::mt19937 random(20261226);
    for (int i = 0; i < 300; ++i) {
        const Json left = RandomDocument(random, 3), right = RandomDocument(random, 3);
        SCOPED_TRACE(left.dump() + " -> " + right.dump());
        ExpectRoundTrip(left, right);
        // Stops at the first failing pair, whose two documents the trace prints, instead of
        // reporting hundreds more.
        if (::testing::Test::HasFailure()) return;
    }
}

struct ApplyCase {
    std::string Name;
    std::string Target;
    std::string Diffs;
    // Skipped records are not counted, so this can be less than the number of records in the list.
    int Applied;
    std::string Result;
};

void ExpectApplied(const std::vector<ApplyCase>& cases, bool checkOldValues) {
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Json target = Json::parse(c.Target);
        EXPECT_EQ(JsonDiff::Apply(target, Json::parse(c.Diffs), checkOldValues), c.Applied);
        // Text, so that a changed member order shows.
        EXPECT_EQ(target.dump(), Json::parse(c.Result).dump());
    }
}

// A well-formed record that cannot be carried out is skipped without an error. An add needs its
// parent to be an existing object: /x/y on {"a":1} creates no x, and /a/0 does not index into an
// array. The root can be neither replaced nor removed. Kinds are case-sensitive, and an unknown
// one is ignored even without a path, as {"c":"add"} shows. Each record sees the result of those
// before it.
TEST(JsonDiffApply, SkipsRecordsThatLeadNowhereAndCountsTheRest) {
    ExpectApplied({
        {"add at the end", R"({"a":1})", R"([{"c":"a","p":"/b","n":[2]}])", 1, R"({"a":1,"b":[2]})"},
        {"add over a member keeps its place", R"({"a":1,"b":2})", R"([{"c":"a","p":"/a","n":3}])", 1, R"({"a":3,"b":2})"},
        {"add deep", R"({"a":{"b":{}}})", R"([{"c":"a","p":"/a/b/c","n":null}])", 1, R"({"a":{"b":{"c":null}}})"},
        {"add on the empty path", R"({"a":1})", R"([{"c":"a","p":"","n":{"x":1}},{"c":"a","p":"//","n":2}])", 0, R"({"a":1})"},
        {"add under a missing member", R"({"a":1})", R"([{"c":"a","p":"/x/y","n":2}])", 0, R"({"a":1})"},
        {"add under a value", R"({"a":1})", R"([{"c":"a","p":"/a/y","n":2}])", 0, R"({"a":1})"},
        {"add into an array", R"({"a":[1]})", R"([{"c":"a","p":"/a/0","n":2}])", 0, R"({"a":[1]})"},
        {"modify keeps the place", R"({"a":1,"b":2})", R"([{"c":"m","p":"/a","n":{"x":1},"o":1}])", 1, R"({"a":{"x":1},"b":2})"},
        {"modify without an old value", R"({"a":1})", R"([{"c":"m","p":"/a","n":2}])", 1, R"({"a":2})"},
        {"modify a missing member", R"({"a":1})", R"([{"c":"m","p":"/b","n":2,"o":1}])", 0, R"({"a":1})"},
        {"modify inside an array", R"({"a":[1]})", R"([{"c":"m","p":"/a/0","n":2,"o":1}])", 0, R"({"a":[1]})"},
        {"modify the root", R"({"a":1})", R"([{"c":"m","p":"","n":{"b":2},"o":{"a":1}}])", 0, R"({"a":1})"},
        {"remove", R"({"a":1,"b":{"c":2,"d":3}})", R"([{"c":"r","p":"/b/c","o":2},{"c":"r","p":"/a"}])", 2, R"({"b":{"d":3}})"},
        {"remove a missing member", R"({"a":1})", R"([{"c":"r","p":"/b","o":1},{"c":"r","p":"/a/b","o":1}])", 0, R"({"a":1})"},
        {"remove the root", R"({"a":1})", R"([{"c":"r","p":"/","o":{"a":1}}])", 0, R"({"a":1})"},
        {"records in order", R"({})", R"([{"c":"a","p":"/a","n":{}},{"c":"a","p":"/a/b","n":1},{"c":"r","p":"/a/b"},)"
                                      R"({"c":"a","p":"/a/b","n":2}])", 4, R"({"a":{"b":2}})"},
        {"unknown kinds are ignored", R"({"a":1})", R"([{"c":"x","p":"/a","n":2},{"c":"M","p":"/a","n":3},{"c":"add"}])", 0,
         R"({"a":1})"},
        {"a target that is not an object", R"([1])", R"([{"c":"a","p":"/0","n":2},{"c":"r","p":"/0"}])", 0, "[1]"},
        {"an empty list", R"({"a":1})", "[]", 0, R"({"a":1})"},
    }, false);
}

// With checks on, a removal or modification is skipped when its "o" differs from the present
// value, and the rest of the list still runs. Equality is by content: [2.0] matches [2], but 2
// does not match "2". The "o" of an add is not looked at.
TEST(JsonDiffApply, OldValueChecksSkipRecordsWhoseOldValueDiffers) {
    ExpectApplied({
        {"remove with a wrong old value", R"({"x":2})", R"([{"c":"r","p":"/x","o":1}])", 0, R"({"x":2})"},
        {"remove with the old value", R"({"x":2,"y":3})", R"([{"c":"r","p":"/x","o":2}])", 1, R"({"y":3})"},
        {"modify with a wrong old value", R"({"x":2})", R"([{"c":"m","p":"/x","n":5,"o":"2"}])", 0, R"({"x":2})"},
        {"modify with an equal old value", R"({"x":{"a":1,"b":[2.0]}})", R"([{"c":"m","p":"/x","n":5,"o":{"b":[2],"a":1}}])", 1,
         R"({"x":5})"},
        {"an old null is a value", R"({"x":null})", R"([{"c":"m","p":"/x","n":1,"o":null}])", 1, R"({"x":1})"},
        {"adds have nothing to check", R"({"x":1})", R"([{"c":"a","p":"/x","n":2,"o":7}])", 1, R"({"x":2})"},
        {"one stale record does not stop the rest", R"({"x":1,"y":1})",
         R"([{"c":"m","p":"/x","n":2,"o":0},{"c":"m","p":"/y","n":2,"o":1}])", 1, R"({"x":1,"y":2})"},
    }, true);
    // Without the checks the same stale records apply.
    Json target = Json::parse(R"({"x":2})");
    EXPECT_EQ(JsonDiff::ApplyDiff(target, Json::parse(R"([{"c":"r","p":"/x","o":1}])")), 1);
    EXPECT_EQ(target, Json::object());
}

TEST(JsonDiffPath, DecodesEachSegmentAndDropsBlankOnes) {
    struct Case {
        std::string Path;
        std::vector<std::string> Names;
    };
    // The order of decoding matters. The text is split at '/' first, so a%2Fb stays one name,
    // "a/b". Percent escapes come next and tilde escapes last, so %7E1 becomes ~1 and then "/".
    // Each tilde escape is read once: ~01 gives "~1", not "/". Blankness is judged after decoding,
    // which drops %20. Incomplete escapes such as %zz stay as they are.
    const std::vector<Case> cases = {
        {"", {}},
        {"/", {}},
        {"/a/b", {"a", "b"}},
        {"a/b", {"a", "b"}},
        {"//a///b/", {"a", "b"}},
        {"/ /\t/a", {"a"}},
        {"/%20/a", {"a"}},
        {"/a%2Fb", {"a/b"}},
        {"/a%2fb/c", {"a/b", "c"}},
        {"/a~1b", {"a/b"}},
        {"/a~0b", {"a~b"}},
        {"/~01", {"~1"}},
        {"/~10", {"/0"}},
        {"/%7E1", {"/"}},
        {"/%25", {"%"}},
        {"/%zz/%4/%", {"%zz", "%4", "%"}},
        {"/%41%42c", {"ABc"}},
        {"/%C3%A7ay/ğ", {"çay", "ğ"}},
        {"/%F0%9F%98%80", {"😀"}},
        {"/a%00b", {std::string("a\0b", 3)}},
        {"/~", {"~"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(JsonDiff::ParsePath(c.Path), c.Names);
    }
    // Decoded bytes must form valid UTF-8. The rows hold a byte that never occurs in it, cut-off
    // sequences, a wrong continuation byte, an overlong '/', a surrogate and a code point above
    // U+10FFFF.
    for (const char* bad : {"/%FF", "/a%C3", "/%C3%28", "/%C0%AF", "/%ED%A0%80", "/%F4%90%80%80", "/ok/%E2%82"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(JsonDiff::ParsePath(bad), base::FormatException);
    }
}

TEST(JsonDiffPath, DecodedNamesReachMembersDiffCannotName) {
    Json target = Json::parse(R"({"a/b":1,"c~d":{"e f":2},"%":3})");
    const Json diffs = Json::parse(R"([{"c":"m","p":"/a%2Fb","n":10,"o":1},{"c":"m","p":"/c~0d/e%20f","n":20,"o":2},)"
                                   R"({"c":"r","p":"/%25","o":3},{"c":"a","p":"/x~1y","n":4}])");
    EXPECT_EQ(JsonDiff::ApplyDiffSafe(target, diffs), 4);
    EXPECT_EQ(target, Json::parse(R"({"a/b":10,"c~d":{"e f":20},"x/y":4})"));
}

TEST(JsonDiffApply, AMalformedListIsRefusedWholeAndChangesNothing) {
    struct Case {
        std::string Diffs;
        // A missing "o" is an error only when this is on; otherwise the old value is optional.
        bool CheckOldValues;
        std::string Message;
    };
    // The depth that counts is the path's segments plus the value's own levels. This value has 64,
    // so placing it at /a makes 65 and is refused. The 64-segment path below may carry a 1 but not
    // {}, which adds a level.
    const std::string deepValue = NestedObjects(JsonDiff::MaxDepth);
    std::string longPath;
    for (int i = 0; i < JsonDiff::MaxDepth; ++i) longPath += "/k";
    const std::vector<Case> cases = {
        {"{}", false, "not an array"},
        {R"("[]")", false, "not an array"},
        {"null", false, "not an array"},
        {"5", false, "not an array"},
        {R"([{"c":"m","p":"/a","n":2},1])", false, "change 1 is not an object"},
        {R"([{"c":"m","p":"/a","n":2},[]])", false, "change 1 is not an object"},
        {R"([{"c":"m","p":"/a","n":2},null])", false, "change 1 is not an object"},
        {R"([{"p":"/a","n":2}])", false, "change 0 has no \"c\" text"},
        {R"([{"c":1,"p":"/a","n":2}])", false, "change 0 has no \"c\" text"},
        {R"([{"c":null,"p":"/a","n":2}])", false, "change 0 has no \"c\" text"},
        {R"([{"c":"m","p":"/a","n":2},{"c":"a","n":2}])", false, "change 1 has no \"p\" text"},
        {R"([{"c":"r","p":["a"]}])", false, "change 0 has no \"p\" text"},
        {R"([{"c":"m","p":1,"n":2,"o":1}])", false, "change 0 has no \"p\" text"},
        {R"([{"c":"a","p":null,"n":2}])", false, "change 0 has no \"p\" text"},
        {R"([{"c":"a","p":"/a"}])", false, "change 0 has no \"n\""},
        {R"([{"c":"m","p":"/a","o":1}])", true, "change 0 has no \"n\""},
        {R"([{"c":"r","p":"/a"}])", true, "change 0 has no \"o\""},
        {R"([{"c":"m","p":"/a","n":2}])", true, "change 0 has no \"o\""},
        {R"([{"c":"a","p":"/a%FF","n":2}])", false, "change 0 has a bad path"},
        {R"([{"c":"a","p":"/a","n":)" + deepValue + "}]", false, "change 0 nests deeper than 64 levels"},
        {R"([{"c":"a","p":")" + longPath + R"(","n":{}}])", false, "change 0 nests deeper than 64 levels"},
        {R"([{"c":"a","p":")" + longPath + R"(/k","n":1}])", false, "change 0 nests deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Diffs.substr(0, 120));
        // Both members matter: /a exists, so the good record ahead of a bad one would visibly
        // change it if records were applied while still being checked.
        const Json original = Json::parse(R"({"a":1,"k":{}})");
        Json target = original;
        try {
            JsonDiff::Apply(target, Json::parse(c.Diffs), c.CheckOldValues);
            ADD_FAILURE() << "the list was applied";
        } catch (const base::FormatException& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.Message));
        }
        EXPECT_EQ(target, original);
    }
    // At the limit exactly, the list is well formed (the path just leads nowhere here).
    Json target = Json::object();
    EXPECT_EQ(JsonDiff::ApplyDiff(target, Json::parse(R"([{"c":"a","p":")" + longPath + R"(","n":1}])")), 0);
    // One path segment and 63 levels in the value reach the limit of 64 exactly.
    EXPECT_EQ(JsonDiff::ApplyDiff(target, Json::parse(R"([{"c":"a","p":"/k","n":)" + NestedObjects(JsonDiff::MaxDepth - 1) + "}]")), 1);
}

TEST(JsonDiffApply, AListInsideItsOwnTargetIsReadBeforeAnythingChanges) {
    Json target = Json::parse(R"({"a":1,"log":[{"c":"r","p":"/log"},{"c":"m","p":"/a","n":{"big":[1,2,3]}},{"c":"a","p":"/log","n":0}]})");
    // The list passed in is part of the target, and its first record removes it. All three records
    // can apply only if they are read out beforehand.
    EXPECT_EQ(JsonDiff::ApplyDiff(target, target["log"]), 3);
    EXPECT_EQ(target, Json::parse(R"({"a":{"big":[1,2,3]},"log":0})"));
}

}  // namespace
