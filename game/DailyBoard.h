#pragma once
// The daily board: one board a day per dictionary, the same on every device, named by the UTC date.

#include <cstdint>
#include <string_view>

#include "game/BoardCode.h"
#include "game/GameEnums.h"

// The daily board's fixed style and level and its seed; no instances.
class DailyBoard {
public:
    DailyBoard() = delete;

    // Casual is untimed, so nobody loses the day's board to the clock. Level 396 asks ten words (word-count
    // step 6) at the lowest hide and speed steps: a few minutes for most players, long enough to compare.
    static constexpr GameStyle Style = GameStyle::Casual;
    static constexpr std::int32_t Level = 396;

    // The seed of `date` (UTC, "YYYY-MM-DD") for the dictionary `dictionaryId`: FNV-1a 64 of
    // "daily|<resource name>|<date>" with its halves xored. Throws base::ArgumentException for a date
    // that is not a real one in that form, or an unknown dictionary.
    static std::int32_t Seed(std::string_view date, int dictionaryId);
    // The whole board of that day and dictionary; throws as Seed.
    static BoardFields Fields(std::string_view date, int dictionaryId);
};
