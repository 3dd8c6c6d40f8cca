// The daily board's seed: fixed for a date and dictionary on every run and device, another the next day
// and in another dictionary; dates that do not exist are refused.
#include "game/DailyBoard.h"

#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

constexpr int English = 1;
// The ids the tests take as known; 10, one past the last, must be refused.
constexpr int DictionaryIds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

// The dates of `year` in order, as YYYY-MM-DD.
std::vector<std::string> DatesOf(int year) {
    // Leap years divide by 4, but centuries only when they divide by 400: 2028 and 2000 are, 1900
    // is not.
    const auto leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int lengths[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::vector<std::string> dates;
    char text[32];
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= lengths[month - 1]; ++day) {
            // The zero padding matters: Seed refuses a month written with one digit, such as
            // 2026-1-01.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
            dates.emplace_back(text);
        }
    return dates;
}

}  // namespace

TEST(DailyBoard, TheSeedOfADateIsPinned) {
    // Every device computes these (checked by hand against FNV-1a 64); a change gives players of two versions
    // different boards.
    EXPECT_EQ(DailyBoard::Seed("2026-12-26", English), -850280093);
    EXPECT_EQ(DailyBoard::Seed("2027-02-28", 9), 343860436);
}

TEST(DailyBoard, EveryDayOfALeapYearHasItsOwnSeed) {
    std::set<std::int32_t> seeds;
    const auto dates = DatesOf(2028);
    // Stops the test if DatesOf lost days, since the comparison of sizes at the end would also
    // pass with fewer dates.
    ASSERT_EQ(dates.size(), 366u);
    for (std::size_t i = 0; i < dates.size(); ++i) {
        seeds.insert(DailyBoard::Seed(dates[i], English));
        // Two calls with the same input must agree, so nothing from an earlier call may leak into
        // the result.
        EXPECT_EQ(DailyBoard::Seed(dates[i], English), DailyBoard::Seed(dates[i], English));
        // The last date has no follower here; the pair 2028-12-31 and 2029-01-01 is compared after
        // the loop.
        if (i + 1 < dates.size()) {
            EXPECT_NE(DailyBoard::Seed(dates[i], English), DailyBoard::Seed(dates[i + 1], English)) << dates[i];
        }
    }
    // A set keeps one of equal values, so a collision between two days, however far apart, leaves
    // fewer than 366.
    EXPECT_EQ(seeds.size(), dates.size());
    // Across the turn of a year too.
    EXPECT_NE(DailyBoard::Seed("2028-12-31", English), DailyBoard::Seed("2029-01-01", English));
}

TEST(DailyBoard, EveryDictionaryHasItsOwnBoard) {
    std::set<std::int32_t> seeds;
    for (const int id : DictionaryIds) seeds.insert(DailyBoard::Seed("2026-12-26", id));
    EXPECT_EQ(seeds.size(), std::size(DictionaryIds));
}

TEST(DailyBoard, TheFieldsAreTheSeedAtTheFixedStyleAndLevelAndHaveACode) {
    const BoardFields fields = DailyBoard::Fields("2027-01-01", 3);
    EXPECT_EQ(fields.Seed, DailyBoard::Seed("2027-01-01", 3));
    EXPECT_EQ(fields.DictionaryId, 3);
    EXPECT_EQ(fields.Style, DailyBoard::Style);
    EXPECT_EQ(fields.Level, DailyBoard::Level);
    // The board code must carry each field: what Encode writes, Decode has to read back as equal
    // fields.
    const BoardCodeReading reading = BoardCode::Decode(BoardCode::Encode(fields));
    ASSERT_TRUE(reading.Fields) << reading.Error;
    EXPECT_EQ(*reading.Fields, fields);
}

TEST(DailyBoard, DatesThatDoNotExistAreRefused) {
    // Reason is looked for as part of the message. Well-formed text that names no day, such as
    // month 13, gets one message and ill-formed text another. The message quotes the input, but
    // not when it holds a line break or runs to 100 characters.
    const struct {
        std::string Date;
        std::string Reason;
    } cases[] = {
        {"2026-02-29", "'2026-02-29' is not a real date"},
        {"1900-02-29", "is not a real date"},
        {"2028-02-30", "is not a real date"},
        {"2026-04-31", "is not a real date"},
        {"2026-13-01", "is not a real date"},
        {"2026-00-10", "is not a real date"},
        {"2026-01-00", "is not a real date"},
        {"2026-1-01", "'2026-1-01' is not a date of the form YYYY-MM-DD"},
        {"26-01-01", "not a date of the form"},
        {"2026/01/01", "not a date of the form"},
        {"2026-01-01x", "not a date of the form"},
        {" 2026-01-01", "not a date of the form"},
        {"2026-01-0a", "not a date of the form"},
        {"+026-01-01", "not a date of the form"},
        {"", "'' is not a date of the form"},
        {"2026-01-01\n", "the date given is not a date of the form"},
        {std::string(100, '1'), "the date given is not a date of the form"},
    };
    for (const auto& c : cases) {
        try {
            DailyBoard::Seed(c.Date, English);
            ADD_FAILURE() << "accepted " << c.Date;
        } catch (const base::ArgumentException& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << c.Date << ": " << e.what();
        }
    }
    // 2000 is a leap year because 400 divides it. The years 0001 and 9999 are the outermost ones
    // accepted here.
    for (const std::string date : {"2028-02-29", "2000-02-29", "2026-12-31", "0001-01-01", "9999-12-31"})
        EXPECT_NO_THROW(DailyBoard::Seed(date, English)) << date;
    // The date is good here, so the refusal comes from the unknown id alone.
    EXPECT_THROW(DailyBoard::Seed("2026-12-26", 10), base::ArgumentException);
    EXPECT_THROW(DailyBoard::Fields("2026-02-30", English), base::ArgumentException);
}
