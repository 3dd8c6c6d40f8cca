/*
 * Parses a path expression into steps, runs them over a JSON document, and offers helpers that
 * find, set or replace the value a path names. Parser is a recursive-descent parser that throws
 * base::FormatException on bad text, and its steps own their names and literals. Select starts
 * from the root and hands the nodes found by one step to Apply for the next, while Test decides
 * filter conditions. Results are pointers into the caller's document, valid as long as those
 * values stay in place. SetToken uses the same steps but walks them itself, and DeepEquals
 * supplies the equality used by filters, ReplaceToken and change lists.
 */
#include "protocol/JsonPath.h"

#include <charconv>
#include <compare>
#include <cstdint>
#include <optional>
#include <system_error>
#include <utility>

#include "base/Exceptions.h"

namespace protocol {
namespace {

using Json = nlohmann::ordered_json;

// Deeper nesting of parentheses or '!' than any real filter needs; the cap keeps recursion bounded.
constexpr int MaxNesting = 64;

// One plain step of a path inside a filter: a member name or an index.
struct PathPart {
    // Tells which of Name and Index is read; the other keeps its default.
    bool IsIndex = false;
    std::string Name;
    std::int64_t Index = 0;
};

// One side of a comparison: Source tells whether Literal or Path is in use. An empty Path means
// the start node itself, so a bare "@" is the element under test.
struct Operand {
    enum class Kind { Literal, Current, Root } Source = Kind::Literal;
    Json Literal;
    std::vector<PathPart> Path;
};

enum class Comparison { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

// A node in a filter's tree. Or, And and Not use Children, with exactly one for Not; Compare uses
// Left, Op and Right; Truthy uses Left alone. "@.a && @.b > 1" becomes an And holding a Truthy and
// a Compare.
struct Condition {
    enum class Kind { Or, And, Not, Compare, Truthy } Type = Kind::Truthy;
    std::vector<Condition> Children;
    Comparison Op = Comparison::Equal;
    Operand Left, Right;
};

// Type tells which of Name, Index and Test counts; a wildcard needs none of them.
struct Step {
    enum class Kind { Member, Index, Wildcard, Filter } Type = Kind::Member;
    bool Descend = false;  // applies to every descendant's children, not only the current nodes'
    std::string Name;
    std::int64_t Index = 0;
    Condition Test;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Digits and '-' may stand anywhere in a name, so "$.0" asks for a member called "0", not an array
// element, and "a-b" is one name. Bytes from 0x80 up let UTF-8 names go unquoted.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '_' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Reads the text from left to right with _pos as the one cursor; each parsing method starts there
// and leaves it behind what it consumed. The text is held as a view, so it must outlive the
// parser.
class Parser {
public:
    explicit Parser(std::string_view text) : _text(text) {}

    // The '$' may be left out before a name or a bracket: "a[0]" gives the same steps as "$.a[0]".
    // A lone "$" gives no steps, for which Select returns the root.
    std::vector<Step> ParsePath() {
        std::vector<Step> steps;
        if (_text.empty()) Fail("the path is empty");
        if (Peek() == '$') {
            ++_pos;
        } else if (IsNameChar(Peek())) {
            steps.push_back(MemberStep(ParseName(), false));
        } else if (Peek() != '[') {
            Fail("expected '$' at the start");
        }
        while (!AtEnd()) {
            if (Consume('.')) {
                // A second dot asks for descent. A bracket may follow two dots but not one, so
                // "$..[0]" parses and "$.[0]" is refused.
                bool descend = Consume('.');
                if (Consume('*')) {
                    Step step;
                    step.Type = Step::Kind::Wildcard;
                    step.Descend = descend;
                    steps.push_back(std::move(step));
                } else if (descend && Peek() == '[') {
                    steps.push_back(ParseBracket(true));
                } else if (IsNameChar(Peek())) {
                    steps.push_back(MemberStep(ParseName(), descend));
                } else {
                    Fail("expected a member name or '*' after '.'");
                }
            } else if (Peek() == '[') {
                steps.push_back(ParseBracket(false));
            } else {
                Fail(std::string("unexpected '") + Peek() + "'");
            }
        }
        return steps;
    }

private:
    std::string_view _text;
    std::size_t _pos = 0;
    // How many ParseUnary calls are open at the moment, kept by Nest.
    int _depth = 0;

