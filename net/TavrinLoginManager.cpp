#include "net/TavrinLoginManager.h"

#include <spdlog/spdlog.h>

namespace {
constexpr const char* NoServerClient = "The game server cannot be reached from this build";
}

bool TavrinLoginManager::HasProvider(const std::string& /*name*/) const { return false; }

base::Task<bool> TavrinLoginManager::Login(std::string providerName, bool /*createAccount*/, bool /*sceneSafe*/,
                                           base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    _errorMessage = NoServerClient;
    spdlog::info("login with {} refused: {}", providerName, _errorMessage);
    co_return false;
}

base::Task<bool> TavrinLoginManager::LinkAccount(std::string providerName, bool /*sceneSafe*/,
                                                 base::CancellationToken cancellationToken) {
    cancellationToken.ThrowIfCancellationRequested();
    _errorMessage = NoServerClient;
    spdlog::info("linking {} refused: {}", providerName, _errorMessage);
    co_return false;
}

void TavrinLoginManager::KeepLoggedIn(std::string /*providerName*/) { _keepingLoggedIn = true; }

void TavrinLoginManager::StoreAccessToken(const std::string& /*accessToken*/) {}
