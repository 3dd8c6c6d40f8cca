/*
 * Turns numbers, durations, truth values and text into strings, driven by composite format strings
 * with numbered items such as "{0,8:N2}". Format walks the string, copies literal text and hands
 * each item's argument and specifier to FormatArg::ToString, which dispatches on the stored type
 * to an integer, floating-point or duration formatter. Both number paths first reduce the
 * magnitude to a Decimal digit string, with the sign carried separately, so rounding, grouping and
 * zero filling work on text rather than on binary arithmetic. A specifier made of one letter plus
 * optional digits selects a standard number format, and other non-empty ones are read as
 * placeholder patterns. Malformed input ends in a FormatException, which Format rethrows with the
 * item's position added.
 */
#include "base/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <vector>

#include "base/Exceptions.h"

namespace base {
namespace {

// Limits that keep a hostile or mistyped text from asking for huge allocations.
constexpr std::size_t MaxIndex = 1'000'000;
constexpr std::size_t MaxAlignment = 1'000'000;
// ParseStandard enforces this limit through the length of the specifier, two digits at most, so
// raising the number here also means changing that length test.
constexpr int MaxPrecision = 99;

// Being [[noreturn]] lets functions with a result end a branch in Fail without a return statement
// after it.
[[noreturn]] void Fail(const std::string& message) { throw FormatException(message); }

// Compares character ranges directly, so the result does not depend on the C locale and bytes
// above 0x7F are simply not digits.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A non-negative decimal number: 0.DIGITS x 10^Point. No leading or trailing zeros in Digits; zero has
// none at all. Working on digit strings lets every format round half away from zero exactly.
struct Decimal {
    // Holds the characters '0' to '9', most significant first. 1200 is stored as "12" with Point
    // 4, and 0.05 as "5" with Point -1.
    std::string Digits;
    // May be negative, or larger than the number of digits; the helpers below supply the zeros
    // that this implies on either side.
    int Point = 0;

