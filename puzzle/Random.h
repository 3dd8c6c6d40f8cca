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
    std::uint64_t _state = 0;
    std::uint64_t _increment = 1;
};
