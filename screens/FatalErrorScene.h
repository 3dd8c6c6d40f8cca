#pragma once
// The game's fatal-error scene: a short title, the game file that cannot be read (when that is the
// failure) and why, and a quit button. Its layout is built in code from plain colours and the
// system font, so it shows even when the broken file is a scene asset, a picture or the texts;
// without a translation its texts are the English ones.

#include <exception>
#include <string>
#include <string_view>

#include "engine/Button.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "frame/TavrinScene.h"

class FatalErrorScene : public TavrinFatalErrorScene {
public:
    // The labels and the button, built on the scene's first awakening.
    engine::Text* TitleText = nullptr;
    engine::Text* HintText = nullptr;
    engine::Text* AssetText = nullptr;
    engine::Text* ReasonText = nullptr;
    engine::Button* QuitButton = nullptr;
    engine::Text* QuitText = nullptr;

    // The text in the current language, or `text` itself when there is no translation.
    static std::string LocalizeOrEnglish(std::string_view text);

    // Registers the class (its handlers OnQuitClick and OnBackClick end the program).
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnAwake() override { BuildLayout(); }
    void OnStart() override;
    void OnLocalize() override { PutTexts(); }
    // A later failure replacing the shown one (after a reset) is shown too.
    void OnUpdate() override;

private:
    void BuildLayout();
    void PutTexts();

    std::exception_ptr _shown;
};
