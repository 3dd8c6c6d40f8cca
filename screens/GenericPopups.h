#pragma once
// The small popups many screens open: information, a yes/no question and a match invitation.
// Each slides its "Popup" panel in from above; a tap outside the panel answers 0. Texts that come
// as arguments are localised by the caller.

#include <string>

#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "frame/TavrinSceneArguments.h"
#include "screens/LettrixPopupScene.h"

// The arguments of "YesNoPopupScene" asking `message` under `title` (both localised by the caller),
// answered by the localised "Yes" and "No".
TavrinSceneArguments YesNoQuestion(std::string title, std::string message);

// Shared by the generic popups: the slide-in and the tap outside.
class SlidingPopupScene : public LettrixPopupScene {
public:
    // Seconds the panel takes to slide in.
    static constexpr double SlideSeconds = 0.5;

    // A tap outside the panel: answers 0.
    void OnOutsideClick() { Close(0); }

protected:
    // Slides the child "Popup" down to the top of the safe area.
    void OnStart() override;
};

// Shows `Message` with an OK button; answers 0.
class InfoPopupScene : public SlidingPopupScene {
public:
    engine::Text* TitleText = nullptr;
    engine::Text* MessageText = nullptr;
    engine::Text* OkText = nullptr;

    // The OK button: answers 0.
    void OnOkClick() { Close(0); }
    // The back key: as OK.
    void OnBackClick() override { OnOkClick(); }
    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnLocalize() override;
};

// Asks `Message` under `Title` with the buttons `YesText` (answers 1) and `NoText` (answers 0).
class YesNoPopupScene : public SlidingPopupScene {
public:
    engine::Text* TitleText = nullptr;
    engine::Text* MessageText = nullptr;
    engine::Text* YesText = nullptr;
    engine::Text* NoText = nullptr;

    // The yes button: answers 1.
    void OnYesClick() { Close(1); }
    // The no button: answers 0.
    void OnNoClick() { Close(0); }
    // The back key: as no.
    void OnBackClick() override { OnNoClick(); }
    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnLocalize() override;
};

// Tells that `DisplayName` invites the player to a match; accept answers 1, decline 0.
class InvitePopupScene : public SlidingPopupScene {
public:
    engine::Text* TitleText = nullptr;
    engine::Text* MessageText = nullptr;
    engine::Text* AcceptText = nullptr;
    engine::Text* DeclineText = nullptr;

    // The accept button: answers 1.
    void OnAcceptClick() { Close(1); }
    // The decline button: answers 0.
    void OnDeclineClick() { Close(0); }
    // The back key: as decline.
    void OnBackClick() override { OnDeclineClick(); }
    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnLocalize() override;
};