    [[noreturn]] void Fail(const std::string& problem) const {
        throw base::FormatException("Invalid path \"" + std::string(_text) + "\" at position " + std::to_string(_pos) + ": " +
                                    problem + ".");
    }

    bool AtEnd() const { return _pos >= _text.size(); }
    // Gives '\0' past the end, which matches no character the grammar looks for, so callers can
    // look ahead without checking the length.
    char Peek(std::size_t ahead = 0) const { return _pos + ahead < _text.size() ? _text[_pos + ahead] : '\0'; }
    bool Consume(char c) {
        if (AtEnd() || _text[_pos] != c) return false;
        ++_pos;
        return true;
    }
    // Relies on _pos not lying past the end, where substr would throw. A token longer than the
    // remaining text simply compares unequal.
    bool Consume(std::string_view token) {
        if (_text.substr(_pos, token.size()) != token) return false;
        _pos += token.size();
        return true;
    }
    void Expect(char c, const char* what) {
        if (!Consume(c)) Fail(std::string("expected ") + what);
    }
    void SkipSpaces() {
        while (!AtEnd() && (_text[_pos] == ' ' || _text[_pos] == '\t')) ++_pos;
    }

    static Step MemberStep(std::string name, bool descend) {
        Step step;
        step.Name = std::move(name);
        step.Descend = descend;
        return step;
    }

    std::string ParseName() {
        std::size_t from = _pos;
        while (!AtEnd() && IsNameChar(_text[_pos])) ++_pos;
        return std::string(_text.substr(from, _pos - from));
    }

    // Expects _pos on the opening quote; the other kind of quote may appear inside as it is. After
    // a backslash, n, t and r become control characters and any other character stands for itself,
    // so \' puts in a quote.
    std::string ParseQuoted() {
        const char quote = _text[_pos++];
        std::string value;
        while (true) {
            if (AtEnd()) Fail("the quoted name or string is not closed");
            char c = _text[_pos++];
            if (c == quote) return value;
            if (c == '\\') {
                if (AtEnd()) Fail("the quoted name or string is not closed");
                char e = _text[_pos++];
                value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            } else {
                value += c;
            }
        }
    }

    std::int64_t ParseIndex() {
        std::size_t from = _pos;
        Consume('-');
        if (!IsDigit(Peek())) Fail("expected the digits of an index");
        while (IsDigit(Peek())) ++_pos;
        std::int64_t index = 0;
        auto [end, error] = std::from_chars(_text.data() + from, _text.data() + _pos, index);
        if (error != std::errc() || end != _text.data() + _pos) {
            // Moves back so that the message gives the position where the index starts, not where
            // it ends.
            _pos = from;
            Fail("the index is out of range");
        }
        return index;
    }

    Step ParseBracket(bool descend) {
        Expect('[', "'['");
        SkipSpaces();
        Step step;
        step.Descend = descend;
        char c = Peek();
        if (Consume('*')) {
            step.Type = Step::Kind::Wildcard;
        } else if (c == '\'' || c == '"') {
            step.Name = ParseQuoted();
        } else if (c == '?') {
            // Parentheses around the filter are optional, because ParseUnary reads them as
            // ordinary grouping: "[?(@.a > 1)]" and "[?@.a > 1]" give the same Test.
            ++_pos;
            step.Type = Step::Kind::Filter;
            step.Test = ParseOr();
        } else if (IsDigit(c) || c == '-') {
            step.Type = Step::Kind::Index;
            step.Index = ParseIndex();
        } else {
            Fail("expected a quoted name, an index, '*' or a '?' filter after '['");
        }
        SkipSpaces();
        Expect(']', "']'");
        return step;
    }

    // Counts nesting on the way down so a hostile expression cannot exhaust the stack.
    struct Nest {
        Parser& P;
        // A comparison takes a level too, so 63 pairs of parentheses around one reach 64 and pass,
        // and one more pair fails. The destructor gives the level back, so conditions side by side
        // do not add up.
        explicit Nest(Parser& p) : P(p) {
            if (++P._depth > MaxNesting) P.Fail("the filter nests too deeply");
        }
        ~Nest() { --P._depth; }
    };

