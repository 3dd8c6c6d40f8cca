#pragma once
// A JSON object shared live with the game server: the server streams snapshots and change lists of
// its copy ("<path>?listen"), the device edits a working copy, and an update loop sends the device's
// changes as change lists ("<path>?update"). The match games use one per room.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "net/TavrinTransport.h"

class TavrinService;

// A listen reply that is no shared object stream (another content type, no snapshot).
class TavrinRemoteObjectException : public base::Exception {
public:
    using base::Exception::Exception;
};

// One shared object. Everything runs on the main thread; its loops end when it is disposed or goes.
class TavrinRemoteObject {
public:
    using Json = nlohmann::ordered_json;

    // An object of `service` (which must outlive it); its update loop starts now on the current
    // scheduler. `exitToken` (the application's) cancels it for good, as Dispose does.
    TavrinRemoteObject(TavrinService& service, base::CancellationToken exitToken = {});
    // Disposes it.
    virtual ~TavrinRemoteObject();
    TavrinRemoteObject(const TavrinRemoteObject&) = delete;
    TavrinRemoteObject& operator=(const TavrinRemoteObject&) = delete;

    // The working copy, edited in place by the game; an empty object before the first snapshot. It
    // follows the server's copy every frame while nothing is pending, so take it afresh each frame.
    Json& Value();
    // Whether a snapshot has arrived (the working copy exists).
    bool HasValue() const;

    // Opens "<objectPath>?listen" (objectPath relative to the service address, as "room/12"), waits
    // for the snapshot line and starts the background reader. Fails with
    // TavrinRemoteObjectException "Invalid response content type '{0}'." or "Invalid response.",
    // with the service's failures, and as cancelled once `cancellationToken` is.
    base::Task<> Connect(std::string objectPath, base::CancellationToken cancellationToken);
    // Connects again to the same path after 1000 ms pauses until it succeeds or is cancelled; gives
    // up for good (and disposes the object) when the server answers that the object does not exist.
    base::Task<> Reconnect(base::CancellationToken cancellationToken);
    // Takes one listen line: "S<version>|<object>" replaces the server copy, "D<version>|<changes>"
    // is applied to it; anything else is ignored. Never touches the working copy.
    void DispatchMessage(std::string_view line);
    // Closes the current listen response.
    void Reset();
    // Stops everything for good and closes the response; later calls do nothing.
    virtual void Dispose();
    // Whether it has been disposed (by Dispose, the exit token or a vanished object).
    bool IsDisposed() const;

    // The server's copy as last streamed; none before the first snapshot.
    const Json* ServerObject() const;
    // Version of the server's copy; -1 before the first snapshot.
    int ServerObjectVersion() const;
    // Version the working copy corresponds to; -1 at start.
    int ClientObjectVersion() const;

    // Expires with the object: its loops end as cancelled.
    std::weak_ptr<char> Liveness() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
