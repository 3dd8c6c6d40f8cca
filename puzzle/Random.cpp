/*
 * Mixes seed and stream into the generator's starting state.
 */
#include "puzzle/Random.h"

Random::Random(std::uint64_t seed, std::uint64_t stream) : _increment((stream << 1) | 1U) {
    // The state is zero here, so this step sets it to the increment.
    NextUInt32();
    _state += seed;
    NextUInt32();
}