    // Continues a chain whose first operand the caller has already parsed. If `token` does not
    // follow, `first` comes back unwrapped, so a lone comparison gets no Or or And around it. "@.a
    // || @.b || @.c" makes one Or with three children, not nested pairs.
    Condition Joined(Condition::Kind kind, Condition first, std::string_view token, Condition (Parser::*next)()) {
        SkipSpaces();
        if (_text.substr(_pos, token.size()) != token) {
            // Names a single '|' or '&' as the problem here; otherwise the parse would fail later
            // with a less useful message about a missing bracket.
            if (Peek() == token[0]) Fail("expected '" + std::string(token) + "'");
            return first;
        }
        Condition joined;
        joined.Type = kind;
        joined.Children.push_back(std::move(first));
        while (Consume(token)) {
            joined.Children.push_back((this->*next)());
            SkipSpaces();
        }
        if (Peek() == token[0]) Fail("expected '" + std::string(token) + "'");
        return joined;
    }

    // Or chains are built from And chains, which makes "&&" bind tighter: "@.a || @.b && @.c" is
    // an Or of @.a and the And of the other two.
    Condition ParseOr() { return Joined(Condition::Kind::Or, ParseAnd(), "||", &Parser::ParseAnd); }
    Condition ParseAnd() { return Joined(Condition::Kind::And, ParseUnary(), "&&", &Parser::ParseUnary); }

    Condition ParseUnary() {
        SkipSpaces();
        Nest nest(*this);
        // What follows '!' is read as a whole unary condition, comparison included, so "!@.a == 1"
        // negates the comparison rather than @.a.
        if (Peek() == '!' && Peek(1) != '=') {
            ++_pos;
            Condition negated;
            negated.Type = Condition::Kind::Not;
            negated.Children.push_back(ParseUnary());
            return negated;
        }
        if (Consume('(')) {
            Condition inner = ParseOr();
            SkipSpaces();
            Expect(')', "')'");
            return inner;
        }
        return ParseComparison();
    }

    Condition ParseComparison() {
        Condition condition;
        condition.Left = ParseOperand();
        SkipSpaces();
        // Tried in this order, so the two-character operators must come first: "<" would match the
        // start of "<=" and leave the '=' to be read as an operand.
        static constexpr std::pair<std::string_view, Comparison> Operators[] = {
            {"==", Comparison::Equal},    {"!=", Comparison::NotEqual}, {"<=", Comparison::LessEqual},
            {">=", Comparison::GreaterEqual}, {"<", Comparison::Less},  {">", Comparison::Greater},
        };
        for (const auto& [token, op] : Operators) {
            if (Consume(token)) {
                condition.Type = Condition::Kind::Compare;
                condition.Op = op;
                condition.Right = ParseOperand();
                return condition;
            }
        }
        if (Peek() == '=') Fail("'=' is not an operator (compare with '==')");
        // A path may stand alone as a truth test, but a literal alone would give the same answer
        // for each element, so it is refused.
        if (condition.Left.Source == Operand::Kind::Literal) Fail("a value alone is not a condition (expected a comparison)");
        condition.Type = Condition::Kind::Truthy;
        return condition;
    }

    Operand ParseOperand() {
        SkipSpaces();
        Operand operand;
        char c = Peek();
        if (c == '@' || c == '$') {
            ++_pos;
            operand.Source = c == '@' ? Operand::Kind::Current : Operand::Kind::Root;
            operand.Path = ParsePlainPath();
        } else if (c == '\'' || c == '"') {
            operand.Literal = ParseQuoted();
        } else if (IsDigit(c) || c == '-') {
            operand.Literal = ParseNumber();
        } else if (c >= 'a' && c <= 'z') {
            std::size_t from = _pos;
            while (Peek() >= 'a' && Peek() <= 'z') ++_pos;
            auto word = _text.substr(from, _pos - from);
            if (word == "true") {
                operand.Literal = true;
            } else if (word == "false") {
                operand.Literal = false;
            } else if (word == "null") {
                operand.Literal = nullptr;
            } else {
                _pos = from;
                Fail("unknown word \"" + std::string(word) + "\" (expected true, false, null, a number, a string or a path)");
            }
        } else {
            Fail("expected a path starting with '@' or '$', or a value");
        }
        return operand;
    }

