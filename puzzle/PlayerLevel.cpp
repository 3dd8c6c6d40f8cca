/*
 * Keeps a level inside its range: construction throws on outside values, while the steps clamp and
 * report whether anything changed.
 */
#include "puzzle/PlayerLevel.h"

#include <algorithm>
#include <string>

#include "base/Exceptions.h"

PlayerLevel::PlayerLevel(std::int32_t value) : _value(value) {
    if (value < MinimumLevel || value > MaximumLevel)
        throw base::ArgumentException("Level " + std::to_string(value) + " is outside " +
                                      std::to_string(MinimumLevel) + ".." + std::to_string(MaximumLevel));
}

bool PlayerLevel::Increase() {
    const auto previous = _value;
    _value = std::min(_value + 1, MaximumLevel);
    return _value != previous;
}

bool PlayerLevel::Decrease() {
    const auto previous = _value;
    // Integer division gives the block's floor: 14 drops to 13, but 12 stays, since 12 / 6 * 6 is
    // 12.
    _value = std::max(_value - 1, (_value / PuzzleConsts::SpeedLevels) * PuzzleConsts::SpeedLevels);
    return _value != previous;
}
