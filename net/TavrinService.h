#pragma once
// The game server client: calls named server methods with a JSON argument object through a
// transport (plain, or RSA-encrypted for the server) and answers the payload of the reply envelope;
// measures the server's clock; keeps the set of server-event listeners and runs the event channel
// that feeds them. Without a transport every call fails with TavrinServiceUnavailableException,
// which callers treat like an unreachable server.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "net/TavrinEvent.h"
#include "net/TavrinTransport.h"
#include "platform/RsaOaep.h"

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
    // Whether a player is logged in; the event channel stays closed while not. Empty: never.
    std::function<bool()> IsLoggedIn;
    // The logged-in player's account id, stamped on the events of a channel opened for it.
    std::function<std::optional<int>()> UserId;
    // The current UTC time; empty: the system clock.
    std::function<std::chrono::system_clock::time_point()> Clock;
};

// Client of the game server. Everything runs on the main thread.
class TavrinRemoteObject;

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
    // The server's public key for encrypted calls, as an XML RSAKeyValue text; empty removes it.
    // Throws platform::CryptographicException (keeping the earlier key) when the text is no usable key.
    void SetRsaPublicKey(const std::string& xmlKey);

    // Calls server method `method` with `arguments` (null counts as {}); ends with the reply's
    // payload. An encrypted call adds "encryptionNonce" (UTC milliseconds) to the arguments and
    // sends their ciphertext; it fails with platform::CryptographicException, sending nothing, when
    // there is no key or the arguments are too long for it. Fails with
    // TavrinServiceUnavailableException without a transport; base::Exception
    // "No connection" when the network is unreachable; TavrinHttpException for a non-2xx status;
    // protocol::ServerErrorException for an "error" envelope; base::Exception for a reply of
    // another content type and base::FormatException for a malformed one; TavrinSceneIsChangedException when a scene-safe call outlived its scene;
    // base::TaskCanceledException once `cancellationToken` is cancelled.
    base::Task<nlohmann::ordered_json> Call(std::string method, nlohmann::ordered_json arguments,
                                            TavrinCallOptions options, base::CancellationToken cancellationToken);
    // Sends `request` and ends with its reply as a stream of lines once the headers are in. Fails as
    // Call does before the reply (a 401 runs the Unauthorized hook; any non-2xx status fails with
    // TavrinHttpException); the caller checks the content type.
    base::Task<std::unique_ptr<TavrinStream>> OpenStream(TavrinRequest request, base::CancellationToken cancellationToken);
    // Creates a shared object (its update loop starts), connects it to `objectPath` (relative to the
    // service address, as "room/12") and answers it; a failed connect fails the call (the object is
    // disposed). `exitToken` cancels the object for good.
    base::Task<std::shared_ptr<TavrinRemoteObject>> RemoteObject(std::string objectPath,
                                                                 base::CancellationToken cancellationToken,
                                                                 base::CancellationToken exitToken = {});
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
    // The event channel: while a player is logged in and someone listens, keeps a POST to "event"
    // open and delivers each line of its reply as an event; reopens it a frame after it ends or
    // fails. Every failure is logged and swallowed; a 401 runs the Unauthorized hook. Ends when
    // `exitToken` is cancelled or the client goes. Start it once.
    base::Task<> RunEventChannel(base::CancellationToken exitToken);

    // Expires with the client: a call still waiting when it goes ends as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    std::chrono::system_clock::time_point Now() const;
    bool IsNetworkReachable() const { return !_hooks.IsNetworkReachable || _hooks.IsNetworkReachable(); }
    base::Task<> EventChannelPass(base::CancellationToken exitToken);
    base::Task<> ReadEvents(int userId, base::CancellationToken exitToken);

    std::unique_ptr<TavrinTransport> _transport;
    TavrinServiceHooks _hooks;
    std::optional<platform::RsaPublicKey> _rsaKey;
    // Cancelled when the client goes: the event channel's wait stops at once.
    base::CancellationTokenSource _closing;
    std::chrono::milliseconds _serverTimeDelta{0};
    std::vector<TavrinEventListener*> _listeners;
    base::Lifetime _life;
};
