#pragma once
// Small helpers the frame and the game share.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/TextFormat.h"

// Static helpers; no instances.
class TavrinUtils {
public:
    TavrinUtils() = delete;

    // A source of uniform random indexes: given n > 0, answers a value in [0, n).
    using RandomSource = std::function<std::size_t(std::size_t count)>;

    // The process-wide source: a generator seeded once from the operating system's entropy.
    static RandomSource DefaultRandomSource();

    // `length` characters drawn independently and uniformly from the chosen sets, appended in this
    // order: a-z, A-Z, 0-9 and the 27 symbols !'^#+$%&/{([)]=}*?\-_.:,;~" . Throws
    // base::ArgumentException for a negative length or when no set is chosen.
    static std::string RandomString(int length, bool lowerCase, bool upperCase, bool number, bool symbol);
    // As above, drawing from `random`.
    static std::string RandomString(int length, bool lowerCase, bool upperCase, bool number, bool symbol,
                                    const RandomSource& random);

    // Whether `tavrinId` is a public player id: nine digits without a leading zero.
    static bool IsValidTavrinId(long long tavrinId);
    // Points as a whole number grouped by the interface language ("1,234,567"; Turkish "1.234.567").
    static std::string FormatPoint(long long value);
    // Gold as a whole number grouped by the interface language ("1,234,567"; Turkish "1.234.567").
    static std::string FormatGold(long long value);

    // The number rules of the interface language (the localizer's current language).
    static const base::NumberCulture& DisplayCulture();
    // base::Format for a text the player reads: numbers by the interface language.
    template <class... A>
    static std::string FormatDisplay(std::string_view format, const A&... args) {
        return base::Format(DisplayCulture(), format, args...);
    }
};
