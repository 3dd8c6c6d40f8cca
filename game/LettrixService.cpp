#include "game/LettrixService.h"

base::Task<> LettrixService::UpdateDeviceToken(std::string) { co_return; }

base::Task<> LettrixService::UpdateLanguage(std::string) { co_return; }
