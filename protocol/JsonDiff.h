#pragma once
// Change lists: what turns one JSON document into another, sent between a shared object's copies.
//   [{"c": "m", "p": "/a/b", "n": new value, "o": old value},   a value replaced
//    {"c": "r", "p": "/a/c", "o": old value},                   a member removed
//    {"c": "a", "p": "/a/d", "n": new value}]                   a member added
// A path is "/" and member names joined by "/" ("" is the root itself). Arrays are never entered:
// an array that changed is replaced whole.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace protocol {

class JsonDiff {
public:
    // The deepest nesting of objects and arrays either side of Diff may have, and that ApplyDiff lets
    // a record's path and value reach together; shared objects are small, and the cap keeps every
    // walk and copy well within the stack.
    static constexpr int MaxDepth = 64;

    // The change list turning `left` into `right` (members in their order: changes and removals in
    // left's, then additions in right's). Throws base::ArgumentException when either nests deeper than
    // MaxDepth, base::NotSupportedException for a binary or discarded value.
    static nlohmann::ordered_json Diff(const nlohmann::ordered_json& left, const nlohmann::ordered_json& right);
    // Appends to `diffs` the records turning `left` at `path` into `right`; the number appended.
    // Throws as Diff above.
    static int Diff(const std::string& path, const nlohmann::ordered_json& left, const nlohmann::ordered_json& right,
                    nlohmann::ordered_json& diffs);

    // Applies `diffs` to `target` without looking at old values; the number of records applied.
    static int ApplyDiff(nlohmann::ordered_json& target, const nlohmann::ordered_json& diffs);
    // As ApplyDiff, skipping every "r" and "m" record whose "o" differs from the value it would replace.
    static int ApplyDiffSafe(nlohmann::ordered_json& target, const nlohmann::ordered_json& diffs);
    // Applies `diffs` to `target` in order; the number applied. A record whose path leads nowhere (or,
    // with `checkOldValues`, whose "o" does not match) is skipped, as is one of an unknown kind, and
    // none touches the root itself. A malformed list throws base::FormatException naming the record
    // and leaves `target` unchanged: not an array, a record not an object, a "c" not text, a "p" not
    // text or not decoding to UTF-8, a missing "n" ("a", "m") or, when checking, "o" ("r", "m"), or
    // a path and value nesting deeper than MaxDepth.
    static int Apply(nlohmann::ordered_json& target, const nlohmann::ordered_json& diffs, bool checkOldValues);

    // The member names of `path`: split on "/", each segment percent-decoded, then "~1" read as "/"
    // and "~0" as "~"; empty or all-blank segments dropped. A "%" not followed by two hex digits stays
    // as it is. Throws base::FormatException when a decoded segment is not UTF-8.
    static std::vector<std::string> ParsePath(std::string_view path);
};

}  // namespace protocol
