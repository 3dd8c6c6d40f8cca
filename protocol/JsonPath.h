#pragma once
// The JSONPath subset the game uses to read and patch server documents: members, indexes, wildcards,
// recursive descent and filters with comparisons joined by && and ||; and deep equality of values.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace protocol {

// A parsed, immutable path expression; copies share the parsed form.
//   $ root; .name, ['name'], ["name"] members; [n] index (negative counts from the end);
//   .* and [*] every child; ..name, ..*, ..[n], ..[?()] descendants at any depth;
//   [?(expr)] children for which expr holds, where expr compares @-relative or $-rooted plain paths
//   and literals (numbers, quoted strings, true, false, null) with == != < <= > >=, joins them with
//   && (tighter) and ||, negates with !, and a bare path holds when it names a value not null or false.
// A leading "$" may be left out ("user.gold" reads as "$.user.gold").
class JsonPath {
public:
    // Parses `expression`; throws base::FormatException naming the position of bad syntax.
    explicit JsonPath(std::string_view expression);

    // The values the path selects under `root`, in document order; empty when nothing matches.
    std::vector<const nlohmann::ordered_json*> Select(const nlohmann::ordered_json& root) const;
    // As above, with pointers that allow changing the selected values in place.
    std::vector<nlohmann::ordered_json*> Select(nlohmann::ordered_json& root) const;

    // The text this path was parsed from.
    const std::string& Expression() const;

private:
    struct Program;

    std::string _expression;
    std::shared_ptr<const Program> _program;

    friend void SetToken(nlohmann::ordered_json& root, std::string_view path, nlohmann::ordered_json value);
};

// The first value `path` selects under `root`, or nullptr; throws base::FormatException for bad syntax.
const nlohmann::ordered_json* SelectToken(const nlohmann::ordered_json& root, std::string_view path);
// As above, allowing the value to be changed in place.
nlohmann::ordered_json* SelectToken(nlohmann::ordered_json& root, std::string_view path);

// Stores `value` at a path of plain members and indexes ("$.user.gold", "$.levels[2]"), creating
// missing members (and turning a null on the way into an object). Throws base::ArgumentException,
// leaving `root` unchanged, for a path with wildcards, descent or filters, a member step through a
// non-object, or an index step that is not within an existing array; base::FormatException for bad syntax.
void SetToken(nlohmann::ordered_json& root, std::string_view path, nlohmann::ordered_json value);

// Replaces the first value `path` selects under `root` by `value`, in place: a member keeps its name
// and position, an array element its index, and "$" replaces the whole document. Answers false,
// changing nothing, when the selected value already deeply equals `value`. Throws
// base::ArgumentException "'<path>' not found in the model" when nothing is selected, and
// base::FormatException for bad syntax.
bool ReplaceToken(nlohmann::ordered_json& root, std::string_view path, nlohmann::ordered_json value);

// Equality by content: numbers by value whatever their stored kind (5, 5u and 5.0 are equal),
// objects by their members regardless of order, arrays element by element in order. Deep values
// are compared without recursion.
bool DeepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b);

}  // namespace protocol

// The client's net layer named these first; its callers keep the old names until they move over.
namespace net {
using protocol::DeepEquals;
using protocol::JsonPath;
using protocol::ReplaceToken;
using protocol::SelectToken;
using protocol::SetToken;
}  // namespace net
