/*
 * Turns typed option values into tagged text and back, and keeps named options in a
 * case-insensitive map. Encoding visits the variant and writes a letter, a colon and a body;
 * decoding picks the parser by that letter. Enumeration values are stored by name and looked up in
 * a process-wide registry, so a type has to be registered, directly or through MakeOptionValue,
 * before its text is decoded. The option map keeps its entries in a vector in declaration order,
 * with an index from the folded name to the position.
 */
#include "frame/TavrinUserOptions.h"

#include <cctype>
#include <charconv>

namespace {

// Built on first use, so registrations made during static initialization find it ready. The
// transparent std::less<> lets find take a string_view without building a string.
std::map<std::string, std::vector<std::pair<std::string, std::int32_t>>, std::less<>>& EnumRegistry() {
    static std::map<std::string, std::vector<std::pair<std::string, std::int32_t>>, std::less<>> registry;
    return registry;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // std::tolower is undefined for negative values, which a plain char may hold, hence the casts.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Text of nothing but whitespace gives an empty string, which the number parsers below test for.
// The end found is the last character kept, hence the + 1: " 42 " has begin 1 and end 2, so two
// characters are taken.
std::string Trim(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

void RegisterOptionEnum(std::string_view typeName, std::vector<std::pair<std::string, std::int32_t>> members) {
    auto& registry = EnumRegistry();
    // The first registration of a type wins. MakeOptionValue registers on every call, so repeats
    // are normal and leave the member list as it is.
    auto it = registry.find(typeName);
    if (it == registry.end())
        registry.emplace(std::string(typeName), std::move(members));
}

std::string OptionKindName(const TavrinOptionValue& value) {
    // The cases follow the order of alternatives in TavrinOptionValue; moving or adding one there
    // means changing this switch.
    switch (value.index()) {
        case 0: return "null";
        case 1: return "string";
        case 2: return "int";
        case 3: return "float";
        case 4: return "bool";
        case 5: return "JSON";
        default: return std::get<TavrinEnumValue>(value).TypeName;
    }
}

std::string EncodeOptionValue(const TavrinOptionValue& value) {
    struct Encoder {
        std::string operator()(std::monostate) const { return "N:"; }
        std::string operator()(const std::string& text) const { return "S:" + text; }
        std::string operator()(std::int32_t number) const { return "I:" + std::to_string(number); }
        std::string operator()(float number) const {
            char buffer[32];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, number);  // shortest round trip
            return "F:" + std::string(buffer, result.ptr);
        }
        std::string operator()(bool flag) const { return flag ? "B:True" : "B:False"; }
        std::string operator()(const nlohmann::ordered_json& json) const { return "J:" + json.dump(); }
        std::string operator()(const TavrinEnumValue& member) const {
            // Written as a JSON array so that quotes or commas in a name are escaped. The number
            // is left out: decoding takes it from the registry, so stored texts survive a
            // renumbering of the members.
            return "E:" + nlohmann::ordered_json::array({member.TypeName, member.Name}).dump();
        }
    };
    return std::visit(Encoder{}, value);
}

TavrinOptionValue DecodeOptionValue(std::string_view text) {
    if (text.empty()) throw base::FormatException("An empty option text has no tag");
    const char tag = text[0];
    // The tag is judged before the length, so a lone unknown letter is reported as unsupported and
    // a lone known one as lacking a body.
    if (tag != 'N' && tag != 'S' && tag != 'I' && tag != 'F' && tag != 'B' && tag != 'J' && tag != 'E')
        throw base::NotSupportedException(std::string("Option text tag '") + tag + "' is not supported");
    if (text.size() < 2) throw base::FormatException(std::string("Option text \"") + std::string(text) + "\" has no body");
    // The length check above keeps substr in range; a text of exactly two characters gives an
    // empty body, which is a valid empty string for "S:".
    const std::string_view body = text.substr(2);
    switch (tag) {
        case 'N': return TavrinOptionValue();
        // The body is kept as it is, since spaces belong to a string; the number and boolean cases
        // trim theirs.
        case 'S': return TavrinOptionValue(std::in_place_type<std::string>, std::string(body));
        case 'I': {
            std::string trimmed = Trim(body);
            std::int32_t number = 0;
            const char* first = trimmed.data();
            // std::from_chars accepts a minus but no plus, so a leading plus is stepped over: "+7"
            // reads as 7.
            if (!trimmed.empty() && trimmed[0] == '+') ++first;
            auto [end, error] = std::from_chars(first, trimmed.data() + trimmed.size(), number);
            // Parsing has to consume the whole text: "12x" stops at the x and is refused, and
            // 2147483648 is refused because from_chars reports it as out of range.
            if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
                throw base::FormatException("Option text \"" + std::string(text) + "\" is not a 32-bit integer");
            return TavrinOptionValue(std::in_place_type<std::int32_t>, number);
        }
        case 'F': {
            std::string trimmed = Trim(body);
            float number = 0;
            auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
            if (trimmed.empty() || error != std::errc() || end != trimmed.data() + trimmed.size())
                throw base::FormatException("Option text \"" + std::string(text) + "\" is not a number");
            return TavrinOptionValue(std::in_place_type<float>, number);
        }
        case 'B': {
            std::string trimmed = Trim(body);
            if (EqualsIgnoringCase(trimmed, "true")) return TavrinOptionValue(std::in_place_type<bool>, true);
            if (EqualsIgnoringCase(trimmed, "false")) return TavrinOptionValue(std::in_place_type<bool>, false);
            throw base::FormatException("Option text \"" + std::string(text) + "\" is not a boolean");
        }
        case 'J': {
            // The last argument turns parse exceptions off; a failure comes back as a discarded
            // value and is reported as a FormatException like the other bodies.
            auto json = nlohmann::ordered_json::parse(body, nullptr, false);
            if (json.is_discarded())
                throw base::FormatException("Option text \"" + std::string(text) + "\" is not JSON");
            return TavrinOptionValue(std::in_place_type<nlohmann::ordered_json>, std::move(json));
        }
        default: {  // 'E'
            auto json = nlohmann::ordered_json::parse(body, nullptr, false);
            // The shape is checked in full first, because get<std::string> below would throw the
            // JSON library's own exception on another kind.
            if (json.is_discarded() || !json.is_array() || json.size() != 2 || !json[0].is_string() ||
                !json[1].is_string())
                throw base::FormatException("Option text \"" + std::string(text) +
                                            "\" is not a [type, member] pair");
            const auto typeName = json[0].get<std::string>();
            const auto memberName = json[1].get<std::string>();
            const auto& registry = EnumRegistry();
            auto type = registry.find(typeName);
            if (type == registry.end())
                throw base::NotSupportedException("Enumeration type '" + typeName + "' is not known");
            // Member names are compared exactly, case included, unlike option names.
            for (const auto& [name, number] : type->second)
                if (name == memberName) return TavrinEnumValue{typeName, name, number};
            throw base::FormatException("'" + memberName + "' is not a member of " + typeName);
        }
    }
}

std::string TavrinUserOptions::Fold(std::string_view name) {
    std::string folded(name);
    for (auto& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

void TavrinUserOptions::Set(const std::string& name, TavrinOptionValue value) {
    auto key = Fold(name);
    auto it = _index.find(key);
    // A known name gets only its value replaced, so its place in the order and its first spelling
    // stay.
    if (it != _index.end()) {
        _entries[it->second].second = std::move(value);
        return;
    }
    // The size before the append is the position the new entry will take, so this has to come
    // before emplace_back. Entries are not removed, which keeps stored positions valid.
    _index.emplace(std::move(key), _entries.size());
    _entries.emplace_back(name, std::move(value));
}

// The pointer leads into the entry vector: a later Set of a new name may move the entries and
// leave it dangling, so use it before declaring more options.
const TavrinOptionValue* TavrinUserOptions::Find(std::string_view name) const {
    auto it = _index.find(Fold(name));
    return it == _index.end() ? nullptr : &_entries[it->second].second;
}

std::optional<std::string> TavrinUserOptions::DeclaredName(std::string_view name) const {
    auto it = _index.find(Fold(name));
    if (it == _index.end()) return std::nullopt;
    return _entries[it->second].first;
}

std::vector<std::string> TavrinUserOptions::Names() const {
    std::vector<std::string> names;
    names.reserve(_entries.size());
    for (const auto& [name, value] : _entries) names.push_back(name);
    return names;
}