    Json ParseNumber() {
        std::size_t from = _pos;
        Consume('-');
        if (!IsDigit(Peek())) Fail("expected the digits of a number");
        bool decimal = false;
        while (IsDigit(Peek())) ++_pos;
        // A dot or an 'e' belongs to the number only when digits follow; otherwise it is left
        // unread for the caller.
        if (Peek() == '.' && IsDigit(Peek(1))) {
            decimal = true;
            ++_pos;
            while (IsDigit(Peek())) ++_pos;
        }
        if ((Peek() == 'e' || Peek() == 'E') &&
            (IsDigit(Peek(1)) || ((Peek(1) == '+' || Peek(1) == '-') && IsDigit(Peek(2))))) {
            decimal = true;
            // Skips the 'e' and the character after it, a sign or the first digit, and the loop
            // takes the remaining digits. In "e+5" the loop still has the 5 to read; in "e5"
            // nothing is left.
            _pos += 2;
            while (IsDigit(Peek())) ++_pos;
        }
        const char* first = _text.data() + from;
        const char* last = _text.data() + _pos;
        if (!decimal) {
            std::int64_t integer = 0;
            // An integer that does not fit a signed 64-bit value falls through and is read as a
            // double; 9223372036854775808 is the first positive one to do so.
            if (std::from_chars(first, last, integer).ec == std::errc()) return integer;
        }
        double value = 0;
        if (std::from_chars(first, last, value).ec != std::errc()) {
            _pos = from;
            Fail("the number is out of range");
        }
        return value;
    }

