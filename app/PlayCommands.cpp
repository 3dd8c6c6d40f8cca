#include "app/PlayCommands.h"

#include <fmt/format.h>

#include "frame/TavrinSceneManager.h"
#include "screens/PlayScene.h"

void PlayCommands::WaitForInput(double seconds) {
    TavrinSceneManager* manager = _manager();
    for (int frame = 0; frame < static_cast<int>(seconds * 60) && manager && !manager->IsInputEnabled(); ++frame)
        _driver.Frames(1);
}

std::optional<std::string> PlayCommands::Tap(bool catchWord) {
    WaitForInput(5);
    PlayScene* scene = PlayScene::ActiveSceneInstance();
    if (!scene || !scene->CurrentGame()) return "no game is running";
    const std::optional<int> plate = catchWord ? scene->CatchPlate() : scene->MissPlate();
    if (!plate) return catchWord ? "the catch word has no plate left to tap" : "every live plate carries the catch word";
    scene->BringToFront(*plate);
    _driver.Frames(1);
    const glm::vec2 position = scene->PlateScreenPosition(*plate);
    const std::optional<int> under = scene->PlateAt(position);
    if (under != plate)
        return fmt::format("plate {} is at ({:.0f}, {:.0f}) but a tap there hits {}", *plate, position.x, position.y,
                           under ? std::to_string(*under) : std::string("no plate"));
    _driver.TapAt(position);
    WaitForInput(5);
    return std::nullopt;
}

std::optional<std::string> PlayCommands::Run(const std::string& verb, const std::vector<std::string>&) {
    if (verb == "solve") return Tap(true);
    if (verb == "miss") return Tap(false);
    if (verb == "solve-all" || verb == "miss-all") {
        for (int pick = 0; pick < 500; ++pick) {
            PlayScene* scene = PlayScene::ActiveSceneInstance();
            if (!scene || !scene->CurrentGame() || scene->CurrentGame()->IsGameOver) return std::nullopt;
            if (auto failure = Tap(verb == "solve-all")) return failure;
        }
        return "the game did not end after 500 picks";
    }
    return "unknown play command '" + verb + "'";
}
