#pragma once
// Login and account linking. The providers and the login procedure arrive with the network layer;
// for now the application can create and own it.

#include "frame/TavrinManager.h"

// Logs the player in and links accounts.
class TavrinLoginManager : public TavrinManager {
public:
    explicit TavrinLoginManager(TavrinApplication& application) : TavrinManager(application) {}
};