    // The members and indexes after '@' or '$' in a filter; wildcards have no single value to compare.
    std::vector<PathPart> ParsePlainPath() {
        std::vector<PathPart> parts;
        while (true) {
            if (Peek() == '.') {
                ++_pos;
                if (!IsNameChar(Peek())) Fail("expected a member name after '.' (filters take plain members and indexes)");
                parts.push_back({false, ParseName(), 0});
            } else if (Peek() == '[') {
                ++_pos;
                SkipSpaces();
                char c = Peek();
                if (c == '\'' || c == '"') {
                    parts.push_back({false, ParseQuoted(), 0});
                } else if (IsDigit(c) || c == '-') {
                    parts.push_back({true, {}, ParseIndex()});
                } else {
                    Fail("expected a quoted name or an index (filters take plain members and indexes)");
                }
                SkipSpaces();
                Expect(']', "']'");
            } else {
                // Any other character ends the path without being consumed, so a space or operator
                // is left to ParseComparison. Right after '@' or '$' this returns an empty list,
                // meaning the start node.
                return parts;
            }
        }
    }
};

// The position `index` names in an array of `size` elements, counting negatives from the end.
std::optional<std::size_t> Resolve(std::int64_t index, std::size_t size) {
    // With size 3, -1 gives `back` 1 and position 2, -3 gives position 0, and -4 gives nothing.
    // Negating as an unsigned number avoids overflow for the lowest 64-bit value.
    if (index < 0) {
        auto back = 0 - static_cast<std::uint64_t>(index);
        if (back > size) return std::nullopt;
        return size - static_cast<std::size_t>(back);
    }
    if (static_cast<std::uint64_t>(index) >= size) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// A missing name, an index outside the array and a step into the wrong kind of value all give
// nullptr, which Holds and Test treat as no value instead of an error.
const Json* Follow(const Json& start, const std::vector<PathPart>& path) {
    const Json* node = &start;
    for (const PathPart& part : path) {
        if (part.IsIndex) {
            if (!node->is_array()) return nullptr;
            auto position = Resolve(part.Index, node->size());
            if (!position) return nullptr;
            node = &(*node)[*position];
        } else {
            if (!node->is_object()) return nullptr;
            auto found = node->find(part.Name);
            if (found == node->end()) return nullptr;
            node = &*found;
        }
    }
    return node;
}

// Numbers by value whatever their stored kind (5, 5u and 5.0 are all equal).
std::partial_ordering NumberOrder(const Json& a, const Json& b) {
    if (a.is_number_float() || b.is_number_float()) return a.get<double>() <=> b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() <=> b.get<std::uint64_t>();
    if (!a.is_number_unsigned() && !b.is_number_unsigned()) return a.get<std::int64_t>() <=> b.get<std::int64_t>();
    // Mixed pairs are ordinary: the JSON library stores non-negative integers parsed from text as
    // unsigned, while ParseNumber makes signed ones. The sign is checked before the cast, since -1
    // cast to unsigned would become the largest value there is.
    if (a.is_number_unsigned()) {
        auto other = b.get<std::int64_t>();
        if (other < 0) return std::partial_ordering::greater;
        return a.get<std::uint64_t>() <=> static_cast<std::uint64_t>(other);
    }
    auto mine = a.get<std::int64_t>();
    if (mine < 0) return std::partial_ordering::less;
    return static_cast<std::uint64_t>(mine) <=> b.get<std::uint64_t>();
}

bool Holds(Comparison op, const Json* a, const Json* b) {
    // With no member a, "@.a == null" is false and "@.a != null" true; a stored null gives the
    // opposite answers. Two missing values are not equal either.
    if (!a || !b) return op == Comparison::NotEqual;  // a missing value equals nothing
    // Stays unordered unless both sides are numbers or both are strings, which makes the four
    // ordering tests below false. So "true <= true" does not hold although "true == true" does.
    std::partial_ordering order = std::partial_ordering::unordered;
    bool equal = false;
    if (a->is_number() && b->is_number()) {
        order = NumberOrder(*a, *b);
        equal = order == 0;
    } else if (a->is_string() && b->is_string()) {
        order = a->get_ref<const std::string&>() <=> b->get_ref<const std::string&>();
        equal = order == 0;
    } else {
        equal = DeepEquals(*a, *b);
    }
    switch (op) {
        case Comparison::Equal: return equal;
        case Comparison::NotEqual: return !equal;
        case Comparison::Less: return order < 0;
        case Comparison::LessEqual: return order <= 0;
        case Comparison::Greater: return order > 0;
        case Comparison::GreaterEqual: return order >= 0;
    }
    return false;
}

// The pointer leads into the condition's literal or into the document, so testing an element
// copies no JSON. It is nullptr when the operand's path finds nothing.
const Json* Value(const Operand& operand, const Json& current, const Json& root) {
    switch (operand.Source) {
        case Operand::Kind::Literal: return &operand.Literal;
        case Operand::Kind::Current: return Follow(current, operand.Path);
        case Operand::Kind::Root: return Follow(root, operand.Path);
    }
    return nullptr;
}

bool Test(const Condition& condition, const Json& current, const Json& root) {
    switch (condition.Type) {
        case Condition::Kind::Or:
            for (const Condition& child : condition.Children)
                if (Test(child, current, root)) return true;
            return false;
        case Condition::Kind::And:
            for (const Condition& child : condition.Children)
                if (!Test(child, current, root)) return false;
            return true;
        case Condition::Kind::Not: return !Test(condition.Children.front(), current, root);
        case Condition::Kind::Compare:
            return Holds(condition.Op, Value(condition.Left, current, root), Value(condition.Right, current, root));
        case Condition::Kind::Truthy: {
            const Json* value = Value(condition.Left, current, root);
            // A missing value, null and false count as false. Everything else counts as true,
            // including 0, "" and empty arrays and objects.
            return value && !value->is_null() && !(value->is_boolean() && !value->get<bool>());
        }
    }
    return false;
}

// Whether `child`, at `position` under `parent` (member `key` of an object), is one the step selects.
bool Matches(const Step& step, const Json& parent, const Json::const_iterator& child, std::size_t position, const Json& root) {
    switch (step.Type) {
        // The object test has to come first, because key() throws for an iterator over an array.
        case Step::Kind::Member: return parent.is_object() && child.key() == step.Name;
        // An index outside the array resolves to an empty optional, which equals no position.
        case Step::Kind::Index: return parent.is_array() && Resolve(step.Index, parent.size()) == position;
        case Step::Kind::Wildcard: return true;
        case Step::Kind::Filter: return Test(step.Test, *child, root);
    }
    return false;
}

// Appends the children of `node` that the step selects, or with Descend those at any depth below
// it. `node` itself is not a candidate, and a plain value has no children to offer.
void Apply(const Step& step, const Json& node, const Json& root, std::vector<const Json*>& out) {
    if (!node.is_structured()) return;
    if (!step.Descend) {
        if (step.Type == Step::Kind::Member) {
            if (!node.is_object()) return;
            auto found = node.find(step.Name);
            if (found != node.end()) out.push_back(&*found);
        } else if (step.Type == Step::Kind::Index) {
            if (!node.is_array()) return;
            if (auto position = Resolve(step.Index, node.size())) out.push_back(&node[*position]);
        } else {
            std::size_t position = 0;
            // Filters and wildcards go through objects as well as arrays; in a filter '@' is the
            // child, not the container.
            for (auto it = node.cbegin(); it != node.cend(); ++it, ++position)
                if (Matches(step, node, it, position, root)) out.push_back(&*it);
        }
        return;
    }
    // Pre-order walk with an explicit stack: matches come out in document order, and deep
    // documents cannot exhaust the call stack.
    struct Frame {
        const Json* Parent;
        Json::const_iterator Next;
        std::size_t Position;
    };
    // For "$..a" on {"a":{"a":1},"b":{"a":2}} the matches are {"a":1}, then 1, then 2: a child is
    // reported before its own children, and its subtree is finished before its next sibling.
    std::vector<Frame> stack{{&node, node.cbegin(), 0}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.Next == frame.Parent->cend()) {
            stack.pop_back();
            continue;
        }
        // Both are advanced before the push_back below, which may move the frames and leave
        // `frame` dangling. When the child's frame is popped, the walk goes on with the next
        // sibling.
        auto child = frame.Next++;
        std::size_t position = frame.Position++;
        if (Matches(step, *frame.Parent, child, position, root)) out.push_back(&*child);
        if (child->is_structured()) stack.push_back({&*child, child->cbegin(), 0});
    }
}

}  // namespace

struct JsonPath::Program {
    std::vector<Step> Steps;
};

// Parsing happens here, so a bad expression throws from the constructor and Select has no syntax
// errors to report.
JsonPath::JsonPath(std::string_view expression)
    : _expression(expression), _program(std::make_shared<Program>(Program{Parser(expression).ParsePath()})) {}

std::vector<const nlohmann::ordered_json*> JsonPath::Select(const nlohmann::ordered_json& root) const {
    std::vector<const Json*> current{&root};
    for (const Step& step : _program->Steps) {
        std::vector<const Json*> next;
        // Matches are appended without removing duplicates, so two descents in one path can return
        // a node twice: "$..*..a" on {"b":{"c":{"a":1}}} reaches the 1 from b and again from c.
        for (const Json* node : current) Apply(step, *node, root, next);
        current = std::move(next);
        if (current.empty()) break;
    }
    return current;
}

std::vector<nlohmann::ordered_json*> JsonPath::Select(nlohmann::ordered_json& root) const {
    // The cast to const in the loop below selects the overload above; without it this method would
    // call itself without end.
    std::vector<Json*> result;
    // The matches lie inside `root`, which the caller may change, so dropping const here is sound.
    for (const Json* match : Select(static_cast<const Json&>(root))) result.push_back(const_cast<Json*>(match));
    return result;
}

const std::string& JsonPath::Expression() const { return _expression; }

// Takes the first match in Select's order, or nullptr if there is none. The path is parsed on each
// call, so a bad one throws even when the document is empty.
const nlohmann::ordered_json* SelectToken(const nlohmann::ordered_json& root, std::string_view path) {
    auto matches = JsonPath(path).Select(root);
    return matches.empty() ? nullptr : matches.front();
}

nlohmann::ordered_json* SelectToken(nlohmann::ordered_json& root, std::string_view path) {
    auto matches = JsonPath(path).Select(root);
    return matches.empty() ? nullptr : matches.front();
}

// Creates missing members but not array elements: setting "a.b" to 1 in {} or in {"a":null} gives
// {"a":{"b":1}}, while "a[0]" is refused in both.
void SetToken(nlohmann::ordered_json& root, std::string_view path, nlohmann::ordered_json value) {
    const JsonPath parsed(path);
    const std::vector<Step>& steps = parsed._program->Steps;
    auto fail = [&](std::size_t step, const std::string& problem) {
        throw base::ArgumentException("Cannot set \"" + std::string(path) + "\": step " + std::to_string(step + 1) + " " +
                                      problem + ".");
    };

    // Check the whole walk before changing anything, so a refused path leaves the document as it was.
    const Json* node = &root;
    // Set once the walk meets an absent member or a null. `node` is not followed further; later
    // members are left for the second pass to create, and a later index is refused.
    bool missing = false;
    // Holds the resolved index of each index step for the second pass. That pass adds members but
    // no elements, so array lengths, and with them negative indexes, still agree.
    std::vector<std::size_t> positions(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.Descend || step.Type == Step::Kind::Wildcard || step.Type == Step::Kind::Filter)
            fail(i, "is a wildcard, descent or filter; only plain members and indexes can be set");
        if (step.Type == Step::Kind::Member) {
            if (missing) continue;
            if (node->is_null()) {
                missing = true;
                continue;
            }
            if (!node->is_object()) fail(i, "(member \"" + step.Name + "\") runs through a " + node->type_name() + ", not an object");
            auto found = node->find(step.Name);
            if (found == node->end())
                missing = true;
            else
                node = &*found;
        } else {
            if (missing) fail(i, "indexes a value that does not exist");
            if (!node->is_array()) fail(i, "indexes a " + std::string(node->type_name()) + ", not an array");
            auto position = Resolve(step.Index, node->size());
            if (!position)
                fail(i, "index " + std::to_string(step.Index) + " is outside an array of " + std::to_string(node->size()));
            positions[i] = *position;
            node = &(*node)[*position];
        }
    }

