#pragma once
// Stands in for the main menu until the menu screen exists: says so, and opens the generic popups
// so that they can be seen and tried.

#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class PlaceholderMainScene : public LettrixFrameScene {
public:
    engine::Text* MessageText = nullptr;
    engine::Text* AnswerText = nullptr;
    engine::Text* InfoText = nullptr;
    engine::Text* YesNoText = nullptr;
    engine::Text* InviteText = nullptr;

    // Opens the information popup.
    void OnInfoClick();
    // Opens the yes/no popup and shows the answer.
    void OnYesNoClick();
    // Opens the invitation popup and shows the answer.
    void OnInviteClick();
    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnLocalize() override;

private:
    void Ask(std::string scene, TavrinSceneArguments args);
};
