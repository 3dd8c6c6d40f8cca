#pragma once
// The report after every game: won or lost, the gold earned, and the way on — the next game of the
// same style, the same match again, or the menu — with an interstitial advertisement first when
// advertisements are on and it is time for one. Its buttons stay locked for its first second.

#include <string>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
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
    void SetButtonsInteractable(bool interactable);
    // Acts on the clicked flags; runs once a frame from the end of the start on.
    base::Task<> Step();

    bool _nextClicked = false;
    bool _menuClicked = false;
};
