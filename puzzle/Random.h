#pragma once
// The board's pseudo-random generator: PCG32 (XSH-RR output, 64-bit state).
// Every draw is computed here with integer arithmetic, so a seed gives the same board on every
// compiler and platform; nothing from <random> takes part.

#include <cstdint>

class Random {
public:
    // The stream used when none is given; any odd increment would do, this one is PCG's demo stream.
    static constexpr std::uint64_t DefaultStream = 54;

    // A generator seeded like the reference pcg32_srandom_r(seed, stream); a negative int seed counts modulo 2^64.
    explicit Random(std::uint64_t seed = 0, std::uint64_t stream = DefaultStream);

    // The next raw 32-bit output.
    std::uint32_t NextUInt32();
    // A uniform integer in [minInclusive, maxExclusive) by Lemire's method; minInclusive when max <= min.
    int Next(int minInclusive, int maxExclusive);
    // A uniform double in [0, 1) with 53 random bits, made from two raw outputs (the first is the high half).
    double NextDouble();

    // Whether both generators will produce the same sequence from now on.
    bool operator==(const Random&) const = default;

private:
    static constexpr std::uint64_t Multiplier = 6364136223846793005ULL;

    std::uint64_t _state = 0;
    std::uint64_t _increment = 1;
};

// The draws are defined here so that board generation, which makes thousands of them, inlines them.
inline std::uint32_t Random::NextUInt32() {
    const std::uint64_t old = _state;
    _state = old * Multiplier + _increment;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

inline int Random::Next(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The range always fits 32 bits: at most 2^32 - 1 for [INT_MIN, INT_MAX).
    const auto range = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    std::uint64_t product = static_cast<std::uint64_t>(NextUInt32()) * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
        // Reject the few low products that would make some results more likely than others.
        const std::uint32_t threshold = (0U - range) % range;
        while (low < threshold) {
            product = static_cast<std::uint64_t>(NextUInt32()) * range;
            low = static_cast<std::uint32_t>(product);
        }
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(product >> 32));
}

inline double Random::NextDouble() {
    const std::uint64_t high = NextUInt32();
    const std::uint64_t low = NextUInt32();
    return static_cast<double>(((high << 32) | low) >> 11) * 0x1.0p-53;
}
