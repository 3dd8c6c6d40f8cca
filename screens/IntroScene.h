#pragma once
// The splash: shown while the scenes load. On a first start it holds the terms-and-privacy panel
// until the player accepts; later starts move on after loading plus a tap or at most 3 seconds.

#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "frame/TavrinScene.h"

class IntroScene : public TavrinSplashScene {
public:
    // How long the splash waits for a tap once loading is done.
    static constexpr double TapWaitSeconds = 3.0;

    // The terms-and-privacy panel; bound from the asset.
    engine::DisplayObject* PopupTermsPrivacy = nullptr;
    // Labels localised by the scene; bound from the asset when present.
    engine::Text* TermsMessageText = nullptr;
    engine::Text* AcceptText = nullptr;
    engine::Text* PrivacyText = nullptr;
    engine::Text* TermsText = nullptr;
    engine::Text* TapText = nullptr;
    engine::Text* TaglineText = nullptr;

    // Ends after a tap or 3 s, then once the terms panel is closed.
    base::Task<> LoadingComplete() override;

    // A tap anywhere: the splash may go.
    void OnScreenClick();
    // Accepts the terms: hides the panel and remembers the acceptance.
    void OnAcceptClick();
    // Opens the privacy policy in the browser.
    void OnPrivacyClicked();
    // Opens the terms of service in the browser.
    void OnTermsClicked();

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Shows the terms panel until they are accepted; replaces every other start step.
    void Start() override;
    // Puts the texts in the current language.
    void OnLocalize() override { PutTexts(); }

private:
    void PutTexts();
    void OpenPage(const std::string& address);

    bool _clicked = false;
};
