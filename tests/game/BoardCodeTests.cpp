// Board codes: every board a code can name reads back as itself; a mistyped or corrupted code is refused
// with its reason, never read as another board.
#include "game/BoardCode.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "puzzle/PlayerLevel.h"

namespace {

// The ids a code accepts; 0 and 10 are refused further down.
constexpr int DictionaryIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
constexpr GameStyle SoloStyles[] = {GameStyle::Practice, GameStyle::Casual, GameStyle::Paced, GameStyle::Veteran,
                                    GameStyle::Pro};
constexpr std::int32_t Levels[] = {PlayerLevel::MinimumLevel, 1, PlayerLevel::MaximumLevel - 1,
                                   PlayerLevel::MaximumLevel};
// Both signs and both ends of the 32-bit range, so a seed whose sign or top bit is lost cannot
// round-trip.
constexpr std::int32_t Seeds[] = {0, 1, std::numeric_limits<std::int32_t>::max(), -1,
                                  std::numeric_limits<std::int32_t>::min(), 123456};

// The symbols a reader sees in `code`: dashes and spaces dropped, upper case, O as 0, I and L as 1.
std::string Symbols(const std::string& code) {
    std::string out;
    for (char c : code) {
        if (c == '-' || c == ' ') continue;
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // and the callers pass bytes above 127.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += c == 'O' ? '0' : (c == 'I' || c == 'L') ? '1' : c;
    }
    return out;
}

// `changed` is refused, or names the same board and reads as the same symbols.
void ExpectRefusedOrSame(const std::string& original, const std::string& changed, const BoardFields& fields) {
    const BoardCodeReading reading = BoardCode::Decode(changed);
    if (!reading.Fields) {
        EXPECT_FALSE(reading.Error.empty()) << changed;
        return;
    }
    EXPECT_EQ(*reading.Fields, fields) << original << " read as another board when changed to " << changed;
    EXPECT_EQ(Symbols(changed), Symbols(original)) << original << " changed to " << changed << " was accepted";
}

}  // namespace

// Runs 9 dictionaries, 5 styles, 4 levels and 6 seeds, 1080 boards in all, through Encode and
// Decode.
TEST(BoardCode, EveryDictionaryStyleEdgeLevelAndSeedRoundTrips) {
    std::vector<std::string> seen;
    for (const int dictionary : DictionaryIds)
        for (const GameStyle style : SoloStyles)
            for (const std::int32_t level : Levels)
                for (const std::int32_t seed : Seeds) {
                    const BoardFields fields{seed, dictionary, style, level};
                    const std::string code = BoardCode::Encode(fields);
                    // The two extra characters are the dashes, which split the 13 symbols into
                    // groups of 4, 5 and 4.
                    ASSERT_EQ(code.size(), BoardCode::Length + 2) << code;
                    EXPECT_EQ(code[4], '-');
                    EXPECT_EQ(code[10], '-');
                    const BoardCodeReading reading = BoardCode::Decode(code);
                    // Stops the test on a refusal, since Fields is dereferenced next.
                    ASSERT_TRUE(reading.Fields) << code << ": " << reading.Error;
                    EXPECT_EQ(*reading.Fields, fields) << code;
                    EXPECT_TRUE(reading.Error.empty());
                    seen.push_back(code);
                }
    // Sorting puts equal codes side by side, so one pass over neighbours finds a duplicate.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end()) << "two boards share a code";
}

TEST(BoardCode, TheFormatIsPinned) {
    // A change here breaks every code already shared.
    EXPECT_EQ(BoardCode::Encode({42, 1, GameStyle::Casual, 0}), "44G0-00000-1A89");
    // The second code pins a negative seed, the highest dictionary and a level above zero, which
    // the first leaves untested.
    EXPECT_EQ(BoardCode::Encode({-77, 9, GameStyle::Pro, 3000}), "56BQ-3ZZZZ-XKHS");
}

