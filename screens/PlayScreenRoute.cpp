/*
 * Takes a choice of style and rival to the play screen. Go first asks Resumes about the instance
 * the manager keeps, discards that instance when its game does not fit, and only then lets the
 * manager navigate.
 */
#include "screens/PlayScreenRoute.h"

#include <spdlog/spdlog.h>

#include "base/EnumNames.h"
#include "frame/TavrinSceneArguments.h"
#include "frame/TavrinSceneManager.h"
#include "screens/PlayScene.h"

namespace {

constexpr const char* PlaySceneName = "PlayScene";

}  // namespace

bool PlayScreenRoute::Resumes(const PlayScene& scene, GameStyle style, GameRival rival) {
    const Game* game = scene.CurrentGame();
    // A kept screen without a game does not count as resumable either, so Go discards it too.
    return game && !game->IsGameOver && !game->IsFinished() && !game->IsQuit && game->Style == style &&
           game->Rival == rival;
}

base::Task<> PlayScreenRoute::Go(TavrinSceneManager& manager, GameStyle style, GameRival rival, bool history) {
    // Decided before the manager looks for a kept instance, which it would show whatever it holds.
    if (auto* kept = dynamic_cast<PlayScene*>(manager.KeptScene(PlaySceneName)); kept && !Resumes(*kept, style, rival)) {
        // Logged before the discard, which destroys the game whose style and rival are read here.
        if (const Game* game = kept->CurrentGame())
            spdlog::info("play screen: the waiting {} game against {} ends for a {} game against {}",
                         base::EnumToString(game->Style), base::EnumToString(game->Rival), base::EnumToString(style),
                         base::EnumToString(rival));
        manager.DiscardKeptScene(PlaySceneName);
    }
    TavrinSceneArguments arguments{{"Style", style}, {"Rival", rival}};
    return manager.Go(PlaySceneName, std::move(arguments), history);
}
