#pragma once
// Name <-> value conversion for the program's enumerations, whose member names are also their
// stored text form. An enumeration opts in by specialising EnumNames<E>.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace base {

// Specialise with: static constexpr std::string_view TypeName; static constexpr std::array Members
// of {value, name} pairs in declaration order.
template <class E>
struct EnumNames;

// The member name of a value; empty when the value is not a declared member.
template <class E>
std::string_view EnumToString(E value) {
    for (const auto& [member, name] : EnumNames<E>::Members)
        if (member == value) return name;
    return {};
}

// The member with exactly this name; none when there is no such member.
template <class E>
std::optional<E> EnumFromString(std::string_view name) {
    for (const auto& [member, memberName] : EnumNames<E>::Members)
        if (memberName == name) return member;
    return std::nullopt;
}

// The member with this number; none when no member has it.
template <class E>
std::optional<E> EnumFromInt(std::int32_t number) {
    for (const auto& [member, name] : EnumNames<E>::Members)
        if (static_cast<std::int32_t>(member) == number) return member;
    return std::nullopt;
}

}  // namespace base