TEST(BoardCode, CaseDashesSpacesAndLookAlikesDoNotMatter) {
    const BoardFields fields{std::numeric_limits<std::int32_t>::min(), 4, GameStyle::Veteran, 2024};
    const std::string code = BoardCode::Encode(fields);
    std::string lower, bare, spaced;
    for (const char c : code) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c != '-') bare += c;
        // Puts a dash after each symbol and a space where a dash was, so "44G0-0" becomes
        // "4-4-G-0- 0-".
        spaced += c == '-' ? std::string(" ") : std::string(1, c) + "-";
    }
    for (const std::string& variant : {lower, bare, spaced}) {
        const BoardCodeReading reading = BoardCode::Decode(variant);
        ASSERT_TRUE(reading.Fields) << variant << ": " << reading.Error;
        EXPECT_EQ(*reading.Fields, fields) << variant;
    }
    // O, I and L are read as the digits they look like.
    const BoardFields ones{1, 1, GameStyle::Practice, 0};
    std::string typed = BoardCode::Encode(ones);
    // Without a 0 and a 1 in the code, the replacements below would change nothing and the test
    // would prove nothing.
    ASSERT_NE(typed.find('0'), std::string::npos) << typed;
    ASSERT_NE(typed.find('1'), std::string::npos) << typed;
    bool ell = false;
    for (char& c : typed) {
        if (c == '0') c = 'o';
        // The flag flips at each 1, so the first becomes L, the next i, and so on; the lower-case
        // letters test case folding too.
        if (c == '1') c = (ell = !ell) ? 'L' : 'i';
    }
    const BoardCodeReading reading = BoardCode::Decode(typed);
    ASSERT_TRUE(reading.Fields) << typed << ": " << reading.Error;
    EXPECT_EQ(*reading.Fields, ones);
}

// Tries each position, dashes included, with each byte from 1 to 255. Many changes are harmless,
// such as a 0 typed as O or a dash turned into a space, so the helper decides which must be
// refused. The zero byte is covered in MalformedCodesSayWhy.
TEST(BoardCode, EveryOneCharacterChangeIsRefusedOrReadsTheSame) {
    for (const BoardFields& fields : {BoardFields{0, 1, GameStyle::Practice, 0},
                                      BoardFields{std::numeric_limits<std::int32_t>::max(), 9, GameStyle::Pro,
                                                  PlayerLevel::MaximumLevel},
                                      BoardFields{-123457, 5, GameStyle::Paced, 1234}}) {
        const std::string code = BoardCode::Encode(fields);
        for (std::size_t at = 0; at < code.size(); ++at) {
            for (int byte = 1; byte < 256; ++byte) {
                std::string changed = code;
                changed[at] = static_cast<char>(byte);
                if (changed != code) ExpectRefusedOrSame(code, changed, fields);
            }
            // A character left out, or one more.
            ExpectRefusedOrSame(code, code.substr(0, at) + code.substr(at + 1), fields);
            // An added 7 makes 14 symbols, while a symbol left out makes 12. Leaving out a dash
            // changes no symbol and must still be accepted.
            ExpectRefusedOrSame(code, code.substr(0, at) + "7" + code.substr(at), fields);
        }
    }
}

TEST(BoardCode, EverySwapOfNeighboursIsRefusedOrReadsTheSame) {
    int refused = 0;
    for (const int dictionary : DictionaryIds)
        for (const std::int32_t seed : Seeds) {
            const BoardFields fields{seed, dictionary, GameStyle::Casual, 700};
            const std::string code = BoardCode::Encode(fields);
            for (std::size_t at = 0; at + 1 < code.size(); ++at) {
                std::string swapped = code;
                std::swap(swapped[at], swapped[at + 1]);
                // Swapping equal neighbours, or a symbol with a dash, leaves the symbols as they
                // were. Only real changes are counted, so that the last check can prove the loop
                // met some.
                if (Symbols(swapped) != Symbols(code)) ++refused;
                ExpectRefusedOrSame(code, swapped, fields);
            }
        }
    EXPECT_GT(refused, 0);
}

