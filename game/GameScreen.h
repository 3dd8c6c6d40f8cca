#pragma once
// The narrow view of the play screen that the game object writes to and asks for input state.

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/GameEnums.h"

// Every text the game shows on the play screen, written once per frame.
struct GameTexts {
    std::string LeftPlayerName;   // name above the player's counters
    std::string LeftUpperText;    // catches so far
    std::string LeftLowerText;    // words left
    std::string RightPlayerName;  // name above the right-hand counters
    std::string RightUpperText;   // tries used
    std::string RightLowerText;   // label of the menu button in solo styles
    std::string CatchWord;        // the word to find; empty when none is left
    std::string TimeText;         // the clock; empty in untimed styles
    bool TimeUrgent = false;      // the clock is in its last seconds
};

// Which of the screen's pictures the report shows.
enum class ReportPicture { WellDone, Failure };

// The named arguments the report screen is opened with.
struct ReportArguments {
    ReportPicture Sprite = ReportPicture::Failure;  // well-done picture when won, else failure
    bool IsWon = false;                             // whether the game was won
    std::optional<std::string> Stats;               // "+gold" when won, none otherwise
    GameStyle Style = GameStyle::Practice;          // style of the game played
    GameRival Rival = GameRival::Solo;              // rival of the game played
    std::int64_t RivalUserId = 0;                   // the rival's user id in a user match, else 0
    GameEndReason Reason = GameEndReason::Quit;     // why the game ended
    std::vector<std::string> Words;                 // the board's words in the order asked (UTF-8)
    int WordsFound = 0;                             // how many of Words, from the first, the player caught
    std::optional<int> PlayerScore;                 // words the player caught, in a match
    std::optional<int> RivalScore;                  // words the rival caught, in a match
    std::string RivalName;                          // the rival's shown name, in a match
    std::optional<int> LevelReached;                // the new level when the game raised it
};

// One input block, given back when the hold is destroyed; it may outlive the screen that gave it.
class InputHold {
public:
    InputHold() = default;
    explicit InputHold(std::function<void()> release) : _release(std::move(release)) {}
    InputHold(InputHold&& other) noexcept : _release(std::exchange(other._release, {})) {}
    InputHold& operator=(InputHold&& other) noexcept {
        if (this != &other) {
            Release();
            _release = std::exchange(other._release, {});
        }
        return *this;
    }
    ~InputHold() { Release(); }

    // Gives the block back now; later calls do nothing.
    void Release() {
        if (auto release = std::exchange(_release, {})) release();
    }

private:
    std::function<void()> _release;
};

// What the game needs from the play screen and its scene manager.
class GameScreen {
public:
    virtual ~GameScreen() = default;

    // Writes the texts of this frame to the screen elements.
    virtual void ShowTexts(const GameTexts& texts) = 0;
    // Shows or hides the time label.
    virtual void SetTimeLabelVisible(bool visible) = 0;
    // Makes the button carrying the right lower text open the menu.
    virtual void AttachMenuToRightLowerButton() = 0;
    // Plays the named sound effect.
    virtual void PlaySFX(std::string_view name) = 0;
    // Turns the plates container over `seconds` (exponential ease-out) to bring plate `plate` in front.
    virtual void TurnTowardPlate(int plate, double seconds) = 0;
    // Slides the old catch word out and the label back in (the label shows the new word on the next texts).
    virtual void SlideCatchWord() = 0;
    // Adds one input block (the blocker is counted).
    virtual void DisableInput() = 0;
    // Removes one input block.
    virtual void EnableInput() = 0;
    // Adds one input block that the hold gives back. The default goes through this screen, so a
    // screen that can go while the game still runs overrides it.
    virtual InputHold HoldInput() {
        DisableInput();
        return InputHold([this] { EnableInput(); });
    }
    // Whether no input block is in place.
    virtual bool IsInputEnabled() const = 0;
    // Whether the left Control key is held down (a pick is then free).
    virtual bool IsLeftControlHeld() const = 0;
    // Number of plate background pictures the screen has.
    virtual int BackgroundPictureCount() const = 0;
    // Sets whether the play screen is kept in memory after it is left.
    virtual void SetKeepInMemory(bool keep) = 0;
    // Clears the play screen's active instance.
    virtual void ClearActiveSceneInstance() = 0;
    // Opens "ReportScene" with `arguments`, replacing the play screen.
    virtual void GoToReport(const ReportArguments& arguments) = 0;
    // Makes the button carrying the right lower text unclickable; matches have no menu button.
    // The default does nothing, for screens that never host a match.
    virtual void DisableRightLowerButton() {}
    // The game's finish stopped on `failure` after undoing what it had changed (a ProfileSaveException):
    // the screen tells the player and leaves. The default does nothing.
    virtual void FinishRefused(std::exception_ptr /*failure*/) {}
};
