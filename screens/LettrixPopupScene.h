#pragma once
// The game's popups: typed access to the game's application and service.

#include "frame/TavrinScene.h"
#include "screens/LettrixApplication.h"

class LettrixPopupScene : public TavrinPopupScene {
public:
    // The application as the game's.
    LettrixApplication& Application() const { return static_cast<LettrixApplication&>(TavrinScene::Application()); }
    // The game's service facade.
    LettrixService& Service() const { return Application().Service(); }

protected:
    LettrixPopupScene() = default;
    LettrixPopupScene(const LettrixPopupScene&) = default;
};
