#pragma once
// The game's service facade: the server client joined with the local profile and its operations.

#include <filesystem>

#include "base/Task.h"

#include "game/ProfileService.h"
#include "net/TavrinService.h"

// Game operations for the screens. The profile reads and local operations come from ProfileService;
// the server operations and the profile synchronisation build on TavrinService.
class LettrixService : public TavrinService, public ProfileService {
public:
    // A service whose profile lives in memory only: nothing is read from or written to disk.
    explicit LettrixService(TavrinApplication& application);
    // A service whose profile is "Profile.json" in `dataFolder`.
    LettrixService(TavrinApplication& application, std::filesystem::path dataFolder);

    // Tells the server the player declines the match in room `roomId`; failures are only logged.
    virtual base::Task<> DeclineMultiplayerGame(int roomId);
};