    bool IsZero() const { return Digits.empty(); }
};

// Restores the Decimal invariant after digits were built or changed. Dropping trailing zeros
// leaves the value alone, but each leading zero dropped must lower Point by one: "012" with Point
// 1 becomes "12" with Point 0, still 0.12.
void Normalise(Decimal& d) {
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    std::size_t lead = 0;
    while (lead < d.Digits.size() && d.Digits[lead] == '0') ++lead;
    d.Digits.erase(0, lead);
    d.Point -= static_cast<int>(lead);
    // Zero needs one single form, because IsZero looks at the digits alone and a leftover Point
    // would make IntegerDigits invent zeros.
    if (d.Digits.empty()) d.Point = 0;
}

Decimal FromMagnitude(std::uint64_t magnitude) {
    // A 64-bit value has at most 20 decimal digits, so to_chars cannot run out of room.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    // For an integer the point sits right after the last digit, so Point is the digit count before
    // Normalise strips trailing zeros.
    Decimal d{std::string(buffer, end), static_cast<int>(end - buffer)};
    Normalise(d);
    return d;
}

// The shortest digits that read back as the same value, so 1.005 rounds like the text a person sees.
template <class F>
Decimal FromFloating(F magnitude) {
    // Expects a finite, non-negative value; FormatFloating deals with NaN, the infinities and the
    // sign before calling.
    if (magnitude == 0) return {};
    char buffer[64];
    // Scientific form without a precision gives the shortest round-trip digits for type F itself,
    // so a float 0.1f yields "1e-01" and not the longer digits it would show once widened to
    // double.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    auto e = text.find('e');
    Decimal d;
    for (char c : text.substr(0, e))
        if (IsDigit(c)) d.Digits += c;
    int exponent = 0;
    auto expText = text.substr(e + 1);
    // std::from_chars rejects a leading '+', which to_chars writes for non-negative exponents, so
    // without this step "e+20" would leave the exponent at 0.
    if (!expText.empty() && expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    // Scientific notation has one digit before the point while Decimal has none, hence the one
    // added: 1.005 is "1.005e+00", giving digits "1005" and Point 1.
    d.Point = exponent + 1;
    Normalise(d);
    return d;
}

// Rounds half away from zero to `fraction` digits after the point.
void RoundTo(Decimal& d, int fraction) {
    // Counts the leading digits that survive. It can exceed the stored digits, in which case
    // nothing needs rounding, or be negative for tiny values.
    long keep = static_cast<long>(d.Point) + fraction;
    if (keep >= static_cast<long>(d.Digits.size())) return;
    // The first digit lies at least one place beyond the rounding digit, so the value is under
    // half a unit: 0.004 to one place has Point -2 and keep -1, and becomes zero.
    if (keep < 0) {
        d = {};
        return;
    }
    // With keep equal to 0 the first digit alone decides: 0.5 to no places has keep 0, is cut to
    // no digits, and the carry below turns it into 1.
    bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        long i = keep - 1;
        while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') d.Digits[static_cast<std::size_t>(i--)] = '0';
        // The carry ran off the front, so a new leading 1 is needed and the point moves along.
        // 9.99 to one place keeps "99", which turns to "00", then "100" with Point 2, which is 10.
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Point;
        } else {
            ++d.Digits[static_cast<std::size_t>(i)];
        }
    }
    // Cutting and carrying can both leave trailing zeros, and rounding down can remove the value
    // altogether, so the invariant is restored before IsZero is asked.
    Normalise(d);
}

// Digits before the point; empty when the value is below one.
std::string IntegerDigits(const Decimal& d) {
    if (d.Point <= 0) return {};
    auto point = static_cast<std::size_t>(d.Point);
    std::string digits = d.Digits.substr(0, std::min(point, d.Digits.size()));
    // Puts back the zeros Normalise removed: "12" with Point 4 gives "1200".
    if (point > digits.size()) digits.append(point - digits.size(), '0');
    return digits;
}

// Exactly `count` digits after the point.
std::string FractionDigits(const Decimal& d, int count) {
    std::string digits;
    for (int j = 0; j < count; ++j) {
        // Positions outside the stored digits read as '0'. For 0.05, with Point -1, two places
        // look at indexes -1 and 0 and give "05".
        long index = static_cast<long>(d.Point) + j;
        bool inside = index >= 0 && index < static_cast<long>(d.Digits.size());
        digits += inside ? d.Digits[static_cast<std::size_t>(index)] : '0';
    }
    return digits;
}

// Counts from the right by testing how many digits remain: in "1234567" a separator goes in before
// index 1 and index 4, where 6 and 3 digits are left. Index 0 is skipped so that no separator
// leads the number.
std::string Grouped(const std::string& digits, const NumberCulture& culture) {
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += culture.GroupSeparator;
        out += digits[i];
    }
    return out;
}

// Widens only; text already at or beyond the width is returned whole, so a precision or
// placeholder count never cuts off digits.
std::string PadLeft(std::string text, std::size_t width, char fill = '0') {
    if (text.size() < width) text.insert(0, width - text.size(), fill);
    return text;
}

// "F" and "N": fixed digits after the point, optionally grouped. A value that rounds to zero loses its
// sign, so a count-down never shows "-0.00".
std::string Fixed(bool negative, Decimal d, int precision, bool grouped, const NumberCulture& culture) {
    // Rounding has to come before the digits are split, since a carry can lengthen the whole part,
    // and before the sign test below, which asks whether the rounded value is zero.
    RoundTo(d, precision);
    std::string whole = IntegerDigits(d);
    if (whole.empty()) whole = "0";
    std::string out = negative && !d.IsZero() ? "-" : "";
    out += grouped ? Grouped(whole, culture) : whole;
    if (precision > 0) out.append(culture.DecimalSeparator).append(FractionDigits(d, precision));
    return out;
}

