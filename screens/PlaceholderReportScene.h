#pragma once
// Stands in for the report screen until it exists: says whether the game was won, what it earned,
// and leads back to the menu.

#include "engine/Image.h"
#include "engine/SceneRegistry.h"
#include "engine/Text.h"
#include "screens/LettrixFrameScene.h"

class PlaceholderReportScene : public LettrixFrameScene {
public:
    engine::Text* TitleText = nullptr;
    engine::Text* StatsText = nullptr;
    engine::Image* Picture = nullptr;
    engine::Text* MenuText = nullptr;

    // Back to the menu, forgetting the game.
    void OnMenuClick();
    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnLocalize() override;
};