TEST(BoardCode, MalformedCodesSayWhy) {
    const std::string valid = BoardCode::Encode({42, 1, GameStyle::Casual, 0});
    std::string checkless = valid;
    // Swaps the last symbol for another valid one, whatever it was, so only the check can fail.
    checkless.back() = checkless.back() == 'Z' ? 'Y' : 'Z';
    // Positions count from 1 and include dashes, which puts the U at 10. A bad character is
    // reported before a wrong length: "ABCD_EFGHJ-KMNP" has 14 characters besides dashes, yet the
    // underscore is named. The literal after \xA9 is split because B, C and D would be read as
    // more hex digits, and the explicit length 14 keeps the zero byte in the string.
    const struct {
        std::string Code;
        std::string Reason;
    } cases[] = {
        {"", "the code is empty"},
        {"- -", "the code is empty"},
        {"ABCD", "has 13 characters besides dashes, this one 4"},
        {valid + "0", "this one 14"},
        {valid.substr(1), "this one 12"},
        {"ABCD-EFGHU-JKMN", "'U' at position 10 is not a code character"},
        {"ABCD_EFGHJ-KMNP", "'_' at position 5 is not a code character"},
        {"\xC3\xA9" "BCD-EFGHJ-KMNP", "byte 0xC3 at position 1 is not a code character"},
        {std::string("ABCD\0EFGHJKMNP", 14), "byte 0x00 at position 5"},
        {checkless, "fails its check"},
        {BoardCode::EncodeUnchecked(2, 1, 1, 0, 42), "code version 2 is unknown"},
        {BoardCode::EncodeUnchecked(0, 1, 1, 0, 42), "code version 0 is unknown"},
        {BoardCode::EncodeUnchecked(1, 0, 1, 0, 42), "dictionary 0, which does not exist"},
        {BoardCode::EncodeUnchecked(1, 31, 1, 0, 42), "dictionary 31, which does not exist"},
        {BoardCode::EncodeUnchecked(1, 1, 5, 0, 42), "style 5, which is not a solo style"},
        {BoardCode::EncodeUnchecked(1, 1, 7, 0, 42), "style 7, which is not a solo style"},
        {BoardCode::EncodeUnchecked(1, 1, 1, PlayerLevel::MaximumLevel + 1, 42), "level 3103, beyond the highest, 3102"},
        {BoardCode::EncodeUnchecked(1, 1, 1, 4095, 42), "level 4095, beyond the highest"},
    };
    // The codes from EncodeUnchecked carry a correct check, so Decode gets as far as judging
    // version, dictionary, style and level.
    for (const auto& c : cases) {
        const BoardCodeReading reading = BoardCode::Decode(c.Code);
        EXPECT_FALSE(reading.Fields) << c.Code;
        EXPECT_NE(reading.Error.find(c.Reason), std::string::npos) << c.Code << ": " << reading.Error;
    }
}

// Encode applies the same limits as Decode, so a code that could not be read back is never
// produced.
TEST(BoardCode, FieldsNoCodeCanHoldAreRefusedWhenEncoding) {
    const BoardFields cases[] = {
        {1, 0, GameStyle::Casual, 0},
        {1, 10, GameStyle::Casual, 0},
        {1, 1, GameStyle::Match, 0},
        {1, 1, static_cast<GameStyle>(-1), 0},
        {1, 1, GameStyle::Casual, -1},
        {1, 1, GameStyle::Casual, PlayerLevel::MaximumLevel + 1},
    };
    for (const BoardFields& fields : cases) EXPECT_THROW(BoardCode::Encode(fields), base::ArgumentException);
    // EncodeUnchecked refuses only what does not fit its field: version and style go up to 7,
    // dictionary to 31, level to 4095. That is 3, 3, 5 and 12 bits, or 55 with the 32-bit seed.
    EXPECT_THROW(BoardCode::EncodeUnchecked(8, 1, 1, 0, 0), base::ArgumentException);
    EXPECT_THROW(BoardCode::EncodeUnchecked(1, 32, 1, 0, 0), base::ArgumentException);
    EXPECT_THROW(BoardCode::EncodeUnchecked(1, 1, 8, 0, 0), base::ArgumentException);
    EXPECT_THROW(BoardCode::EncodeUnchecked(1, 1, 1, 4096, 0), base::ArgumentException);
    EXPECT_THROW(BoardCode::EncodeUnchecked(1, -1, 1, 0, 0), base::ArgumentException);
}
