/*
 * Works out the records that turn one JSON document into another, and applies such records to a
 * target. Diff first checks how deeply both sides nest, then DiffAt walks matching objects
 * recursively and appends records as it goes. Applying runs in two passes: ReadChanges checks the
 * list and copies what it needs into Change values, then Apply finds the object holding each
 * path's last member and edits it. A malformed list therefore throws before the target is touched.
 * Both directions compare with DeepEquals, so neither member order nor 5 against 5.0 counts as a
 * difference.
 */
#include "protocol/JsonDiff.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>

#include "base/Exceptions.h"
#include "protocol/JsonPath.h"

namespace protocol {
namespace {

using Json = nlohmann::ordered_json;

enum class Kind { Value, Array, Object };

// Null, booleans, numbers and strings all count as Value. NestingDepth also calls this on its root
// for the throw alone.
Kind KindOf(const Json& token) {
    if (token.is_object()) return Kind::Object;
    if (token.is_array()) return Kind::Array;
    if (token.is_binary() || token.is_discarded()) throw base::NotSupportedException("The JSON token kind is not supported.");
    return Kind::Value;
}

// How deeply `value` nests objects and arrays (0 for a plain value), counted without recursion and
// only as far as one past `limit`; throws base::NotSupportedException for a binary or discarded value.
int NestingDepth(const Json& value, int limit) {
    KindOf(value);
    if (!value.is_structured()) return 0;
    int deepest = 0;
    // Each entry pairs a container with its own depth, starting at 1 for the root. {"a":[1]} gives
    // 2: the array is queued with depth 2 and the number is not queued.
    std::vector<std::pair<const Json*, int>> pending{{&value, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (deepest > limit) return deepest;
        for (const Json& child : *node) {
            if (KindOf(child) != Kind::Value) pending.emplace_back(&child, depth + 1);
        }
    }
    return deepest;
}

// A null pointer leaves the field out, while a pointer to a JSON null writes it, so a member
// changed to null still carries "n".
Json Record(std::string_view change, const std::string& path, const Json* newValue, const Json* oldValue) {
    Json record = Json::object();
    record["c"] = change;
    record["p"] = path;
    if (newValue) record["n"] = *newValue;
    if (oldValue) record["o"] = *oldValue;
    return record;
}

// Depth is bounded by the caller's check of both documents.
int DiffAt(const std::string& path, const Json& left, const Json& right, Json& diffs) {
    const Kind leftKind = KindOf(left);
    // Two objects go on to the member loops below. Any other pair is either equal or replaced
    // whole by one "m" record, so [1,2] against [1,3] carries both full arrays.
    if (leftKind != KindOf(right) || leftKind != Kind::Object) {
        if (leftKind == KindOf(right) && DeepEquals(left, right)) return 0;
        diffs.push_back(Record("m", path, &right, &left));
        return 1;
    }
    int added = 0;
    // From {"a":1,"b":2} to {"a":3,"c":4}, this loop appends "m" for /a and "r" for /b, the next
    // one "a" for /c, and 3 is returned.
    for (const auto& member : left.items()) {
        const std::string memberPath = path + "/" + member.key();
        auto match = right.find(member.key());
        if (match != right.end()) {
            added += DiffAt(memberPath, member.value(), *match, diffs);
        } else {
            diffs.push_back(Record("r", memberPath, nullptr, &member.value()));
            ++added;
        }
    }
    for (const auto& member : right.items()) {
        if (left.contains(member.key())) continue;
        diffs.push_back(Record("a", path + "/" + member.key(), &member.value(), nullptr));
        ++added;
    }
    return added;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text. In "%41", i + 2 is 2 and the size 3, so 4 * 16 + 1
        // gives 65, 'A'; "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// Well-formed UTF-8 as the JSON writer accepts it: no overlong forms, surrogates or values past U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        int extra;
        unsigned int low = 0x80, high = 0xBF;  // the allowed range of the first continuation byte
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            // E0 followed by 80 to 9F would be an overlong form, and ED followed by A0 to BF a
            // surrogate, so these two leads get a narrower range.
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text before the loop below would read past
        // it.
        if (i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += extra + 1;
    }
    return true;
}

// The search resumes behind the inserted text, so a result is not replaced again: with "~0" to
// "~", "~00" becomes "~0". `from` must not be empty, or the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// One record of a list that passed the checks, with its path split and its values copied, so that
// applying cannot fail half-way nor read a list that lies inside the target it changes.
struct Change {
    enum class Type { Add, Remove, Modify } Kind = Type::Add;
    std::vector<std::string> Path;
    Json New;
    // Filled for "r" and "m" records when old values are checked, the same cases in which Apply
    // compares it.
    Json Old;
};

// `index` counts from 0, so the first record is reported as change 0.
[[noreturn]] void Malformed(std::size_t index, const std::string& problem) {
    throw base::FormatException("Invalid change list: change " + std::to_string(index) + " " + problem + ".");
}

std::vector<Change> ReadChanges(const Json& diffs, bool checkOldValues) {
    if (!diffs.is_array()) throw base::FormatException("Invalid change list: not an array.");
    std::vector<Change> changes;
    changes.reserve(diffs.size());
    for (std::size_t index = 0; index < diffs.size(); ++index) {
        const Json& record = diffs[index];
        if (!record.is_object()) Malformed(index, "is not an object");
        auto kind = record.find("c");
        if (kind == record.end() || !kind->is_string()) Malformed(index, "has no \"c\" text");
        Change change;
        const std::string& name = kind->get_ref<const std::string&>();
        if (name == "a") {
            change.Kind = Change::Type::Add;
        } else if (name == "r") {
            change.Kind = Change::Type::Remove;
        } else if (name == "m") {
            change.Kind = Change::Type::Modify;
        } else {
            // An unknown kind is dropped before its other fields are read, so it may lack a path
            // or value without making the list malformed.
            continue;
        }
        auto path = record.find("p");
        if (path == record.end() || !path->is_string()) Malformed(index, "has no \"p\" text");
        try {
            change.Path = JsonDiff::ParsePath(path->get_ref<const std::string&>());
        } catch (const base::FormatException& e) {
            Malformed(index, std::string("has a bad path: ") + e.what());
        }
        if (change.Kind != Change::Type::Remove) {
            auto value = record.find("n");
            if (value == record.end()) Malformed(index, "has no \"n\"");
            // Each name in the path takes one level and the value may use the rest: 3 names leave
            // 61, and 64 leave 0, which admits plain values alone. Capping the size before the
            // cast keeps a huge path within int and still yields -1.
            const int room = JsonDiff::MaxDepth - static_cast<int>(std::min<std::size_t>(change.Path.size(), JsonDiff::MaxDepth + 1));
            if (room < 0 || NestingDepth(*value, room) > room) {
                Malformed(index, "nests deeper than " + std::to_string(JsonDiff::MaxDepth) + " levels");
            }
            change.New = *value;
        }
        if (checkOldValues && change.Kind != Change::Type::Add) {
            auto value = record.find("o");
            if (value == record.end()) Malformed(index, "has no \"o\"");
            change.Old = *value;
        }
        changes.push_back(std::move(change));
    }
    return changes;
}

// The object holding the last member of `path` under `target`, or nullptr when a member on the way
// is missing or not an object (arrays are never entered).
Json* Holder(Json& target, const std::vector<std::string>& path) {
    // Stops short of the last name, since an added member need not exist yet. A path of one name
    // gives the target itself, provided it is an object.
    Json* node = &target;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        if (!node->is_object()) return nullptr;
        auto member = node->find(path[i]);
        if (member == node->end()) return nullptr;
        node = &*member;
    }
    return node->is_object() ? node : nullptr;
}

}  // namespace

Json JsonDiff::Diff(const Json& left, const Json& right) {
    Json diffs = Json::array();
    Diff("", left, right, diffs);
    return diffs;
}

int JsonDiff::Diff(const std::string& path, const Json& left, const Json& right, Json& diffs) {
    if (!diffs.is_array() && !diffs.is_null()) throw base::ArgumentException("The change list to add to is not an array.");
    // Checked before `diffs` is changed, so a refusal leaves the caller's list as it was. DiffAt
    // recurses once per object level and relies on this bound.
    if (NestingDepth(left, MaxDepth) > MaxDepth || NestingDepth(right, MaxDepth) > MaxDepth) {
        throw base::ArgumentException("The documents nest deeper than " + std::to_string(MaxDepth) + " levels.");
    }
    if (diffs.is_null()) diffs = Json::array();
    return DiffAt(path, left, right, diffs);
}

int JsonDiff::ApplyDiff(Json& target, const Json& diffs) { return Apply(target, diffs, false); }

int JsonDiff::ApplyDiffSafe(Json& target, const Json& diffs) { return Apply(target, diffs, true); }

int JsonDiff::Apply(Json& target, const Json& diffs, bool checkOldValues) {
    std::vector<Change> changes = ReadChanges(diffs, checkOldValues);
    int applied = 0;
    for (Change& change : changes) {
        if (change.Path.empty()) continue;
        // Looked up afresh for each record: earlier ones may have added, replaced or removed
        // objects on the way, and a kept pointer could dangle.
        Json* holder = Holder(target, change.Path);
        if (!holder) continue;
        const std::string& name = change.Path.back();
        // An addition overwrites a member that already exists and still counts as applied.
        if (change.Kind == Change::Type::Add) {
            (*holder)[name] = std::move(change.New);
            ++applied;
            continue;
        }
        auto member = holder->find(name);
        if (member == holder->end()) continue;
        if (checkOldValues && !DeepEquals(*member, change.Old)) continue;
        if (change.Kind == Change::Type::Remove) {
            holder->erase(member);
        } else {
            *member = std::move(change.New);
        }
        ++applied;
    }
    return applied;
}

std::vector<std::string> JsonDiff::ParsePath(std::string_view path) {
    std::vector<std::string> names;
    std::size_t from = 0;
    // "/a/b" splits into "", "a" and "b"; `from` then becomes 5, past the size of 4, and the loop
    // ends. For "" it runs once and yields no name.
    while (from <= path.size()) {
        std::size_t to = std::min(path.find('/', from), path.size());
        // Splitting comes before decoding, so "a%2Fb" is one name with a slash in it.
        std::string name = PercentDecode(path.substr(from, to - from));
        if (!IsUtf8(name)) throw base::FormatException("A member name in \"" + std::string(path) + "\" is not UTF-8.");
        // "~1" has to go first: "~01" then ends as "~1", while the other order would turn it into
        // "/".
        ReplaceAll(name, "~1", "/");
        ReplaceAll(name, "~0", "~");
        if (!IsBlank(name)) names.push_back(std::move(name));
        from = to + 1;
    }
    return names;
}

}  // namespace protocol
