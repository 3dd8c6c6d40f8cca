#pragma once
// The game server client: calls named server methods with a JSON argument object through a
// transport and answers the payload of the reply envelope; measures the server's clock; keeps the
// set of server-event listeners. Without a transport every call fails with
// TavrinServiceUnavailableException, which callers treat like an unreachable server.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "net/TavrinEvent.h"
#include "net/TavrinTransport.h"

// A call could not reach the game server.
class TavrinServiceUnavailableException : public base::Exception {
public:
    explicit TavrinServiceUnavailableException(const std::string& method)
        : base::Exception("No connection to the game server for '" + method + "'") {}
};

// The server answered with an HTTP status other than 2xx.
class TavrinHttpException : public base::Exception {
public:
    TavrinHttpException(const std::string& method, int status)
        : base::Exception("The game server answered '" + method + "' with HTTP status " + std::to_string(status)),
          _status(status) {}
    // The HTTP status code.
    int Status() const { return _status; }

private:
    int _status;
};

// How one call is made.
struct TavrinCallOptions {
    bool SceneSafe = false;    // dropped by TavrinSceneIsChangedException when the scene changed
    bool Encrypt = false;      // the body is encrypted for the server
    bool KeepSession = true;   // the session cookie is sent
};

// What the client asks of the program around it; any of them may be left empty.
struct TavrinServiceHooks {
    // Whether the network may be reachable; false fails a call with "No connection" before sending.
    std::function<bool()> IsNetworkReachable;
    // Read before and after a scene-safe call; when it changed, the call fails with
    // TavrinSceneIsChangedException. Empty: scene-safe calls are not checked.
    std::function<int()> ActiveSceneCookie;
    // Runs on a 401 reply, before the call fails (the login manager forgets the login).
    std::function<void()> Unauthorized;
    // The current UTC time; empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> Clock;
};

// Client of the game server. Everything runs on the main thread.
class TavrinService {
public:
    // A client posting through `transport`; none makes every call fail as unavailable.
    explicit TavrinService(std::unique_ptr<TavrinTransport> transport = nullptr, TavrinServiceHooks hooks = {});
    ~TavrinService();
    TavrinService(const TavrinService&) = delete;
    TavrinService& operator=(const TavrinService&) = delete;

    // Replaces the hooks.
    void SetHooks(TavrinServiceHooks hooks);
    // Replaces the reachability hook only (the platform's answer, known after the client is made).
    void SetNetworkReachability(std::function<bool()> isReachable) { _hooks.IsNetworkReachable = std::move(isReachable); }
    // The transport calls go through; null when there is none.
    TavrinTransport* Transport() const { return _transport.get(); }

    // Calls server method `method` with `arguments` (null counts as {}); ends with the reply's
    // payload. Fails with TavrinServiceUnavailableException without a transport; base::Exception
    // "No connection" when the network is unreachable; TavrinHttpException for a non-2xx status;
    // protocol::ServerErrorException for an "error" envelope; base::Exception for a reply of
    // another content type and base::FormatException for a malformed one; TavrinSceneIsChangedException when a scene-safe call outlived its scene;
    // base::TaskCanceledException once `cancellationToken` is cancelled.
    base::Task<nlohmann::ordered_json> Call(std::string method, nlohmann::ordered_json arguments,
                                            TavrinCallOptions options, base::CancellationToken cancellationToken);
    // Measures the difference between the server's clock and the device's over three "syncTime"
    // round trips, keeping the shortest.
    base::Task<> SyncServerTime(base::CancellationToken cancellationToken);
    // Server clock minus device clock; zero until SyncServerTime has run.
    std::chrono::milliseconds ServerTimeDelta() const { return _serverTimeDelta; }
    // The device's current time plus the measured difference.
    std::chrono::system_clock::time_point ServerTime() const;

    // The payload of a reply as the server sent it, or the failure its envelope describes: the
    // content type must be exactly "application/json".
    static nlohmann::ordered_json ExtractPayload(const TavrinReply& reply);

    // Adds `listener` to the set (held once).
    void RegisterEventListener(TavrinEventListener& listener);
    // Removes `listener` from the set.
    void UnregisterEventListener(TavrinEventListener& listener);
    // Number of registered listeners.
    std::size_t EventListenerCount() const { return _listeners.size(); }
    // Hands `event` to every registered listener in turn; a listener removed meanwhile is skipped.
    base::Task<> DeliverEvent(TavrinEvent event);

    // Expires with the client: a call still waiting when it goes ends as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    std::chrono::system_clock::time_point Now() const;

    std::unique_ptr<TavrinTransport> _transport;
    TavrinServiceHooks _hooks;
    std::chrono::milliseconds _serverTimeDelta{0};
    std::vector<TavrinEventListener*> _listeners;
    base::Lifetime _life;
};
