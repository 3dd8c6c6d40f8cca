#pragma once
// The match kinds behind the main menu's match button: against the word bot, a friend or anyone,
// each with the points its win brings.

#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class StyleScene : public LettrixFrameScene {
public:
    // The three kinds' labels, each with its win points.
    engine::Text* BotGameText = nullptr;
    engine::Text* FriendlyGameText = nullptr;
    engine::Text* AnyoneGameText = nullptr;

    // A match against the word bot (a kept match against it comes back); the style screen is not remembered.
    void OnBotGameClick();
    // A private match with a friend.
    void OnFriendlyGameClick();
    // A match with anyone who is waiting.
    void OnAnyoneGameClick();

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    // Writes the three labels; they keep the language the screen opened in.
    void OnStart() override;
    // Writes the top bar's title.
    void OnLocalize() override;

private:
    void GoToMatch(TavrinSceneArguments arguments);
};
