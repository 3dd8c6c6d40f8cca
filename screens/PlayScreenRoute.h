#pragma once
// The way from the menus into the play screen. A play screen kept in memory with its game is shown
// again only for a game of the same style and rival; any other kept game is ended (its screen
// destroyed, the game's and the screen's tasks with it) and a new game starts.

#include "base/Task.h"
#include "game/GameEnums.h"

class TavrinSceneManager;
class PlayScene;

// Static helpers; no instances.
class PlayScreenRoute {
public:
    PlayScreenRoute() = delete;

    // Shows the play screen for a game of `style` against `rival`; `history` remembers the screen shown now.
    static base::Task<> Go(TavrinSceneManager& manager, GameStyle style, GameRival rival, bool history);
    // Whether the kept play screen `scene` is shown again for a game of `style` against `rival`:
    // its game is still under way and is of that style and rival.
    static bool Resumes(const PlayScene& scene, GameStyle style, GameRival rival);
};
