/*
 * Tokens and their source share one mutex-guarded state, while registrations and pending timers
 * hold it weakly. Registering stores a callback under an id, and disposing erases that id.
 * Cancelling flips the flag once and drains the stored callbacks on the cancelling thread. Linked
 * sources and delayed cancellation both end in the same state-level cancel.
 */
#include "base/CancellationToken.h"

#include <exception>
#include <map>
#include <mutex>
#include <vector>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace base {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    bool canceled = false;
    // Ids count up from 1, so the ordered map runs callbacks in registration order and 0 is left
    // for an empty registration.
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // Registrations on the parents of a linked source; they go away with it.
    std::vector<CancellationRegistration> parentRegistrations;

    void Cancel() {
        std::map<std::uint64_t, std::function<void()>> toRun;
        {
            std::lock_guard lock(mutex);
            if (canceled) return;
            canceled = true;
            // Taken out under the lock but run after it is released: a callback may register or
            // dispose on this same state, which would deadlock on the non-recursive mutex.
            toRun.swap(callbacks);
        }
        // A throwing callback does not stop the rest; the first exception is rethrown at the end
        // and later ones are dropped.
        std::exception_ptr first;
        for (auto& [id, callback] : toRun) {
            try {
                callback();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    }
};
}  // namespace detail

CancellationRegistration& CancellationRegistration::operator=(CancellationRegistration&& other) noexcept {
    if (this != &other) {
        // Without this, the callback held so far would stay registered with no handle left to
        // remove it.
        Dispose();
        _state = std::move(other._state);
        _id = other._id;
        other._state.reset();
        other._id = 0;
    }
    return *this;
}

void CancellationRegistration::Dispose() {
    if (auto state = _state.lock()) {
        std::lock_guard lock(state->mutex);
        state->callbacks.erase(_id);
    }
    _state.reset();
    _id = 0;
}

bool CancellationToken::IsCancellationRequested() const {
    if (!_state) return false;
    std::lock_guard lock(_state->mutex);
    return _state->canceled;
}

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledException();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!_state) return {};
    {
        std::lock_guard lock(_state->mutex);
        if (!_state->canceled) {
            auto id = _state->nextId++;
            _state->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(_state, id);
        }
    }
    // Reached only when already cancelled, with the lock released; an exception from the callback
    // goes to the caller.
    callback();
    return {};
}

CancellationTokenSource::CancellationTokenSource() : _state(std::make_shared<detail::CancellationState>()) {}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(
    std::initializer_list<CancellationToken> tokens) {
    CancellationTokenSource linked;
    // Weak, so that a long-lived parent's callback does not keep the linked state alive.
    std::weak_ptr<detail::CancellationState> weak = linked._state;
    for (const auto& token : tokens) {
        // An already cancelled parent runs this inside Register, so the linked source is returned
        // cancelled.
        auto registration = token.Register([weak] {
            if (auto state = weak.lock()) state->Cancel();
        });
        linked._state->parentRegistrations.push_back(std::move(registration));
    }
    return linked;
}

bool CancellationTokenSource::IsCancellationRequested() const {
    std::lock_guard lock(_state->mutex);
    return _state->canceled;
}

void CancellationTokenSource::Cancel() { _state->Cancel(); }

void CancellationTokenSource::CancelAfter(std::chrono::milliseconds delay) {
    if (delay.count() <= 0) {
        Cancel();
        return;
    }
    // A pending delay does not extend the state's life; if it is gone by then, nothing happens.
    std::weak_ptr<detail::CancellationState> weak = _state;
    Scheduler::Current().CallAfter(delay, [weak] {
        if (auto state = weak.lock()) state->Cancel();
    });
}

}  // namespace base
