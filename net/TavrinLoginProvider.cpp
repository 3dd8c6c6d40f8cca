/*
 * Folds repeated and overlapping identity requests into one GetIdentity run, whose record or
 * exception stays in a shared outcome that later callers read.
 */
#include "net/TavrinLoginProvider.h"

#include <functional>
#include <utility>

#include "base/Scheduler.h"

base::Task<TavrinLoginProvider::Json> TavrinLoginProvider::GetCachedIdentity() {
    if (!CachesIdentity()) {
        Json identity = co_await GetIdentity();
        co_return identity;
    }
    // After a wait, only this local copy is read, not the provider's members.
    const std::shared_ptr<Outcome> outcome = _identity;
    if (!outcome->Started) {
        outcome->Started = true;
        try {
            Json identity = co_await GetIdentity();
            outcome->Identity = std::move(identity);
        } catch (...) {
            outcome->Failure = std::current_exception();
        }
        // Set on failure too, or waiting requests would never wake to rethrow it.
        outcome->Done = true;
    } else if (!outcome->Done) {
        // A second request while the first is still signing in: the same outcome, not a second sign-in.
        std::function<bool()> done = [outcome] { return outcome->Done; };
        co_await base::Until(std::move(done));
    }
    if (outcome->Failure) std::rethrow_exception(outcome->Failure);
    co_return outcome->Identity;
}
