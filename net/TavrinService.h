#pragma once
// The game server client. Calls, replies and the event channel arrive with the network layer;
// for now the application can create and own it.

#include "frame/TavrinManager.h"

// Client of the game server.
class TavrinService : public TavrinManager {
public:
    explicit TavrinService(TavrinApplication& application) : TavrinManager(application) {}
};
