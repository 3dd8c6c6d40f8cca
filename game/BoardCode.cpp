/*
 * Packs the fields that define a solo board into a short code a person can type, and reads such a
 * code back. Encode checks the fields' meaning, then EncodeUnchecked packs them into 55 bits, cuts
 * these into five-bit symbols and appends two check symbols. Decode goes the other way: it maps
 * characters to symbols, verifies the check, unpacks the bits and only then tests whether the
 * values exist. Encode throws on bad input, while Decode returns a reason the player can read. The
 * field widths and their order are shared by both directions and must change together.
 */
#include "game/BoardCode.h"

#include <array>

#include "base/Exceptions.h"
#include "game/GameConsts.h"
#include "puzzle/PlayerLevel.h"

namespace {

// Crockford's base32: no I, L, O or U, which read like 1, 1, 0 and V.
constexpr std::string_view Alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t DataSymbols = 11;

// Field widths; together 55 bits, the 11 data symbols.
constexpr int VersionBits = 3;
// Five bits leave room for dictionary ids 0 to 31.
constexpr int DictionaryBits = 5;
constexpr int StyleBits = 3;
constexpr int LevelBits = 12;
constexpr int SeedBits = 32;
static_assert(VersionBits + DictionaryBits + StyleBits + LevelBits + SeedBits == 5 * DataSymbols);
// The level field holds up to 4095; a higher maximum level stops the build here instead of failing
// in Encode.
static_assert(PlayerLevel::MaximumLevel < (1 << LevelBits));

// Multiplication in GF(32) with the field polynomial x^5 + x^2 + 1.
int GfMultiply(int a, int b) {
    int product = 0;
    while (b != 0) {
        if (b & 1) product ^= a;
        b >>= 1;
        a <<= 1;
        // Bit 5 set means the degree reached 5; XOR with 0x25, the field polynomial's bits, brings
        // the value back into 0 to 31. For 16 times 2, a becomes 32, then 32 ^ 0x25 = 5, which is
        // the product.
        if (a & 32) a ^= 0x25;
    }
    return product;
}

// The remainder of symbols(x) * x^2 divided by g(x) = (x - a)(x - a^2) = x^2 + 6x + 8, a = 2: the two
// check symbols of a Reed-Solomon code, whose codes of up to 31 symbols differ in at least three.
std::array<int, 2> CheckSymbols(const int* symbols, std::size_t count) {
    // Long division, one symbol at a time, with high and low as the running remainder. Subtraction
    // is XOR in this field, so the single symbol 1 leaves 6 and 8, the coefficients of g.
    int high = 0, low = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int feedback = symbols[i] ^ high;
        high = low ^ GfMultiply(feedback, 6);
        low = GfMultiply(feedback, 8);
    }
    return {high, low};
}

bool IsKnownDictionary(int id) {
    for (const auto& row : GameConsts::GetDictionaries())
        if (row["id"].get<int>() == id) return true;
    return false;
}

// Tests a range, so it relies on the solo styles being numbered without a gap from Practice to
// Pro; a style inserted between them would count as solo.
bool IsSoloStyle(int style) { return style >= static_cast<int>(GameStyle::Practice) && style <= static_cast<int>(GameStyle::Pro); }

// A character as a message may show it: printable ASCII as itself, anything else as its byte value.
std::string Shown(char c) {
    // Made unsigned first, since a negative char would give a negative table index. A byte of 0xC3
    // is shown as "byte 0xC3".
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x21 && byte < 0x7f) return std::string("'") + c + "'";
    constexpr std::string_view hex = "0123456789ABCDEF";
    return std::string("byte 0x") + hex[byte >> 4] + hex[byte & 15];
}

// The symbol value of `c`, or -1; case and the look-alikes O, I and L do not matter.
int SymbolValue(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == 'O') return 0;
    if (c == 'I' || c == 'L') return 1;
    const auto at = Alphabet.find(c);
    return at == std::string_view::npos || c == '\0' ? -1 : static_cast<int>(at);
}

BoardCodeReading Refused(std::string reason) { return BoardCodeReading{std::nullopt, std::move(reason)}; }

}  // namespace

std::string BoardCode::Encode(const BoardFields& fields) {
    if (!IsKnownDictionary(fields.DictionaryId))
        throw base::ArgumentException("no dictionary has id " + std::to_string(fields.DictionaryId));
    if (!IsSoloStyle(static_cast<int>(fields.Style))) throw base::ArgumentException("only solo boards have codes");
    if (fields.Level < PlayerLevel::MinimumLevel || fields.Level > PlayerLevel::MaximumLevel)
        throw base::ArgumentException("level " + std::to_string(fields.Level) + " is out of range");
    return EncodeUnchecked(Version, fields.DictionaryId, static_cast<int>(fields.Style), fields.Level, fields.Seed);
}

