#pragma once
// The game's service facade over the server client. Only the two settings updates that applying
// the options needs exist so far; they gain their local-profile behaviour with the profile work.

#include <string>

#include "base/Task.h"
#include "net/TavrinService.h"

// Game operations for the screens.
class LettrixService : public TavrinService {
public:
    explicit LettrixService(TavrinApplication& application) : TavrinService(application) {}

    // Records the push token the server should use for this device.
    virtual base::Task<> UpdateDeviceToken(std::string token);
    // Records the language the server should use for this player.
    virtual base::Task<> UpdateLanguage(std::string language);
};