// Shortest general text of a floating-point value: plain notation for moderate exponents, otherwise
// "1.5E+20" with a signed exponent of at least two digits.
std::string General(bool negative, const Decimal& d, const NumberCulture& culture) {
    // Negative zero also ends here, so it prints without a sign.
    if (d.IsZero()) return "0";
    std::string out = negative ? "-" : "";
    int exponent = d.Point - 1;
    // Covers values from 0.0001 up to, but not including, 10^15. At the lower end 0.0001 has Point
    // -3 and exponent -4, and still prints in plain notation.
    if (exponent >= -4 && exponent < 15) {
        std::string whole = IntegerDigits(d);
        out += whole.empty() ? "0" : whole;
        // Digits left over after the point. With a negative Point this also counts the zeros in
        // between: 0.0001 gives 1 - (-3) = 4 places, "0001".
        int fraction = static_cast<int>(d.Digits.size()) - d.Point;
        if (fraction > 0) out.append(culture.DecimalSeparator).append(FractionDigits(d, fraction));
        return out;
    }
    out += d.Digits.substr(0, 1);
    if (d.Digits.size() > 1) out.append(culture.DecimalSeparator).append(d.Digits.substr(1));
    out += exponent < 0 ? "E-" : "E+";
    out += PadLeft(std::to_string(std::abs(exponent)), 2);
    return out;
}

// A standard numeric format is one letter and an optional precision ("N0", "D2", "F").
struct Standard {
    char Letter;
    int Precision;  // -1 when none was given
};

// Returns false for anything that is not one letter followed by digits, and the caller then treats
// the text as a custom pattern. A text of that shape is claimed here even when the letter is
// unknown, so the caller rejects it rather than printing it as literals.
bool ParseStandard(std::string_view format, Standard& standard) {
    if (format.empty() || !IsLetter(format[0])) return false;
    for (char c : format.substr(1))
        if (!IsDigit(c)) return false;
    standard.Letter = format[0];
    standard.Precision = -1;
    if (format.size() > 1) {
        // Checking the length first leaves at most two digits, so std::stoi cannot overflow and
        // the precision stays within 0 to 99.
        if (format.size() > 3) Fail("Precision of format " + Quoted(format) + " is above " + std::to_string(MaxPrecision) + ".");
        standard.Precision = std::stoi(std::string(format.substr(1)));
    }
    return true;
}

