/*
 * Converts between clock time points and date-time text in UTC. Format splits a time into day and
 * time of day and prints the fields. Parse walks the text once with helpers that share one
 * position; the parts must match in order and use up the whole text.
 */
#include "protocol/UtcDates.h"

#include <cstdint>

#include <fmt/format.h>

namespace protocol::UtcDates {

std::string Format(std::chrono::system_clock::time_point time, bool withMilliseconds) {
    using namespace std::chrono;
    // Floor, unlike truncation toward zero, keeps times before 1970 right: one millisecond before
    // the epoch is 23:59:59.999 on 1969-12-31.
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                   clock.hours().count(), clock.minutes().count(), clock.seconds().count());
    if (withMilliseconds) text += fmt::format(".{:03}", clock.subseconds().count());
    return text + "Z";
}

std::optional<std::chrono::system_clock::time_point> Parse(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    auto number = [&](std::size_t digits, int& out) {
        if (pos + digits > text.size()) return false;
        out = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            const char c = text[pos + i];
            if (c < '0' || c > '9') return false;
            out = out * 10 + (c - '0');
        }
        pos += digits;
        return true;
    };
    // Moves on only on a match, so a failed try leaves the position for the next alternative.
    auto literal = [&](char c) {
        if (pos >= text.size() || text[pos] != c) return false;
        ++pos;
        return true;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!number(4, y) || !literal('-') || !number(2, mo) || !literal('-') || !number(2, d)) return std::nullopt;
    if (!literal('T') && !literal(' ')) return std::nullopt;
    if (!number(2, h) || !literal(':') || !number(2, mi) || !literal(':') || !number(2, s)) return std::nullopt;
    if (h > 23 || mi > 59 || s > 59) return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Rejects dates the calendar lacks, such as 2023-02-29.
    if (!date.ok()) return std::nullopt;
    std::chrono::system_clock::time_point time = sys_days{date} + hours{h} + minutes{mi} + seconds{s};
    if (literal('.')) {
        // Each digit weighs a tenth of the one before: ".25" gives 200,000,000 + 50,000,000
        // nanoseconds. Digits after the ninth are read but add nothing.
        std::int64_t scale = 1'000'000'000, nanos = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (scale > 1) {
                scale /= 10;
                nanos += (text[pos] - '0') * scale;
            }
            ++pos;
            ++digits;
        }
        if (digits == 0) return std::nullopt;
        time += duration_cast<system_clock::duration>(nanoseconds{nanos});
    }
    if (literal('Z') || pos == text.size()) return pos == text.size() ? std::optional(time) : std::nullopt;
    const bool ahead = literal('+');
    if (!ahead && !literal('-')) return std::nullopt;
    int oh = 0, om = 0;
    if (!number(2, oh)) return std::nullopt;
    // The result is ignored, which makes the colon optional: "+0200" reads like "+02:00".
    literal(':');
    if (!number(2, om) || oh > 23 || om > 59 || pos != text.size()) return std::nullopt;
    const auto offset = hours{oh} + minutes{om};
    // An offset ahead of UTC is subtracted: 12:00:00+02:00 is 10:00:00 UTC.
    return ahead ? time - offset : time + offset;
}

}  // namespace protocol::UtcDates
