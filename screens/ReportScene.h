#pragma once
// The report after every game: won or lost and why it ended, the board's words (the caught ones
// marked), a match's score, a level reached, the gold earned, and the way on — the next game of the
// same style, the same match again, or the menu — with an interstitial advertisement first when
// advertisements are on and it is time for one. Its buttons stay locked for its first second.

#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "game/GameEnums.h"
#include "screens/LettrixFrameScene.h"

class ReportScene : public LettrixFrameScene {
public:
    // How long the buttons stay locked after the scene starts.
    static constexpr double ButtonLockSeconds = 1.0;

    // The result picture, the next button's label, the gold line, the menu button's label, the title.
    engine::Image* MainImage = nullptr;
    engine::Text* NextText = nullptr;
    engine::Text* StatsText = nullptr;
    engine::Text* MenuText = nullptr;
    engine::Text* ResultText = nullptr;
    // Why the game ended, the match's score, the level reached, the word list's title and the words.
    engine::Text* ReasonText = nullptr;
    engine::Text* ScoreText = nullptr;
    engine::Text* LevelText = nullptr;
    engine::Text* WordsTitleText = nullptr;
    engine::Text* WordsText = nullptr;

    // The report's line for `reason`; `rivalName` names the rival where the line needs it.
    static std::string ReasonLine(GameEndReason reason, const std::string& rivalName);
    // The word list as rich text: the first `found` of `words` marked as caught, the rest dimmed.
    static std::string WordList(const std::vector<std::string>& words, int found);
    // The board's words from the "Words" argument, which lists them separated by commas.
    static std::vector<std::string> SplitWords(const std::string& list);

    // The next button of a won solo game: the next game of the same style.
    void OnNextClicked();
    // The next button of a lost game or a match: the same game again (a user match challenges the same rival).
    void OnAgainClicked();
    // The menu button: back to the main menu on the next frame.
    void OnMenuClicked();
    // Asks only for the menu on the next frame.
    void OnUserClosedClickFromMenuButton() { _menuClicked = true; }
    // Asks only for the next game on the next frame.
    void OnUserClosedClickFromNextButton() { _nextClicked = true; }

    // The button holding NextText, or null.
    engine::Button* NextButton() const;
    // The button holding MenuText, or null.
    engine::Button* MenuButton() const;

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Binds the next button to the way on that the result calls for.
    void OnStart() override;
    // Writes the title, the button labels and the gold line.
    void OnLocalize() override;
    // The advertisement, the result's sound, the button lock, then the per-frame step.
    base::Task<> OnStartAsync() override;

private:
    bool IsWon() const;
    bool IsMatch() const;
    // The argument `name` as T, or `fallback` when absent or of another type.
    template <class T>
    T ArgumentOr(const char* name, T fallback) const;
    void SetButtonsInteractable(bool interactable);
    // Acts on the clicked flags; runs once a frame from the end of the start on.
    base::Task<> Step();

    bool _nextClicked = false;
    bool _menuClicked = false;
};