// Custom numeric formats built of '0' and '#' placeholders, one '.', ',' grouping between
// placeholders, quoted or backslash-escaped literals, and any other character as itself.
// The format's ',' and '.' stand for the culture's separators; quoted or escaped ones are literals.
std::string CustomNumber(bool negative, Decimal d, std::string_view format, const NumberCulture& culture) {
    // Works in three passes: split the pattern into parts, count the placeholders to learn the
    // rounding and minimum widths, then walk the parts again to write digits into their places.
    // The counts must be complete before output starts, because the first placeholder has to know
    // how many others follow it.
    enum class Token { Zero, Hash, Point, Comma, Literal };
    struct Part {
        Token Kind;
        // A view into the caller's format, set for literals and empty for the other kinds.
        std::string_view Text;
    };
    std::vector<Part> parts;
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        switch (c) {
            case '0': parts.push_back({Token::Zero, {}}); break;
            case '#': parts.push_back({Token::Hash, {}}); break;
            case '.': parts.push_back({Token::Point, {}}); break;
            case ',': parts.push_back({Token::Comma, {}}); break;
            case '\\':
                if (i + 1 >= format.size()) Fail("Format " + Quoted(format) + " ends with a lone '\\'.");
                parts.push_back({Token::Literal, format.substr(++i, 1)});
                break;
            case '\'':
            case '"': {
                auto close = format.find(c, i + 1);
                if (close == std::string_view::npos)
                    Fail("Format " + Quoted(format) + " has an unterminated quoted literal at position " + std::to_string(i) + ".");
                parts.push_back({Token::Literal, format.substr(i + 1, close - i - 1)});
                // Resumes at the closing quote, which the loop's own increment then passes over.
                i = close;
                break;
            }
            case ';':
                Fail("Format " + Quoted(format) + " uses ';' sections, which are not supported.");
            case '%':
                Fail("Format " + Quoted(format) + " uses '%', which is not supported.");
            case 'E':
            case 'e':
                if (i + 1 < format.size() && (format[i + 1] == '+' || format[i + 1] == '-' || format[i + 1] == '0'))
                    Fail("Format " + Quoted(format) + " uses exponent notation, which is not supported.");
                parts.push_back({Token::Literal, format.substr(i, 1)});
                break;
            default: parts.push_back({Token::Literal, format.substr(i, 1)}); break;
        }
    }

    // firstWholeZero and lastFractionZero are positions among the placeholders on their side of
    // the point, with -1 for no '0' there. They mark the outermost places that must show a digit.
    int wholePlaces = 0, fractionPlaces = 0, firstWholeZero = -1, lastFractionZero = -1;
    bool seenPoint = false, grouping = false, pendingComma = false;
    for (const Part& part : parts) {
        bool placeholder = part.Kind == Token::Zero || part.Kind == Token::Hash;
        if (placeholder && !seenPoint) {
            // A comma turns grouping on only once another whole placeholder follows it. In "#,##0"
            // the second '#' confirms it, while in "0," the comma stays pending and is rejected
            // after the loop.
            if (pendingComma) grouping = true;
            pendingComma = false;
            if (part.Kind == Token::Zero && firstWholeZero < 0) firstWholeZero = wholePlaces;
            ++wholePlaces;
        } else if (placeholder) {
            if (part.Kind == Token::Zero) lastFractionZero = fractionPlaces;
            ++fractionPlaces;
        } else if (part.Kind == Token::Comma && !seenPoint && wholePlaces > 0) {
            pendingComma = true;
        } else if (part.Kind == Token::Point && !seenPoint) {
            if (pendingComma) break;  // a ',' right before the point scales; reported below
            seenPoint = true;
        }
    }
    if (pendingComma) Fail("Format " + Quoted(format) + " scales by ',' before the point, which is not supported.");
    if (fractionPlaces > MaxPrecision) Fail("Format " + Quoted(format) + " has more than " + std::to_string(MaxPrecision) + " decimals.");

    RoundTo(d, fractionPlaces);
    // The number of places from the first '0' to the point is the minimum width. "#,##0" has 4
    // places with the first '0' at position 3, so at least 1 digit; "000" gives 7 as "007".
    std::string whole = PadLeft(IntegerDigits(d), firstWholeZero < 0 ? 0 : static_cast<std::size_t>(wholePlaces - firstWholeZero));
    std::string fraction = FractionDigits(d, fractionPlaces);
    // Places after the last '0' are optional, so zeros there are dropped. "0.0#" needs one digit:
    // 1.5 is first "50" and then "5", and 2 keeps a single "0".
    auto minFraction = static_cast<std::size_t>(lastFractionZero + 1);
    while (fraction.size() > minFraction && fraction.back() == '0') fraction.pop_back();

    // The sign precedes the whole pattern, literals included, so -5 with "$0" gives "-$5".
    std::string out = negative && !d.IsZero() ? "-" : "";
    auto emitWhole = [&](std::size_t i) {
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0) out += culture.GroupSeparator;
        out += whole[i];
    };
    // Signed on purpose: the index calculations below go negative when the number has fewer digits
    // than the pattern has places.
    const long length = static_cast<long>(whole.size());
    int wholeSeen = 0, fractionSeen = 0;
    seenPoint = false;
    for (const Part& part : parts) {
        switch (part.Kind) {
            case Token::Zero:
            case Token::Hash:
                if (seenPoint) {
                    if (fractionSeen < static_cast<int>(fraction.size())) out += fraction[static_cast<std::size_t>(fractionSeen)];
                    ++fractionSeen;
                } else if (wholeSeen++ == 0) {
                    // The first placeholder also takes every digit the format has no place for.
                    for (long i = 0; i <= length - wholePlaces; ++i) emitWhole(static_cast<std::size_t>(i));
                } else {
                    // Aligns digits with placeholders from the right. With 4 places and the one
                    // digit "7", the second and third give -2 and -1 and write nothing, and the
                    // fourth gives 0 and writes the 7.
                    long index = length - (wholePlaces - wholeSeen + 1);
                    if (index >= 0) emitWhole(static_cast<std::size_t>(index));
                }
                break;
            case Token::Point:
                if (seenPoint) break;
                seenPoint = true;
                // A pattern such as ".00" has no place to carry the whole digits, so they are
                // written here: 12.3 still keeps its 12.
                if (wholePlaces == 0)
                    for (std::size_t i = 0; i < whole.size(); ++i) emitWhole(i);
                // The separator depends on the digits that remain, so "0.##" prints 5 without a
                // dangling separator.
                if (!fraction.empty()) out += culture.DecimalSeparator;
                break;
            case Token::Comma: break;
            case Token::Literal: out += part.Text; break;
        }
    }
    return out;
}

