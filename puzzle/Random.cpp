#include "puzzle/Random.h"

namespace {
constexpr std::uint64_t Multiplier = 6364136223846793005ULL;
}

Random::Random(std::uint64_t seed, std::uint64_t stream) : _increment((stream << 1) | 1U) {
    NextUInt32();
    _state += seed;
    NextUInt32();
}

std::uint32_t Random::NextUInt32() {
    const std::uint64_t old = _state;
    _state = old * Multiplier + _increment;
    const auto xorShifted = static_cast<std::uint32_t>(((old >> 18) ^ old) >> 27);
    const auto rotation = static_cast<std::uint32_t>(old >> 59);
    return (xorShifted >> rotation) | (xorShifted << ((32U - rotation) & 31U));
}

int Random::Next(int minInclusive, int maxExclusive) {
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

double Random::NextDouble() {
    const std::uint64_t high = NextUInt32();
    const std::uint64_t low = NextUInt32();
    return static_cast<double>(((high << 32) | low) >> 11) * 0x1.0p-53;
}
