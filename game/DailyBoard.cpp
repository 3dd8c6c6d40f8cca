/*
 * Derives a board's seed by hashing a text made of the dictionary's resource name and a date, so
 * equal inputs give equal seeds with nothing stored. The date must pass a check of its shape and
 * then of the calendar before it enters the hash. The seed is then joined with the fixed style and
 * level.
 */
#include "game/DailyBoard.h"

#include <chrono>
#include <string>

#include "base/Exceptions.h"
#include "game/GameConsts.h"

namespace {

// The date as a message may quote it: only short printable ASCII is quoted.
std::string Quoted(std::string_view text) {
    if (text.size() > 40) return "the date given";
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) return "the date given";
    return "'" + std::string(text) + "'";
}

void CheckDate(std::string_view date) {
    bool shaped = date.size() == 10 && date[4] == '-' && date[7] == '-';
    for (std::size_t i = 0; shaped && i < date.size(); ++i)
        if (i != 4 && i != 7 && (date[i] < '0' || date[i] > '9')) shaped = false;
    // The parsing below reads fixed offsets and subtracts '0', so it may run only once length and
    // digits are known to be right.
    if (!shaped) throw base::ArgumentException(Quoted(date) + " is not a date of the form YYYY-MM-DD");
    const auto number = [date](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (date[i] - '0');
        return value;
    };
    const std::chrono::year_month_day day{std::chrono::year{number(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(number(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(number(8, 2))}};
    // Refuses 2023-02-29 and month 13, but accepts 2024-02-29.
    if (!day.ok()) throw base::ArgumentException(Quoted(date) + " is not a real date");
}

// Returns the untranslated name, so the seed does not change with the display language.
std::string ResourceName(int dictionaryId) {
    for (const auto& row : GameConsts::GetDictionaries())
        if (row["id"].get<int>() == dictionaryId) return row["resource"].get<std::string>();
    throw base::ArgumentException("no dictionary has id " + std::to_string(dictionaryId));
}

}  // namespace

std::int32_t DailyBoard::Seed(std::string_view date, int dictionaryId) {
    CheckDate(date);
    const std::string text = "daily|" + ResourceName(dictionaryId) + "|" + std::string(date);
    // FNV-1a 64: defined here byte for byte, so it never changes with a compiler or library.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        // The xor must come before the multiplication; swapping them would change the seeds.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    // The upper half is folded in rather than dropped, and the result may be negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(hash ^ (hash >> 32)));
}

BoardFields DailyBoard::Fields(std::string_view date, int dictionaryId) {
    return BoardFields{Seed(date, dictionaryId), dictionaryId, Style, Level};
}
