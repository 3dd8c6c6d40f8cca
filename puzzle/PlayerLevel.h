#pragma once
// A player's level in one style, read as word-count, hide and speed steps.

#include <cstdint>

#include "puzzle/PuzzleConsts.h"

// One level: a mixed-radix number of speed steps (6), hide steps (11) and word-count steps.
class PlayerLevel {
public:
    static constexpr std::int32_t MinimumLevel = 0;
    static constexpr std::int32_t MaximumLevel = PuzzleConsts::HideLevels *
                                                 (PuzzleConsts::MaximumWordCountTarget - PuzzleConsts::MinimumWordCountTarget + 1) *
                                                 PuzzleConsts::SpeedLevels;

    // A level holding `value`; throws base::ArgumentException outside [MinimumLevel, MaximumLevel].
    explicit PlayerLevel(std::int32_t value);

    // The level number.
    std::int32_t Value() const { return _value; }
    // Word-count target of solo games at this level.
    int WordCount() const { return PuzzleConsts::MinimumWordCountTarget + _value / (PuzzleConsts::HideLevels * PuzzleConsts::SpeedLevels); }
    // Hide step, 0..10: each step hides fewer filler plates.
    int HideLevel() const { return (_value % (PuzzleConsts::HideLevels * PuzzleConsts::SpeedLevels)) / PuzzleConsts::SpeedLevels; }
    // Speed step, 0..5: each step takes time from timed styles.
    int SpeedLevel() const { return _value % PuzzleConsts::SpeedLevels; }
    // Climbs one step, stopping at MaximumLevel; answers whether the level changed.
    bool Increase();
    // Drops one speed step but never below the current block of six; answers whether it changed.
    bool Decrease();

private:
    std::int32_t _value;
};
