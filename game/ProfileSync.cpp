#include "game/ProfileSync.h"

#include <algorithm>
#include <utility>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "game/ProfileStore.h"
#include "game/TransactionLog.h"

ProfileSync::ProfileSync(ProfileStore& store, TransactionLog& log, CallFunction call, std::function<bool()> isLoggedIn)
    : _store(store), _log(log), _call(std::move(call)), _isLoggedIn(std::move(isLoggedIn)) {}

void ProfileSync::OnServerEvent(const TavrinEvent& event) {
    if (event.Channel == "Profile" && event.Name == "Invalidate") RequestFetch();
}

base::Task<> ProfileSync::RunPass() {
    // A caller's pass and the loop's never interleave: the second one waits for the next frame.
    if (_passRunning || !_isLoggedIn || !_isLoggedIn()) co_return;
    _passRunning = true;
    const std::weak_ptr<char> life = Liveness();
    try {
        Json sent = _log.Pending();
        if (!sent.empty()) {
            const std::size_t sentCount = sent.size();
            // Arguments are built first: see base/README.md, "Braced lists inside a co_await".
            std::string method = "transaction";
            Json arguments = Json::object({{"transactions", std::move(sent)}});
            Json acknowledged = co_await _call(std::move(method), std::move(arguments));
            if (!acknowledged.is_array())
                throw base::FormatException("The server's answer to \"transaction\" is not an array");
            if (!acknowledged.empty()) {
                // Records appended while the call was out stay, even if the server answered for more.
                _log.DropAcknowledged(std::min(acknowledged.size(), sentCount));
                const bool allApplied = std::all_of(acknowledged.begin(), acknowledged.end(),
                                                    [](const Json& entry) { return entry.is_boolean() && entry.get<bool>(); });
                if (!allApplied) RequestFetch();
                co_await _store.Save();
            }
        }
        if (_fetchRequests > 0) {
            std::string method = "profile";
            Json arguments = Json::object();
            Json profile = co_await _call(std::move(method), std::move(arguments));
            _log.AdoptServerProfile(std::move(profile));
            _fetchRequests = 0;
            ++_completedFetches;
            co_await _store.Save();
        }
    } catch (const std::exception& e) {
        // An owned coroutine whose owner has gone must not touch it any more.
        if (life.expired()) throw;
        spdlog::debug("profile synchronisation pass failed: {}", e.what());
    }
    _passRunning = false;
}

base::Task<> ProfileSync::Run(base::CancellationToken exitToken) {
    try {
        while (!exitToken.IsCancellationRequested()) {
            co_await RunPass();
            co_await base::NextRound(exitToken);
        }
    } catch (const base::OperationCanceledException&) {
        // The program is ending, or the synchroniser has gone.
    }
}

base::Task<> ProfileSync::FetchProfile(base::CancellationToken cancellationToken) {
    RequestFetch();
    const std::uint64_t target = _completedFetches + 1;
    std::function<bool()> fetched = [life = Liveness(), this, target] {
        return life.expired() || _completedFetches >= target;
    };
    co_await base::Until(std::move(fetched), std::move(cancellationToken));
}