// Takes sign and magnitude separately so the lowest 64-bit value can be represented. `bytes` is
// the width of the argument's own type and matters only to the hexadecimal format.
std::string FormatInteger(bool negative, std::uint64_t magnitude, unsigned bytes, std::string_view format,
                          const NumberCulture& culture) {
    Standard standard{};
    if (format.empty()) return (negative ? "-" : "") + std::to_string(magnitude);
    if (!ParseStandard(format, standard)) return CustomNumber(negative, FromMagnitude(magnitude), format, culture);
    int precision = standard.Precision;
    switch (standard.Letter) {
        case 'D':
        case 'd': {
            std::string digits = PadLeft(std::to_string(magnitude), precision < 0 ? 0 : static_cast<std::size_t>(precision));
            return (negative ? "-" : "") + digits;
        }
        case 'G':
        case 'g':
        case 'R':
        case 'r':
            if (precision > 0) Fail("Format " + Quoted(format) + " with a precision is not supported for an integer.");
            return FormatInteger(negative, magnitude, bytes, {}, culture);
        case 'N':
        case 'n': return Fixed(negative, FromMagnitude(magnitude), precision < 0 ? 2 : precision, true, culture);
        case 'F':
        case 'f': return Fixed(negative, FromMagnitude(magnitude), precision < 0 ? 2 : precision, false, culture);
        case 'X':
        case 'x': {
            // Negative values show their two's complement in the width of their own type.
            std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
            // The guard keeps the shift below 64 bits, where it would be undefined. A 4-byte -1
            // starts as 64 one bits and is masked down to FFFFFFFF.
            if (bytes < 8) bits &= (std::uint64_t{1} << (bytes * 8)) - 1;
            char buffer[24];
            auto end = std::to_chars(buffer, buffer + sizeof buffer, bits, 16).ptr;
            std::string hex(buffer, end);
            if (standard.Letter == 'X') std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' ? char(c - 32) : c; });
            return PadLeft(hex, precision < 0 ? 0 : static_cast<std::size_t>(precision));
        }
        default: Fail("Format " + Quoted(format) + " is not a supported format for an integer.");
    }
}

// Instantiated for float and double separately so that FromFloating finds the shortest digits for
// the argument's own precision.
template <class F>
std::string FormatFloating(F value, std::string_view format, const NumberCulture& culture) {
    // NaN and the infinities have no digits to format, so they return before the specifier is
    // looked at; even an invalid one goes unreported for them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    // signbit also reports negative zero, which a comparison with 0 would miss; the formatters
    // drop the sign again when the result is zero.
    bool negative = std::signbit(value);
    Decimal d = FromFloating(std::fabs(value));
    Standard standard{};
    if (format.empty()) return General(negative, d, culture);
    if (!ParseStandard(format, standard)) return CustomNumber(negative, d, format, culture);
    int precision = standard.Precision;
    switch (standard.Letter) {
        case 'G':
        case 'g':
        case 'R':
        case 'r':
            if (precision > 0) Fail("Format " + Quoted(format) + " with a precision is not supported for a decimal number.");
            return General(negative, d, culture);
        case 'N':
        case 'n': return Fixed(negative, d, precision < 0 ? 2 : precision, true, culture);
        case 'F':
        case 'f': return Fixed(negative, d, precision < 0 ? 2 : precision, false, culture);
        default: Fail("Format " + Quoted(format) + " is not a supported format for a decimal number.");
    }
}

