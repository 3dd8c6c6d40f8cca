#pragma once
// The interstitial advertisement's spacing: at most one interstitial every five minutes, counted
// from the start of the last one (shown or not) and, in a fresh process, from the first use of
// this class. The spacing lives in memory only, so every process starts it again.

#include <chrono>
#include <functional>
#include <optional>

class InterstitialAdPopupScene {
public:
    // The clock the spacing is measured on.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // Least time between two interstitials.
    static constexpr std::chrono::minutes AdSpacing{5};

    // Whether more than AdSpacing has passed since the last interstitial started (or since first use).
    static bool IsAdTime();
    // Records that an interstitial starts now, whichever way it goes.
    static void MarkShown();
    // Measures on `clock` from now on (none: the device's steady clock) and forgets the last start,
    // as a new process would.
    static void SetClock(Clock clock);

private:
    static std::chrono::steady_clock::time_point Now();
    // Sets the last start to now on the first use of the class.
    static std::chrono::steady_clock::time_point& LastShowTime();

    static Clock _clock;
    static std::optional<std::chrono::steady_clock::time_point> _lastShowTime;
};
