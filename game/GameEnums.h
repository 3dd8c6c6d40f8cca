#pragma once
// The enumerations nearly every part of the game passes around.

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "base/EnumNames.h"

// Who the player plays against.
enum class GameRival : std::int32_t { Solo = 0, WordBot = 1, Friends = 2, Anyone = 3 };
// The solo styles in rising difficulty, and matches.
enum class GameStyle : std::int32_t { Practice = 0, Casual = 1, Paced = 2, Veteran = 3, Pro = 4, Match = 5 };
// Volume steps of the two sound options.
enum class SoundLevel : std::int32_t { Off = 0, Low = 1, Medium = 2, High = 3 };
// Why a game ended, as its report tells the player.
enum class GameEndReason : std::int32_t {
    AllWordsFound = 0,    // the player caught every word
    TimeUp = 1,           // the clock ran out
    OutOfTries = 2,       // the player used every try
    RivalWon = 3,         // the rival caught every word first
    RivalOutOfTries = 4,  // the rival used every try
    Quit = 5,             // the player (or the application) abandoned the game
    RivalQuit = 6,        // the rival abandoned the match
};

template <>
struct base::EnumNames<GameRival> {
    static constexpr std::string_view TypeName = "Lettrix.GameRival";
    static constexpr std::array<std::pair<GameRival, std::string_view>, 4> Members{{
        {GameRival::Solo, "Solo"}, {GameRival::WordBot, "WordBot"},
        {GameRival::Friends, "Friends"}, {GameRival::Anyone, "Anyone"}}};
};

template <>
struct base::EnumNames<GameStyle> {
    static constexpr std::string_view TypeName = "Lettrix.GameStyle";
    static constexpr std::array<std::pair<GameStyle, std::string_view>, 6> Members{{
        {GameStyle::Practice, "Practice"}, {GameStyle::Casual, "Casual"}, {GameStyle::Paced, "Paced"},
        {GameStyle::Veteran, "Veteran"}, {GameStyle::Pro, "Pro"}, {GameStyle::Match, "Match"}}};
};

template <>
struct base::EnumNames<SoundLevel> {
    static constexpr std::string_view TypeName = "Lettrix.SoundLevel";
    static constexpr std::array<std::pair<SoundLevel, std::string_view>, 4> Members{{
        {SoundLevel::Off, "Off"}, {SoundLevel::Low, "Low"},
        {SoundLevel::Medium, "Medium"}, {SoundLevel::High, "High"}}};
};

template <>
struct base::EnumNames<GameEndReason> {
    static constexpr std::string_view TypeName = "Lettrix.GameEndReason";
    static constexpr std::array<std::pair<GameEndReason, std::string_view>, 7> Members{{
        {GameEndReason::AllWordsFound, "AllWordsFound"}, {GameEndReason::TimeUp, "TimeUp"},
        {GameEndReason::OutOfTries, "OutOfTries"}, {GameEndReason::RivalWon, "RivalWon"},
        {GameEndReason::RivalOutOfTries, "RivalOutOfTries"}, {GameEndReason::Quit, "Quit"},
        {GameEndReason::RivalQuit, "RivalQuit"}}};
};
