#pragma once
// Composite formatting as the game's texts use it: "{index[,alignment][:format]}" items, filled from a
// list of values. Numbers follow invariant-culture rules ("," groups thousands, "." marks decimals)
// unless a NumberCulture is given: texts for the player use the interface language's rules, stored
// and logged texts stay invariant.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace base {

// A duration in milliseconds; may be negative.
struct TimeSpan {
    std::int64_t Milliseconds;  // length of the span; negative for a span backwards in time
};

// The separators numbers are written with.
struct NumberCulture {
    std::string_view GroupSeparator = ",";    // between groups of three whole digits ("N", custom ",")
    std::string_view DecimalSeparator = ".";  // before the fraction ("N", "F", "G", custom ".")

    // The invariant rules: "1,234.5".
    static const NumberCulture& Invariant();
    // The rules of language `code` ("tr", also "tr-TR": "1.234,5"); the invariant ones for a language
    // without rules of its own ("en", an empty or unknown code).
    static const NumberCulture& ForLanguage(std::string_view code);
};

// One value for a format item; it keeps its kind so that a format string is read by that kind's rules.
class FormatArg {
public:
    // An integer of any width (not bool or a character type), formatted as a number.
    template <std::integral T>
        requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, wchar_t> &&
                 !std::same_as<T, char8_t> && !std::same_as<T, char16_t> && !std::same_as<T, char32_t>)
    FormatArg(T value) : _bytes(static_cast<unsigned char>(sizeof(T))) {
        if constexpr (std::is_signed_v<T>)
            _value = static_cast<std::int64_t>(value);
        else
            _value = static_cast<std::uint64_t>(value);
    }
    // A floating-point number; a float keeps its own shortest text ("0.1", not "0.10000000149").
    template <std::floating_point T>
    FormatArg(T value) {
        if constexpr (std::is_same_v<T, float>)
            _value = value;
        else
            _value = static_cast<double>(value);
    }
    // "True" or "False".
    FormatArg(bool value) : _value(value) {}
    // A single character, shown as text.
    FormatArg(char value) : _value(std::string(1, value)) {}
    // UTF-8 text, copied; a null pointer is empty text.
    FormatArg(const char* value) : _value(std::string(value ? value : "")) {}
    // UTF-8 text, copied.
    FormatArg(std::string_view value) : _value(std::string(value)) {}
    // UTF-8 text, copied.
    FormatArg(const std::string& value) : _value(value) {}
    // A duration.
    FormatArg(TimeSpan value) : _value(value) {}

    // The value as text by `format` (empty for the default form); throws FormatException when the
    // format is not valid for this kind of value.
    std::string ToString(std::string_view format = {}) const;
    // As above, numbers written by `culture`'s rules.
    std::string ToString(std::string_view format, const NumberCulture& culture) const;

private:
    std::variant<std::int64_t, std::uint64_t, double, float, bool, std::string, TimeSpan> _value;
    unsigned char _bytes = 8;  // width of the original integer type, so hexadecimal of -1 fits it
};

// `format` with each item replaced by its argument's text; "{{" and "}}" are literal braces. Throws
// FormatException for a malformed item, an index past the arguments, or a format invalid for its value.
std::string Format(std::string_view format, std::span<const FormatArg> args);
// As above, numbers written by `culture`'s rules.
std::string Format(const NumberCulture& culture, std::string_view format, std::span<const FormatArg> args);

// Format with the arguments given in place.
template <class... A>
    requires(std::constructible_from<FormatArg, const A&> && ...)
std::string Format(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return Format(format, std::span<const FormatArg>{});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return Format(format, std::span<const FormatArg>(list));
    }
}

// Format with `culture`'s number rules and the arguments given in place.
template <class... A>
    requires(std::constructible_from<FormatArg, const A&> && ...)
std::string Format(const NumberCulture& culture, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return Format(culture, format, std::span<const FormatArg>{});
    } else {
        const FormatArg list[] = {FormatArg(args)...};
        return Format(culture, format, std::span<const FormatArg>(list));
    }
}

}  // namespace base