// Parts of a duration's magnitude; a span's custom format shows no sign, like its parts.
struct SpanParts {
    // Each part is what remains after the larger ones, not a total: 90 minutes is Hours 1 and
    // Minutes 30. Days has no upper part and takes the rest.
    std::uint64_t Days, Hours, Minutes, Seconds;
    std::string Fraction;  // seven digits: tenths of a second down to 100 ns
};

// Milliseconds become units of 100 ns, and the left padding keeps their place value: 45 ms is
// 450000, written "0450000", which reads as .045.
SpanParts PartsOf(std::uint64_t ms) {
    return {ms / 86'400'000, ms / 3'600'000 % 24, ms / 60'000 % 60, ms / 1'000 % 60,
            PadLeft(std::to_string(ms % 1000 * 10'000), 7)};
}

std::string TrimmedFraction(std::string fraction) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return fraction;
}

std::string Two(std::uint64_t n) { return PadLeft(std::to_string(n), 2); }

// Letters repeated in a row form one specifier whose run length is the minimum width, or the
// number of fraction digits. "mm\:ss" turns 125000 ms into "02:05". Separators must be escaped or
// quoted, since any other bare character is an error.
std::string CustomSpan(const SpanParts& p, std::string_view format) {
    std::string out;
    auto invalid = [&](const std::string& why) -> void { Fail("Duration format " + Quoted(format) + " " + why + "."); };
    for (std::size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c == '%') {
            // "%m" reads a lone specifier that would otherwise be taken as a standard format.
            if (i + 1 >= format.size() || std::string_view("dhmsfF").find(format[i + 1]) == std::string_view::npos)
                invalid("has a '%' at position " + std::to_string(i) + " that is not followed by a specifier");
            // Only the '%' is passed over; the specifier after it is read by the next turn of the
            // loop.
            continue;
        }
        if (c == '\\') {
            if (i + 1 >= format.size()) invalid("ends with a lone '\\'");
            out += format[++i];
            continue;
        }
        if (c == '\'' || c == '"') {
            auto close = format.find(c, i + 1);
            if (close == std::string_view::npos)
                invalid("has an unterminated quoted literal at position " + std::to_string(i));
            out += format.substr(i + 1, close - i - 1);
            i = close;
            continue;
        }
        std::size_t run = 1;
        while (i + run < format.size() && format[i + run] == c) ++run;
        auto tooMany = [&](std::size_t most) {
            if (run > most) invalid("has more than " + std::to_string(most) + " '" + std::string(1, c) + "' at position " + std::to_string(i));
        };
        switch (c) {
            case 'd': tooMany(8); out += PadLeft(std::to_string(p.Days), run); break;
            case 'h': tooMany(2); out += PadLeft(std::to_string(p.Hours), run); break;
            case 'm': tooMany(2); out += PadLeft(std::to_string(p.Minutes), run); break;
            case 's': tooMany(2); out += PadLeft(std::to_string(p.Seconds), run); break;
            // Takes the leading digits without rounding: 45 ms gives "04" for "ff" and "045" for
            // "fff".
            case 'f': tooMany(7); out += p.Fraction.substr(0, run); break;
            // Cuts to the run first and trims zeros afterwards, so it may write nothing at all.
            case 'F': tooMany(7); out += TrimmedFraction(p.Fraction.substr(0, run)); break;
            default:
                invalid("has the unescaped literal '" + std::string(1, c) + "' at position " + std::to_string(i) +
                        " (escape it with '\\' or quote it)");
        }
        // Jumps to the last character of the run, and the loop's increment then moves beyond it.
        i += run - 1;
    }
    return out;
}

std::string FormatSpan(TimeSpan span, std::string_view format) {
    bool negative = span.Milliseconds < 0;
    // Negating in unsigned arithmetic avoids the signed overflow that the lowest 64-bit value
    // would cause.
    std::uint64_t ms = negative ? 0 - static_cast<std::uint64_t>(span.Milliseconds) : static_cast<std::uint64_t>(span.Milliseconds);
    SpanParts p = PartsOf(ms);
    std::string sign = negative ? "-" : "";
    // Days and the fraction appear only when they are not zero, and the fraction then has all
    // seven digits: 1500 ms gives "00:00:01.5000000".
    if (format.empty() || format == "c" || format == "t" || format == "T") {
        std::string out = sign;
        if (p.Days > 0) out += std::to_string(p.Days) + ".";
        out += Two(p.Hours) + ":" + Two(p.Minutes) + ":" + Two(p.Seconds);
        if (ms % 1000 != 0) out += "." + p.Fraction;
        return out;
    }
    // The short form leaves the hours unpadded and trims the fraction: 1500 ms gives "0:00:01.5".
    if (format == "g") {
        std::string out = sign;
        if (p.Days > 0) out += std::to_string(p.Days) + ":";
        out += std::to_string(p.Hours) + ":" + Two(p.Minutes) + ":" + Two(p.Seconds);
        std::string fraction = TrimmedFraction(p.Fraction);
        if (!fraction.empty()) out += "." + fraction;
        return out;
    }
    if (format == "G")
        return sign + std::to_string(p.Days) + ":" + Two(p.Hours) + ":" + Two(p.Minutes) + ":" + Two(p.Seconds) + "." + p.Fraction;
    // A lone letter left at this point is not a known standard format, so it is refused instead of
    // being guessed to be a custom one.
    if (format.size() == 1)
        Fail("Duration format " + Quoted(format) + " is not a standard format (c, g, G); write \"%" + std::string(format) +
             "\" for a single custom specifier.");
    return CustomSpan(p, format);
}

// Counts the bytes that are not UTF-8 continuation bytes, so a two-byte letter takes one column of
// alignment. Combining marks count on their own.
std::size_t CodePoints(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

const NumberCulture& NumberCulture::Invariant() {
    // A function-local static is built once, on first use, and lives until the program ends, so
    // callers may keep the reference.
    static const NumberCulture invariant;
    return invariant;
}

const NumberCulture& NumberCulture::ForLanguage(std::string_view code) {
    static const NumberCulture turkish{".", ","};
    // "tr", "TR", "tr-TR", "tr_TR": the language is the part before the region.
    const std::string_view language = code.substr(0, code.find_first_of("-_"));
    // Folds only ASCII capitals of the given code, which keeps the match independent of the
    // process locale; `name` must therefore be passed in lower case.
    const auto is = [language](std::string_view name) {
        return language.size() == name.size() &&
               std::equal(language.begin(), language.end(), name.begin(),
                          [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
    };
    if (is("tr")) return turkish;
    return Invariant();
}

std::string FormatArg::ToString(std::string_view format) const { return ToString(format, NumberCulture::Invariant()); }

std::string FormatArg::ToString(std::string_view format, const NumberCulture& culture) const {
    return std::visit(
        [&](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                // Subtracts from zero as unsigned, because negating the lowest std::int64_t
                // directly would overflow.
                auto magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
                return FormatInteger(value < 0, magnitude, _bytes, format, culture);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                return FormatInteger(false, value, _bytes, format, culture);
            } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, float>) {
                return FormatFloating(value, format, culture);
            } else if constexpr (std::is_same_v<T, TimeSpan>) {
                // The culture is not passed on, so durations use the same ':' and '.' in all
                // languages.
                return FormatSpan(value, format);
            } else {
                if (!format.empty()) Fail("Format " + Quoted(format) + " is not valid for text or a truth value.");
                if constexpr (std::is_same_v<T, bool>)
                    return value ? "True" : "False";
                else
                    return value;
            }
        },
        _value);
}

std::string Format(std::string_view format, std::span<const FormatArg> args) {
    return Format(NumberCulture::Invariant(), format, args);
}

// Each turn of the loop handles an escaped brace, a stretch of literal text or one complete item
// of the form {index,alignment:format}. The index must follow the brace directly; spaces are
// accepted after it and around the alignment.
std::string Format(const NumberCulture& culture, std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 8 * args.size());
    const std::size_t n = format.size();
    auto fail = [&](std::size_t position, const std::string& problem) {
        std::string message = "Format string " + Quoted(format) + " at position " + std::to_string(position) + ": " + problem;
        // A message taken over from a nested FormatException may already end in a full stop, so
        // one is added only where it is missing.
        Fail(message.back() == '.' ? message : message + ".");
    };
    auto skipSpaces = [&](std::size_t& i) {
        while (i < n && format[i] == ' ') ++i;
    };
    std::size_t i = 0;
    while (i < n) {
        char c = format[i];
        if (c == '}') {
            if (i + 1 < n && format[i + 1] == '}') {
                out += '}';
                i += 2;
                continue;
            }
            fail(i, "a '}' with no item open (write \"}}\" for a literal brace)");
        }
        if (c != '{') {
            std::size_t next = format.find_first_of("{}", i);
            if (next == std::string_view::npos) next = n;
            out.append(format.substr(i, next - i));
            i = next;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{') {
            out += '{';
            i += 2;
            continue;
        }

        // Remembers the opening brace, so errors about the item as a whole point to its beginning
        // and not to where reading stopped.
        const std::size_t start = i++;
        if (i >= n) fail(start, "the format item is not closed");
        if (!IsDigit(format[i])) fail(i, "expected an argument index after '{'");
        std::size_t index = 0;
        while (i < n && IsDigit(format[i])) {
            index = index * 10 + static_cast<std::size_t>(format[i++] - '0');
            // Tested after each digit, so a long run of digits is stopped well before the index
            // could wrap around.
            if (index >= MaxIndex) fail(start, "the argument index is too large");
        }
        skipSpaces(i);

        bool leftAlign = false;
        std::size_t width = 0;
        if (i < n && format[i] == ',') {
            ++i;
            skipSpaces(i);
            if (i < n && format[i] == '-') {
                leftAlign = true;
                ++i;
            }
            if (i >= n || !IsDigit(format[i])) fail(i, "expected an alignment width after ','");
            while (i < n && IsDigit(format[i])) {
                width = width * 10 + static_cast<std::size_t>(format[i++] - '0');
                if (width > MaxAlignment) fail(start, "the alignment is too large");
            }
            skipSpaces(i);
        }

        std::string_view itemFormat;
        if (i < n && format[i] == ':') {
            std::size_t from = ++i;
            // The item ends at the first '}', even inside quotes, so a closing brace cannot be
            // part of an item's format. In "{0:N0}}}" the item closes first and the remaining "}}"
            // is a literal brace.
            while (i < n && format[i] != '}') {
                if (format[i] == '{') fail(i, "a '{' inside the item's format string");
                ++i;
            }
            itemFormat = format.substr(from, i - from);
        }
        if (i >= n) fail(start, "the format item is not closed");
        if (format[i] != '}') fail(i, std::string("unexpected '") + format[i] + "' in the format item");
        ++i;

        // Checked after the item has been read to its end, so a syntax error in it is reported
        // ahead of a missing argument.
        if (index >= args.size())
            fail(start, "the item refers to argument " + std::to_string(index) + " but " + std::to_string(args.size()) +
                            (args.size() == 1 ? " argument was" : " arguments were") + " given");
        std::string text;
        try {
            text = args[index].ToString(itemFormat, culture);
        } catch (const FormatException& e) {
            // Rethrows with the composite string and the item's position, which ToString does not
            // know.
            fail(start, e.Message());
        }
        // Width 0 means no alignment was requested, and the count is then skipped. Longer text is
        // written whole: the width is a minimum, not a limit.
        std::size_t length = width > 0 ? CodePoints(text) : 0;
        if (length < width && !leftAlign) out.append(width - length, ' ');
        out += text;
        if (length < width && leftAlign) out.append(width - length, ' ');
    }
    return out;
}

}  // namespace base
