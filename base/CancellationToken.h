#pragma once
// Cooperative cancellation: a source cancels, tokens observe, registrations react.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace base {

namespace detail {
struct CancellationState;
}

// Undoes one Register call when disposed or destroyed.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
        : _state(std::move(state)), _id(id) {}
    CancellationRegistration(CancellationRegistration&& other) noexcept { *this = std::move(other); }
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration() { Dispose(); }

    // Removes the callback if it has not run yet; safe to call more than once.
    void Dispose();

private:
    std::weak_ptr<detail::CancellationState> _state;
    std::uint64_t _id = 0;
};

// Observes one cancellation source; a default token can never be cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    // A token that is never cancelled.
    static CancellationToken None() { return {}; }
    // Whether the source has been cancelled.
    bool IsCancellationRequested() const;
    // Whether a source stands behind this token at all.
    bool CanBeCanceled() const { return static_cast<bool>(_state); }
    // Throws OperationCanceledException when cancellation was requested.
    void ThrowIfCancellationRequested() const;
    // Runs `callback` on cancellation, at once when already cancelled; dispose the result to undo.
    [[nodiscard]] CancellationRegistration Register(std::function<void()> callback) const;

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : _state(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> _state;
};

// Owns a cancellation state and hands out tokens for it.
class CancellationTokenSource {
public:
    CancellationTokenSource();

    // A source cancelled as soon as any of `tokens` is cancelled (or at once if one already is).
    static CancellationTokenSource CreateLinkedTokenSource(std::initializer_list<CancellationToken> tokens);

    // A token observing this source.
    CancellationToken Token() const { return CancellationToken(_state); }
    // Whether Cancel has run.
    bool IsCancellationRequested() const;
    // Cancels and runs every registered callback once, in registration order; later calls do nothing.
    void Cancel();
    // Cancels after `delay` of real time on the current scheduler; a zero delay cancels at once.
    void CancelAfter(std::chrono::milliseconds delay);

private:
    std::shared_ptr<detail::CancellationState> _state;
};

}  // namespace base
