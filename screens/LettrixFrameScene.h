#pragma once
// The game's frame scenes: typed access to the game's application and service.

#include "frame/TavrinScene.h"
#include "screens/LettrixApplication.h"

class LettrixFrameScene : public TavrinFrameScene {
public:
    // The application as the game's.
    LettrixApplication& Application() const { return static_cast<LettrixApplication&>(TavrinScene::Application()); }
    // The game's service facade.
    LettrixService& Service() const { return Application().Service(); }
    // Whether the no-network indicator may show over this scene.
    virtual bool ShowNoNetworkIndicator() const { return true; }

protected:
    LettrixFrameScene() = default;
    LettrixFrameScene(const LettrixFrameScene&) = default;
};
