#pragma once
// The game server client. Until the HTTP exchange exists, every call fails with
// TavrinServiceUnavailableException, which callers treat like an unreachable server; the
// listener set and event delivery are complete.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "frame/TavrinManager.h"
#include "net/TavrinEvent.h"

// A call could not reach the game server.
class TavrinServiceUnavailableException : public base::Exception {
public:
    explicit TavrinServiceUnavailableException(const std::string& method)
        : base::Exception("No connection to the game server for '" + method + "'") {}
};

// How one call is made.
struct TavrinCallOptions {
    bool SceneSafe = false;    // dropped by TavrinSceneIsChangedException when the scene changed
    bool Encrypt = false;      // the body is encrypted for the server
    bool KeepSession = true;   // the session cookie is sent
};

// Client of the game server.
class TavrinService : public TavrinManager {
public:
    explicit TavrinService(TavrinApplication& application) : TavrinManager(application) {}
    ~TavrinService() override;

    // Calls server method `method` with `arguments`; ends with the reply's payload.
    virtual base::Task<nlohmann::ordered_json> Call(std::string method, nlohmann::ordered_json arguments,
                                                    TavrinCallOptions options, base::CancellationToken cancellationToken);
    // Measures the difference between the server's clock and the device's.
    virtual base::Task<> SyncServerTime(base::CancellationToken cancellationToken);

    // Adds `listener` to the set (held once).
    void RegisterEventListener(TavrinEventListener& listener);
    // Removes `listener` from the set.
    void UnregisterEventListener(TavrinEventListener& listener);
    // Number of registered listeners.
    std::size_t EventListenerCount() const { return _listeners.size(); }
    // Hands `event` to every registered listener in turn; a listener removed meanwhile is skipped.
    base::Task<> DeliverEvent(TavrinEvent event);

private:
    std::vector<TavrinEventListener*> _listeners;
};