std::string BoardCode::EncodeUnchecked(int version, int dictionaryId, int style, std::int32_t level, std::int32_t seed) {
    // Only the widths are checked here, so this can build a code that Decode refuses, such as one
    // with another version. The seed needs no check because it fills its 32 bits.
    const auto fits = [](std::int64_t value, int bits) { return value >= 0 && value < (std::int64_t{1} << bits); };
    if (!fits(version, VersionBits) || !fits(dictionaryId, DictionaryBits) || !fits(style, StyleBits) ||
        !fits(level, LevelBits))
        throw base::ArgumentException("a field does not fit its place in a board code");
    std::uint64_t value = static_cast<std::uint64_t>(version);
    value = (value << DictionaryBits) | static_cast<std::uint64_t>(dictionaryId);
    value = (value << StyleBits) | static_cast<std::uint64_t>(style);
    value = (value << LevelBits) | static_cast<std::uint64_t>(level);
    // The cast to unsigned 32 bits stops sign extension: a seed of -1 widened directly would set
    // all the upper bits and overwrite the other fields.
    value = (value << SeedBits) | static_cast<std::uint32_t>(seed);

    std::array<int, Length> symbols{};
    // Takes the highest five bits first, with shifts running from 50 down to 0. Version 1 and
    // dictionary 3 begin with the bits 001 00, so the first symbol would be 4.
    for (std::size_t i = 0; i < DataSymbols; ++i)
        symbols[i] = static_cast<int>((value >> (5 * (DataSymbols - 1 - i))) & 31U);
    const auto check = CheckSymbols(symbols.data(), DataSymbols);
    symbols[DataSymbols] = check[0];
    symbols[DataSymbols + 1] = check[1];

    std::string code;
    for (std::size_t i = 0; i < Length; ++i) {
        // Dashes split the code into groups of 4, 5 and 4 for reading; Decode skips them wherever
        // they stand.
        if (i == 4 || i == 9) code += '-';
        code += Alphabet[static_cast<std::size_t>(symbols[i])];
    }
    return code;
}

BoardCodeReading BoardCode::Decode(std::string_view code) {
    std::array<int, Length> symbols{};
    std::size_t count = 0;
    for (std::size_t at = 0; at < code.size(); ++at) {
        const char c = code[at];
        if (c == '-' || c == ' ') continue;
        const int value = SymbolValue(c);
        if (value < 0)
            return Refused(Shown(c) + " at position " + std::to_string(at + 1) +
                           " is not a code character (digits and letters but U)");
        // Symbols past the end are counted but not stored, so the array is not overrun and the
        // message can give the real count.
        if (count < Length) symbols[count] = value;
        ++count;
    }
    if (count == 0) return Refused("the code is empty");
    if (count != Length)
        return Refused("a board code has " + std::to_string(Length) + " characters besides dashes, this one " +
                       std::to_string(count));
    // Running the division over data and check symbols together leaves 0 for an intact code: each
    // check symbol cancels the remainder it was made from. One or two wrong symbols always leave
    // something else.
    const auto check = CheckSymbols(symbols.data(), Length);
    if (check[0] != 0 || check[1] != 0)
        return Refused("the code fails its check: a character is mistyped or two are swapped");

    std::uint64_t value = 0;
    for (std::size_t i = 0; i < DataSymbols; ++i) value = (value << 5) | static_cast<std::uint64_t>(symbols[i]);
    // Cuts fields off the low end, so they must be taken in the reverse of the packing order, seed
    // first and version last.
    const auto take = [&value](int bits) {
        const auto field = value & ((std::uint64_t{1} << bits) - 1);
        value >>= bits;
        return field;
    };
    const auto seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(take(SeedBits)));
    const auto level = static_cast<std::int32_t>(take(LevelBits));
    const auto style = static_cast<int>(take(StyleBits));
    const auto dictionary = static_cast<int>(take(DictionaryBits));
    const auto version = static_cast<int>(take(VersionBits));

    // The version is judged first, so that a code of another version is reported as such and not
    // as a bad dictionary or style.
    if (version != Version)
        return Refused("code version " + std::to_string(version) + " is unknown to this version of Lettrix");
    // The check symbols only show that the code was typed as it was made, so the values still have
    // to be tested.
    if (!IsKnownDictionary(dictionary)) return Refused("the code names dictionary " + std::to_string(dictionary) + ", which does not exist");
    if (!IsSoloStyle(style)) return Refused("the code names style " + std::to_string(style) + ", which is not a solo style");
    if (level > PlayerLevel::MaximumLevel)
        return Refused("the code names level " + std::to_string(level) + ", beyond the highest, " +
                       std::to_string(PlayerLevel::MaximumLevel));
    return BoardCodeReading{BoardFields{seed, dictionary, static_cast<GameStyle>(style), level}, {}};
}
