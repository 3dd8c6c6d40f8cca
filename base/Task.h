#pragma once
// Task<T>: an eagerly started coroutine that carries its result or its failure.
//
// A task runs at once, up to its first suspension. Awaiting it resumes the awaiter when it ends,
// on the thread that ends it; since every task waits only on the main-thread scheduler, that is the
// main thread. A Task destroyed before its coroutine ends detaches it: the coroutine runs on and
// frees itself, and a failure of a detached task goes to Scheduler::ReportUnhandled.

#include <cassert>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace base {

template <class T = void>
class Task;

namespace detail {

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    bool detached = false;
    bool observed = false;

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            auto& promise = handle.promise();
            if (promise.continuation) return promise.continuation;
            if (promise.detached) {
                if (promise.failure) Scheduler::ReportUnhandled(promise.failure);
                handle.destroy();
            }
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { failure = std::current_exception(); }
};

template <class T>
struct TaskPromise : TaskPromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T TakeResult() {
        observed = true;
        if (failure) std::rethrow_exception(failure);
        return std::move(*value);
    }
};

template <>
struct TaskPromise<void> : TaskPromiseBase {
    Task<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void TakeResult() {
        observed = true;
        if (failure) std::rethrow_exception(failure);
    }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::TaskPromise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle handle) : _handle(handle) {}
    Task(Task&& other) noexcept : _handle(std::exchange(other._handle, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            Release();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Release(); }

    // Whether a coroutine stands behind this task.
    bool IsValid() const { return static_cast<bool>(_handle); }
    // Whether the coroutine has ended, with a result or a failure.
    bool IsCompleted() const { return _handle && _handle.done(); }
    // Whether it ended with a failure.
    bool IsFaulted() const { return IsCompleted() && _handle.promise().failure; }
    // Whether it ended with a cancellation failure.
    bool IsCanceled() const {
        if (!IsFaulted()) return false;
        try {
            std::rethrow_exception(_handle.promise().failure);
        } catch (const OperationCanceledException&) {
            return true;
        } catch (...) {
            return false;
        }
    }
    // The result of a completed task, or its failure rethrown; the task must have completed.
    decltype(auto) Result() {
        assert(IsCompleted() && "Task::Result() read before the task completed; await it instead");
        if (!IsCompleted()) throw InvalidOperationException("The task has not completed");
        if constexpr (std::is_void_v<T>)
            _handle.promise().TakeResult();
        else
            return _handle.promise().TakeResult();
    }
    // Lets the coroutine run on unowned; it frees itself when it ends.
    void Detach() { Release(); }

    // Awaiting suspends until the task ends, then yields its result or rethrows its failure.
    auto operator co_await() && noexcept { return Awaiter{_handle}; }
    auto operator co_await() & noexcept { return Awaiter{_handle}; }

private:
    struct Awaiter {
        Handle handle;
        bool await_ready() const noexcept { return !handle || handle.done(); }
        void await_suspend(std::coroutine_handle<> awaiting) noexcept {
            assert(!handle.promise().continuation && "a Task may be awaited by one coroutine only");
            handle.promise().continuation = awaiting;
        }
        decltype(auto) await_resume() {
            if (!handle) throw InvalidOperationException("Awaited an empty task");
            return handle.promise().TakeResult();
        }
    };

    void Release() {
        if (!_handle) return;
        auto& promise = _handle.promise();
        if (_handle.done()) {
            if (promise.failure && !promise.observed && !promise.continuation)
                Scheduler::ReportUnhandled(promise.failure);
            _handle.destroy();
        } else {
            promise.detached = true;
        }
        _handle = {};
    }

    Handle _handle;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
    return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept {
    return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// Runs a coroutine lambda, keeping the lambda (and so its captures) alive until the coroutine ends.
// Calling a capturing coroutine lambda directly leaves its frame pointing at a destroyed temporary.
template <class F>
auto Start(F function) -> decltype(function()) {
    co_return co_await function();
}

// A task that has already completed with `value`.
template <class T>
Task<T> FromResult(T value) {
    co_return value;
}

// A task that has already completed.
inline Task<void> CompletedTask() { co_return; }

}  // namespace base