    // Relies on the checks above: each value met here is an object, an array for an index step, or
    // a null to become an object. operator[] adds an absent member as null, which the next turn
    // makes an object. With no steps the target stays the root, so "$" replaces the whole
    // document.
    Json* target = &root;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].Type == Step::Kind::Member) {
            if (target->is_null()) *target = Json::object();
            target = &(*target)[steps[i].Name];
        } else {
            target = &(*target)[positions[i]];
        }
    }
    *target = std::move(value);
}

// Unlike SetToken this needs a value to be there already. It accepts wildcards, descents and
// filters too, but replaces the first match alone.
bool ReplaceToken(nlohmann::ordered_json& root, std::string_view path, nlohmann::ordered_json value) {
    Json* token = SelectToken(root, path);
    if (!token) throw base::ArgumentException("'" + std::string(path) + "' not found in the model");
    // Equality is DeepEquals', so replacing 5 with 5.0 returns false and the stored 5 stays as it
    // is.
    if (DeepEquals(*token, value)) return false;
    *token = std::move(value);
    return true;
}

bool DeepEquals(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
    // Pairs still to compare are kept in a vector instead of on the call stack, so this function
    // does not recurse however deep the documents are.
    std::vector<std::pair<const Json*, const Json*>> pending{{&a, &b}};
    while (!pending.empty()) {
        auto [left, right] = pending.back();
        pending.pop_back();
        // Numbers are handled before the type test, which would call 5 and 5.0 different. A NaN is
        // unordered, so it differs even from itself.
        if (left->is_number() && right->is_number()) {
            if (NumberOrder(*left, *right) != 0) return false;
        } else if (left->type() != right->type()) {
            return false;
        } else if (left->is_object()) {
            // With equal sizes, finding each left name on the right means both have the same
            // names. Looking them up by name makes order irrelevant: {"a":1,"b":2} equals
            // {"b":2,"a":1}.
            if (left->size() != right->size()) return false;
            for (auto member = left->cbegin(); member != left->cend(); ++member) {
                auto other = right->find(member.key());
                if (other == right->end()) return false;
                pending.emplace_back(&*member, &*other);
            }
        } else if (left->is_array()) {
            if (left->size() != right->size()) return false;
            for (std::size_t i = 0; i < left->size(); ++i) pending.emplace_back(&(*left)[i], &(*right)[i]);
        } else if (*left != *right) {
            return false;
        }
    }
    return true;
}

}  // namespace protocol
