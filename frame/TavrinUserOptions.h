#pragma once
// Option values, their tagged text form, and the name -> value map that holds them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/EnumNames.h"
#include "base/Exceptions.h"

// A value of an enumeration, kept with its type so that it can be stored and read back by name.
struct TavrinEnumValue {
    std::string TypeName;
    std::string Name;
    std::int32_t Value = 0;
    bool operator==(const TavrinEnumValue&) const = default;
};

// Nothing, a string, an integer, a float, a boolean, a JSON value or an enumeration value.
using TavrinOptionValue =
    std::variant<std::monostate, std::string, std::int32_t, float, bool, nlohmann::ordered_json, TavrinEnumValue>;

// Makes an enumeration known to the decoder of stored option texts.
void RegisterOptionEnum(std::string_view typeName, std::vector<std::pair<std::string, std::int32_t>> members);

// Wraps a C++ value as an option value (enumerations with base::EnumNames are registered on the way).
template <class T>
TavrinOptionValue MakeOptionValue(const T& value) {
    if constexpr (std::is_enum_v<T>) {
        using Names = base::EnumNames<T>;
        std::vector<std::pair<std::string, std::int32_t>> members;
        for (const auto& [member, name] : Names::Members)
            members.emplace_back(std::string(name), static_cast<std::int32_t>(member));
        RegisterOptionEnum(Names::TypeName, std::move(members));
        return TavrinEnumValue{std::string(Names::TypeName), std::string(base::EnumToString(value)),
                               static_cast<std::int32_t>(value)};
    } else if constexpr (std::is_same_v<T, bool>) {
        return TavrinOptionValue(std::in_place_type<bool>, value);
    } else if constexpr (std::is_same_v<T, float>) {
        return TavrinOptionValue(std::in_place_type<float>, value);
    } else if constexpr (std::is_integral_v<T>) {
        return TavrinOptionValue(std::in_place_type<std::int32_t>, static_cast<std::int32_t>(value));
    } else if constexpr (std::is_same_v<T, nlohmann::ordered_json>) {
        return TavrinOptionValue(std::in_place_type<nlohmann::ordered_json>, value);
    } else if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::nullptr_t>) {
        return TavrinOptionValue();
    } else {
        return TavrinOptionValue(std::in_place_type<std::string>, std::string(value));
    }
}

// Name of the kind of value held, for messages ("string", "int", ...).
std::string OptionKindName(const TavrinOptionValue& value);

// Reads an option value as T; throws base::InvalidCastException naming `name` when it holds another kind.
template <class T>
T CastOptionValue(const TavrinOptionValue& value, const std::string& name) {
    auto fail = [&]() -> T {
        throw base::InvalidCastException("Option '" + name + "' holds a " + OptionKindName(value) +
                                         " value, which cannot be read as the requested type");
    };
    if constexpr (std::is_enum_v<T>) {
        const auto* held = std::get_if<TavrinEnumValue>(&value);
        if (!held || held->TypeName != base::EnumNames<T>::TypeName) return fail();
        auto member = base::EnumFromString<T>(held->Name);
        return member ? *member : fail();
    } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, float> ||
                         std::is_same_v<T, nlohmann::ordered_json> || std::is_same_v<T, std::string>) {
        const auto* held = std::get_if<T>(&value);
        return held ? *held : fail();
    } else if constexpr (std::is_integral_v<T>) {
        const auto* held = std::get_if<std::int32_t>(&value);
        return held ? static_cast<T>(*held) : fail();
    } else {
        static_assert(std::is_same_v<T, TavrinOptionValue>, "unsupported option type");
        return value;
    }
}

// The stored text of a value: a one-letter tag, a colon and the body ("I:3", "B:True", "S:en").
std::string EncodeOptionValue(const TavrinOptionValue& value);
// The value of a stored text; throws base::NotSupportedException for an unknown tag or enumeration
// type and base::FormatException for a body that does not parse.
TavrinOptionValue DecodeOptionValue(std::string_view text);

// Option name -> value; names compare without regard to case and keep their first spelling.
class TavrinUserOptions {
public:
    // Sets the value of `name`, declaring it when new (the first spelling of a name is kept).
    void Set(const std::string& name, TavrinOptionValue value);
    // The value of `name`, or null when it was never declared.
    const TavrinOptionValue* Find(std::string_view name) const;
    // The declared spelling of `name`, or none.
    std::optional<std::string> DeclaredName(std::string_view name) const;
    // Whether `name` was declared.
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // Declared names in declaration order.
    std::vector<std::string> Names() const;
    // Number of options.
    std::size_t Size() const { return _entries.size(); }

private:
    static std::string Fold(std::string_view name);
    std::vector<std::pair<std::string, TavrinOptionValue>> _entries;
    std::map<std::string, std::size_t> _index;
};
