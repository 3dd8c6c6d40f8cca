#include "game/LettrixService.h"

#include <optional>
#include <utility>

#include <spdlog/spdlog.h>

#include "frame/TavrinApplication.h"

LettrixService::LettrixService(TavrinApplication& application)
    : TavrinService(application), ProfileService(std::nullopt) {}

LettrixService::LettrixService(TavrinApplication& application, std::filesystem::path dataFolder)
    : TavrinService(application), ProfileService(std::move(dataFolder)) {}

base::Task<> LettrixService::DeclineMultiplayerGame(int roomId) {
    // The rival learns of it from the room anyway, so a failed call is only logged.
    // Arguments are built first: g++ 12 miscompiles string literals inside this co_await.
    std::string method = "declineMultiplayerGame";
    nlohmann::ordered_json arguments = {{"roomId", roomId}};
    try {
        co_await Call(std::move(method), std::move(arguments), TavrinCallOptions{.SceneSafe = true},
                      Application().ExitToken());
    } catch (const std::exception& e) {
        spdlog::info("declining room {} not sent: {}", roomId, e.what());
    }
}
