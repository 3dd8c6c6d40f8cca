#pragma once
// A match against another player: both devices meet in a room on the game server, and the room's
// shared object carries each side's counters to the other. The match ends at the server's finish time.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "game/Game.h"
#include "net/TavrinRemoteObject.h"

// A user match that cannot begin: the room does not hold the two players, or its settings are unusable.
// The message is localised and meant for the player.
class MatchRefusedException : public base::Exception {
public:
    using base::Exception::Exception;
};

// A match against another user, kept in step through the room's shared object.
class UserMatchGame : public Game {
public:
    using Json = nlohmann::ordered_json;
    using TimePoint = std::chrono::system_clock::time_point;

    // From this many seconds left the clock shows itself urgent.
    static constexpr double UrgentSeconds = 10.0;

    // A user match on `screen` and `services` over the room's shared object `remote` (may be null: the
    // start then fails). Style Match; the rival kind is set by the play screen.
    UserMatchGame(GameScreen& screen, GameServices& services, std::shared_ptr<TavrinRemoteObject> remote = nullptr);

    // The player's own user id.
    std::int32_t UserId = 0;
    // The rival's user id.
    std::int32_t RivalUserId = 0;
    // The rival's tries, as last read.
    int RivalTryCount = 0;
    // Whether the rival has abandoned the match, as last read.
    bool RivalIsQuit = false;
    // End of the match.
    TimePoint FinishTime{};
    // The room's shared object.
    std::shared_ptr<TavrinRemoteObject> RemoteObject;

    float RewardRate() const override { return 1.5f; }
    bool IsSinglePlayer() const override { return false; }
    bool IsTimedGamed() const override { return true; }
    // Reads the players, the word count and the finish time from the shared object. Throws
    // MatchRefusedException "Rival user not found" unless the room holds exactly two players.
    void InitGameParameters() override;
    // Tries from the placed words; disables the menu button.
    void InitGame() override;
    // Writes the own counters, reads the rival's (kept when his entry is missing), then the base step.
    void Update() override;
    // Either side quit, the finish time passed, or either side caught every word or used every try.
    bool CheckGameOver() const override;
    // Who finished or ran out of tries, the clock's verdict, else whether the rival quit.
    bool PuzzleSucceeded() const override;
    // Why the match ended, agreeing with PuzzleSucceeded.
    GameEndReason EndReason() const override;
    // Gold (10 for a win over a rival who left early), the finish record and the report; the level
    // and the win count stay as they are.
    base::Task<> FinishGame() override;
    // Records a won match against this rival kind with the service.
    base::Task<> IncreasePlayerLevel() override;
    // Does nothing.
    base::Task<> DecreasePlayerLevel() override;
    // Both sides' names and counters, the catch word and the time to the finish.
    void UpdateTexts() override;
    // The rival's catches, as last read.
    int RivalWordCatches() const override { return _rivalWordCatches; }
    // The rival's name from his entry, cut to a name's length and free of markup.
    std::string RivalName() const override { return _rivalName; }
    // Sets the rival's catches (as a read from his entry would).
    void SetRivalWordCatches(int catches) { _rivalWordCatches = catches; }

    // The time left to the finish as "mm:ss", never negative.
    std::string TimeText() const;
    // Whether the finish time has come by the server's clock.
    bool IsTimeUp() const;
    // Gold a won match earns: the full amount when the rival caught more than four words or the
    // player caught every word, 10 when the rival left before the finish time, else the full amount.
    int WonGold() const;

    // A peer's display name as shown: markup characters and line breaks dropped, cut to a name's length.
    static std::string ShownName(const std::string& name);

private:
    // The room's object, or null when there is none (or it is no JSON object).
    Json* Room() const;
    // The entry of `userId` under "players", or null.
    Json* PlayerEntry(std::int32_t userId) const;
    void WriteOwnCounters();
    void ReadRivalCounters();

    int _rivalWordCatches = 0;
    std::string _rivalName;
};
