#pragma once
// The five solo styles: Practice and Casual untimed, Paced, Veteran and Pro on a whole-game clock.

#include <string>

#include "game/Game.h"

// Shared rules of the solo styles: parameters from the level, tries, end and win checks, texts.
class SoloGame : public Game {
public:
    // A solo game of class `type` and style `style`.
    SoloGame(std::string type, GameStyle style, int maximumLength, bool displayFirstLetter, float rewardRate,
             GameScreen& screen, GameServices& services);

    // This style's reward factor.
    float RewardRate() const override { return _rewardRate; }
    // Always true.
    bool IsSinglePlayer() const override { return true; }
    // Word count and hide rate from the level; rival Solo.
    void InitGameParameters() override;
    // Tries from the placed words; the menu button.
    void InitGame() override;
    // Whether every placed word was caught; never when no word was placed.
    bool PuzzleSucceeded() const override;
    // Raises the level and records it with the service when it changed.
    base::Task<> IncreasePlayerLevel() override;
    // Lowers the level and records it with the service when it changed (Practice keeps its level).
    base::Task<> DecreasePlayerLevel() override;
    // Quit, all words caught, or tries used up.
    bool CheckGameOver() const override;
    // All words found, else quit, else out of tries.
    GameEndReason EndReason() const override;
    // The counters, the menu label, the catch word and the clock.
    void UpdateTexts() override;

    // Spare tries beyond the placed words: at least MinimumHelp, else HelpRatio of the words.
    static int SpareTries(int wordCountActual);

protected:
    // The time label's text; empty in untimed styles.
    virtual std::string TimeText() const { return {}; }
    // Whether the time label shows itself urgent; never in untimed styles.
    virtual bool TimeUrgent() const { return false; }

private:
    float _rewardRate;
};

// Untimed, first letters marked, one colour fewer for plates that do not start the catch word.
class PracticeGame : public SoloGame {
public:
    // A practice game on `screen` and `services`.
    PracticeGame(GameScreen& screen, GameServices& services);
    // Never timed.
    bool IsTimedGamed() const override { return false; }
    // Also hides the time label.
    void InitGameParameters() override;
    // Practice never lowers its level.
    base::Task<> DecreasePlayerLevel() override;
};

// Untimed, first letters marked.
class CasualGame : public SoloGame {
public:
    // A casual game on `screen` and `services`.
    CasualGame(GameScreen& screen, GameServices& services);
    // Never timed.
    bool IsTimedGamed() const override { return false; }
    // Also hides the time label.
    void InitGameParameters() override;
};

// A solo style with a clock on the whole game.
class TimedGame : public SoloGame {
public:
    using SoloGame::SoloGame;

    // The game's total time, seconds.
    float TimeToFinish = 0.0f;
    // The time left, seconds; below zero the game is over.
    float TimeLeftToFinish = 0.0f;
    // From this many seconds left the clock shows itself urgent.
    static constexpr float UrgentSeconds = 10.0f;

    // Always timed.
    bool IsTimedGamed() const override { return true; }
    // Sets the clock, then the tries and menu button.
    void InitGame() override;
    // Runs the clock down by the frame's duration, then the base step.
    void Update() override;
    // The solo end rules, or the clock below zero.
    bool CheckGameOver() const override;
    // As the solo styles, with the clock's end before the tries.
    GameEndReason EndReason() const override;
    // Seconds per word from the placed words and the speed step, halves to even, at least TimeMin.
    int TimePerWord() const;
    // TimePerWord for `wordCountActual` words at speed step `speedLevel`.
    static int TimePerWord(int wordCountActual, int speedLevel);

protected:
    // The clock as "mm:ss", never below zero.
    std::string TimeText() const override;
    // Whether the clock is in its last UrgentSeconds.
    bool TimeUrgent() const override { return TimeLeftToFinish <= UrgentSeconds; }
};

// Timed, words up to 8 letters, first letters marked.
class PacedGame : public TimedGame {
public:
    // A paced game on `screen` and `services`.
    PacedGame(GameScreen& screen, GameServices& services);
};

// Timed, words up to 7 letters, no first-letter marks.
class VeteranGame : public TimedGame {
public:
    // A veteran game on `screen` and `services`.
    VeteranGame(GameScreen& screen, GameServices& services);
};

// Timed, words up to 6 letters, no first-letter marks, clock shown.
class ProGame : public TimedGame {
public:
    // A pro game on `screen` and `services`.
    ProGame(GameScreen& screen, GameServices& services);
    // Sets the clock and shows the time label.
    void InitGame() override;
};
