#pragma once
// One game from start to finish: set-up, the answer to each pick, the end check and the finish.
// The modes supply the abstract steps; the screen and the service are reached through narrow interfaces.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "puzzle/Board.h"
#include "game/GameEnums.h"
#include "game/GameScreen.h"
#include "game/GameServices.h"
#include "puzzle/PlayerLevel.h"

// The board of a game holds no word to find (the word list is empty, or none of its words fits):
// the game refuses to start, before anything is recorded.
class NoWordsPlacedException : public base::Exception {
public:
    using base::Exception::Exception;
};

// Abstract base of every game mode.
class Game : public Board {
public:
    // Milliseconds a whole word's reveal is spread over, and the pause after it.
    static constexpr int RevealMilliseconds = 500;
    // Seconds the column takes to turn toward the help plate.
    static constexpr double HelpTurnSeconds = 0.7;

    // A game of class `type` on `screen` and `services`, which must outlive it.
    Game(std::string type, GameScreen& screen, GameServices& services);
    // Cancels the game's pending waits.
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The game's identifier, sent to the service.
    std::string Id;
    // The play screen.
    GameScreen* Scene;
    // The game service.
    GameServices* Services;
    // Id of the dictionary in use.
    int DictionaryId = 0;
    // Tries allowed.
    int MaxTryCount = 0;
    // Tries used.
    int TryCount = 0;
    // The player's level in this style.
    ::PlayerLevel PlayerLevel{0};
    // The rival kind.
    GameRival Rival = GameRival::Solo;
    // The game style.
    GameStyle Style = GameStyle::Practice;
    // Seed of this game's board.
    std::int32_t RandomSeed = 0;
    // Whether the end of the game has been detected.
    bool IsGameOver = false;
    // Whether the player (or the application) abandoned the game.
    bool IsQuit = false;
    // The player's display name, read at start.
    std::string PlayerName;
    // -1 until a word is caught; 0 when the player caught the first word, 1 when the rival did.
    int FirstCatch = -1;
    // Translates a user-visible text; the English text is the key.
    std::function<std::string(std::string_view)> Localize;
    // The word-list text of a dictionary id.
    WordListSource ReadDictionaryText;
    // The board's words in the order they are asked, kept at start for the report.
    std::vector<std::u32string> BoardWords;
    // Whether this game raised the player's level.
    bool LevelRaised = false;

    // Mode-dependent reward factor.
    virtual float RewardRate() const = 0;
    // Whether the mode has no rival.
    virtual bool IsSinglePlayer() const = 0;
    // Whether the mode has a clock.
    virtual bool IsTimedGamed() const = 0;
    // Per-frame step: detects the end of the game, then writes the texts.
    virtual void Update();
    // Writes the screen texts.
    virtual void UpdateTexts() = 0;
    // Ends the game: rewards, level, service record, analytics and the report screen. The profile
    // changes are one batch: when their save fails none stays, and no report opens.
    virtual base::Task<> FinishGame();
    // Sets the word-count target, hide rate and mode fields before the board is built.
    virtual void InitGameParameters() = 0;
    // Sets tries, timers and buttons after the board is built.
    virtual void InitGame() = 0;
    // Whether the game is won.
    virtual bool PuzzleSucceeded() const = 0;
    // The reward on the level or win count after a win.
    virtual base::Task<> IncreasePlayerLevel() = 0;
    // The opposite of IncreasePlayerLevel; no step of the game calls it.
    virtual base::Task<> DecreasePlayerLevel() = 0;
    // Whether the game is over.
    virtual bool CheckGameOver() const = 0;
    // Why the game ended; meaningful once CheckGameOver holds.
    virtual GameEndReason EndReason() const = 0;
    // Words the rival caught; 0 without a rival.
    virtual int RivalWordCatches() const { return 0; }
    // The rival's shown name; empty without a rival.
    virtual std::string RivalName() const { return {}; }
    // What the report shows of this game: the result, the reason, the words, the scores, the level.
    ReportArguments Report(bool won, int gold) const;
    // Releases the game: cancels its pending waits.
    virtual void Dispose();

    // Sets the game up: parameters, generator, dictionary, board, then records the start. Throws
    // NoWordsPlacedException, recording nothing, when the board holds no word.
    base::Task<> Start();
    // Fills `WordPool` from the word list of `DictionaryId`.
    void LoadDictionary();
    // Answers a pick of plate `plate`: a catch, a miss with help, or nothing.
    base::Task<> RespondToPlatePicked(int plate);
    // Reveals `length` plates from `plate` in direction `direction`, one by one, then pauses.
    base::Task<> ExposeCatchWord(int plate, int direction, int length);
    // Waits `seconds`, then reveals `plate` as caught.
    base::Task<> RevealAfter(int plate, double seconds);
    // Slides the catch-word label and drops the caught word.
    void NextWord();
    // Whether the finish started by Update has ended.
    bool IsFinished() const { return _finished; }
    // Expires when the game is disposed or destroyed, or its screen has gone: the game's tasks end then.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }
    // The screen has gone: the game's tasks end as cancelled at their next resume.
    void EndTasks() { _life.End(); }

    // Gold a won game of (style, rival) earns; throws base::NotSupportedException for other pairs.
    static int GetGoldAmount(GameStyle style, GameRival rival);
    // `text` encoded as UTF-8.
    static std::string ToUtf8(const std::u32string& text);

protected:
    // Token cancelled when the game is disposed.
    base::CancellationToken Token() const { return _cancel.Token(); }

private:
    // Counts a try unless the pick is free.
    void UseTry();
    // Runs FinishGame with input blocked, then marks the finish.
    base::Task<> RunFinish();

    base::CancellationTokenSource _cancel;
    bool _finished = false;
    base::Lifetime _life;
};
