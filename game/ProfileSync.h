#pragma once
// The profile synchronisation: delivers the transaction log to the server in order and, when the
// server disagrees or announces a change, replaces the local profile by the server's copy.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "net/TavrinEvent.h"

class ProfileStore;
class TransactionLog;

// One pass a frame while logged in. Everything runs on the main thread.
class ProfileSync {
public:
    using Json = nlohmann::ordered_json;
    // Calls a server method (not scene-safe) and ends with its payload.
    using CallFunction = std::function<base::Task<Json>(std::string method, Json arguments)>;

    // Works on `store` and `log` (which must outlive it); `isLoggedIn` gates every pass. A first
    // fetch is due at once, so the first pass after a login fetches the profile.
    ProfileSync(ProfileStore& store, TransactionLog& log, CallFunction call, std::function<bool()> isLoggedIn);
    ProfileSync(const ProfileSync&) = delete;
    ProfileSync& operator=(const ProfileSync&) = delete;

    // Asks for a full profile fetch at the next pass.
    void RequestFetch() { ++_fetchRequests; }
    // Number of fetch requests not yet served; 0 = none.
    int PendingFetches() const { return _fetchRequests; }
    // Number of fetches that replaced the profile so far.
    std::uint64_t CompletedFetches() const { return _completedFetches; }
    // The server's "Profile"/"Invalidate" event asks for a fetch; other events are ignored.
    void OnServerEvent(const TavrinEvent& event);

    // One pass: when logged in, sends a copy of the pending log and drops as many leading records as
    // the server answered for (a false among them asks for a fetch); then, when a fetch is due,
    // adopts the server's profile keeping the local members. Saves after each change. Failures are
    // logged and swallowed: the next pass tries again.
    base::Task<> RunPass();
    // Passes a frame apart until `exitToken` is cancelled or the synchroniser goes.
    base::Task<> Run(base::CancellationToken exitToken);
    // Asks for a fetch and completes once a fetch has replaced the profile (never while logged out);
    // fails as cancelled when `cancellationToken` is.
    base::Task<> FetchProfile(base::CancellationToken cancellationToken);

    // Expires with the synchroniser: its passes and waits end as cancelled.
    std::weak_ptr<char> Liveness() const { return _life.Liveness(); }

private:
    ProfileStore& _store;
    TransactionLog& _log;
    CallFunction _call;
    std::function<bool()> _isLoggedIn;
    int _fetchRequests = 1;
    std::uint64_t _completedFetches = 0;
    bool _passRunning = false;
    base::Lifetime _life;
};
