/*
 * Builds random strings, checks the range of player ids and formats numbers for display.
 * RandomString gathers the chosen character sets into one alphabet and asks a random source for an
 * index per character; callers may pass their own source, for instance to get repeatable results.
 * The formatting helpers go through the culture of the localizer's current language.
 */
#include "frame/TavrinUtils.h"

#include <random>

#include "base/Exceptions.h"
#include "base/TextFormat.h"
#include "frame/TavrinLocalizer.h"

TavrinUtils::RandomSource TavrinUtils::DefaultRandomSource() {
    return [](std::size_t count) {
        // Per thread, so the source needs no lock; every program thread gets its own seed.
        thread_local std::mt19937_64 generator{std::random_device{}()};
        // The distribution includes both bounds, hence count - 1. A count of 0 would wrap round to
        // the largest size_t.
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
    };
}

std::string TavrinUtils::RandomString(int length, bool lowerCase, bool upperCase, bool number, bool symbol) {
    return RandomString(length, lowerCase, upperCase, number, symbol, DefaultRandomSource());
}

std::string TavrinUtils::RandomString(int length, bool lowerCase, bool upperCase, bool number, bool symbol,
                                      const RandomSource& random) {
    if (length < 0) throw base::ArgumentException("The length of a random string cannot be negative");
    std::string alphabet;
    if (lowerCase) alphabet += "abcdefghijklmnopqrstuvwxyz";
    if (upperCase) alphabet += "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (number) alphabet += "0123456789";
    if (symbol) alphabet += "!'^#+$%&/{([)]=}*?\\-_.:,;~\"";
    // Checked even for length 0, which otherwise gives an empty string.
    if (alphabet.empty()) throw base::ArgumentException("A random string needs at least one character set");
    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    for (int i = 0; i < length; ++i) {
        // With lower case and digits chosen the alphabet has 36 characters, and index 26 gives
        // '0'.
        std::size_t index = random(alphabet.size());
        // A source that answers outside the range is a programming error; refuse rather than read past.
        if (index >= alphabet.size()) throw base::ArgumentException("The random source answered outside its range");
        text += alphabet[index];
    }
    return text;
}

bool TavrinUtils::IsValidTavrinId(long long tavrinId) { return tavrinId >= 100000000 && tavrinId <= 999999999; }

const base::NumberCulture& TavrinUtils::DisplayCulture() {
    // The language is asked for on each call, so a change shows in the next text formatted.
    return base::NumberCulture::ForLanguage(TavrinLocalizer::CurrentLanguage());
}

std::string TavrinUtils::FormatPoint(long long value) { return FormatDisplay("{0:N0}", value); }

std::string TavrinUtils::FormatGold(long long value) { return FormatDisplay("{0:N0}", value); }
