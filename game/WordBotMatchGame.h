#pragma once
// A timed match against the word bot, a rival simulated on the device: it tries a word every few
// seconds and misses now and then.

#include <functional>
#include <string>

#include "game/SoloGames.h"

// A match against the word bot on a clock of MatchDuration seconds.
class WordBotMatchGame : public TimedGame {
public:
    // Answers a uniform random real in [0, 1], both ends included.
    using RandomValueSource = std::function<float()>;

    // A word-bot match on `screen` and `services`; style Match, rival WordBot.
    WordBotMatchGame(GameScreen& screen, GameServices& services);

    // Shortest pause before a bot try, seconds.
    float WordBotMinimumSecondsPerWord = 0.0f;
    // Longest pause before a bot try, seconds.
    float WordBotMaximumSecondsPerWord = 0.0f;
    // Chance that a bot try misses.
    float WordBotMissRate = 0.0f;
    // Seconds until the bot's next try.
    float TimeToNextCatch = 0.0f;
    // Words caught by the bot.
    int WordBotWordCatches = 0;
    // Tries used by the bot.
    int WordBotTryCount = 0;
    // The general random source the bot draws from; never the board's seeded generator,
    // so the bot's play does not depend on the board.
    RandomValueSource GeneralRandom;

    // A process-wide source seeded once from the operating system's entropy.
    static RandomValueSource DefaultGeneralRandom();

    // Always false: the bot is a rival.
    bool IsSinglePlayer() const override { return false; }
    // Word count, hide rate and the bot's parameters from the constants.
    void InitGameParameters() override;
    // The match clock, tries from the placed words, the first bot pause; disables the menu button.
    void InitGame() override;
    // The bot's step (while the game is not over), then the clock and the base step.
    void Update() override;
    // Quit, clock below zero, or either side has caught every word or used every try.
    bool CheckGameOver() const override;
    // Who finished the board or ran out of tries, the quit, or the clock.
    GameEndReason EndReason() const override;
    // The bot's catches.
    int RivalWordCatches() const override { return WordBotWordCatches; }
    // "WordBot", localised.
    std::string RivalName() const override { return Localize("WordBot"); }
    // Whether the player won the match; never when no word was placed.
    bool PuzzleSucceeded() const override;
    // Records the won match against the bot with the service.
    base::Task<> IncreasePlayerLevel() override;
    // Does nothing: a lost match changes nothing.
    base::Task<> DecreasePlayerLevel() override;
    // Both sides' names and counters, the catch word and the clock.
    void UpdateTexts() override;

    // A pause drawn uniformly between the bot's shortest and longest pause, both included.
    float NextPause();

private:
    // Runs the bot's pause down by `seconds` and lets it try when the pause is over.
    void StepWordBot(float seconds);
};
