#pragma once
// Short shareable names of generated boards: a board is built from (seed, dictionary, style, level), and
// its code holds those and a format version in 13 symbols of Crockford's base32, written in 4-5-4 groups.
// Two check symbols make any one or two wrong symbols (so any mistyped symbol or swapped neighbours) a
// refused code rather than another board. Plate colours are the player's option and stay out of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "game/GameEnums.h"

// What names a generated board.
struct BoardFields {
    std::int32_t Seed = 0;
    int DictionaryId = 1;
    GameStyle Style = GameStyle::Casual;
    std::int32_t Level = 0;

    bool operator==(const BoardFields&) const = default;
};

// The fields a code names, or why it names none.
struct BoardCodeReading {
    std::optional<BoardFields> Fields;
    // Empty when Fields is set.
    std::string Error;
};

// Encodes and decodes board codes; no instances.
class BoardCode {
public:
    BoardCode() = delete;

    // The format written by Encode.
    static constexpr int Version = 1;
    // Symbols in a code, dashes not counted.
    static constexpr std::size_t Length = 13;

    // The code of `fields` in upper case with dashes; throws base::ArgumentException for an unknown
    // dictionary, a style that is not solo or a level out of range.
    static std::string Encode(const BoardFields& fields);
    // The fields of `code`, which may be any case, hold dashes and spaces anywhere, and read O as 0 and
    // I or L as 1; otherwise the reason it names no board.
    static BoardCodeReading Decode(std::string_view code);

    // The code of raw field values, unchecked, with a valid check: for tests of what Decode refuses.
    static std::string EncodeUnchecked(int version, int dictionaryId, int style, std::int32_t level,
                                       std::int32_t seed);
};
