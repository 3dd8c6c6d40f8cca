#include "game/LettrixService.h"

#include <optional>
#include <utility>

LettrixService::LettrixService(TavrinApplication& application)
    : TavrinService(application), ProfileService(std::nullopt) {}

LettrixService::LettrixService(TavrinApplication& application, std::filesystem::path dataFolder)
    : TavrinService(application), ProfileService(std::move(dataFolder)) {}
