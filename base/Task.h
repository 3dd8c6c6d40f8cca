#pragma once
// Task<T>: an eagerly started coroutine that carries its result or its failure.
//
// A task runs at once, up to its first suspension. Awaiting it resumes the awaiter when it ends,
// on the thread that ends it; since every task waits only on the main-thread scheduler, that is the
// main thread. A Task destroyed before its coroutine ends detaches it: the coroutine runs on and
// frees itself, and a failure of a detached task goes to Scheduler::ReportUnhandled.
//
// Owners. A coroutine that is a member of an object with a Liveness() (a display object, a component,
// a game, a listener: see base::Lifetime) is owned by that object; so is a task bound with Task::OwnedBy
// (the owning starts, such as TavrinAsync::Run(owner, ...), do this for lambdas). Every co_await of an
// owned coroutine checks its owner when it resumes: when the owner has gone, the await throws
// OwnerGoneException (a cancellation), so the coroutine unwinds instead of running on into freed
// memory. Locals are destroyed as usual while it unwinds; catch blocks of an owned coroutine must not
// touch the owner (catch cancellations separately, or rethrow). Awaited callees of other objects are
// not cancelled with it: a scene's call into the scene manager runs to its end.

#include <cassert>
#include <concepts>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "base/Scheduler.h"

namespace base {

template <class T = void>
class Task;

// An owned coroutine resumed after its owner had gone.
class OwnerGoneException : public TaskCanceledException {
public:
    OwnerGoneException() : TaskCanceledException("The task's owner has gone.") {}
};

// Whether T can own tasks: it hands out a token that expires when it goes.
template <class T>
concept HasLiveness = requires(const T& owner) {
    { owner.Liveness() } -> std::convertible_to<std::weak_ptr<char>>;
};

// The life of an object that owns tasks (see "Owners" above). A copy is a new life of its own.
class Lifetime {
public:
    Lifetime() = default;
    Lifetime(const Lifetime&) {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    // Expires when this object is destroyed or End is called.
    std::weak_ptr<char> Liveness() const { return _life; }
    // Ends the life early (a disposed handle): owned tasks end at their next resume.
    void End() { _life.reset(); }
    // Whether End has not been called.
    bool IsAlive() const { return static_cast<bool>(_life); }

private:
    std::shared_ptr<char> _life = std::make_shared<char>();
};

namespace detail {

// The awaiter behind `co_await x` for any x: x's operator co_await when it has one, else x itself.
template <class A>
decltype(auto) GetAwaiter(A&& awaitable) {
    if constexpr (requires { std::forward<A>(awaitable).operator co_await(); })
        return std::forward<A>(awaitable).operator co_await();
    else if constexpr (requires { operator co_await(std::forward<A>(awaitable)); })
        return operator co_await(std::forward<A>(awaitable));
    else
        return static_cast<A&>(awaitable);
}

struct TaskPromiseBase;

// Wraps an awaiter of an owned coroutine: on resume, throws OwnerGoneException when the owner has gone.
template <class Inner>
struct OwnerCheckedAwaiter {
    Inner inner;
    const TaskPromiseBase* promise;

    bool await_ready() { return inner.await_ready(); }
    template <class Promise>
    decltype(auto) await_suspend(std::coroutine_handle<Promise> handle) {
        return inner.await_suspend(handle);
    }
    decltype(auto) await_resume();
};

struct TaskPromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr failure;
    bool detached = false;
    bool observed = false;
    // Owners of this coroutine; it ends at its next resume once any of them has gone.
    std::vector<std::weak_ptr<char>> owners;

    TaskPromiseBase() = default;
    // A member coroutine (or one whose first parameter can own tasks) is owned by that object.
    template <class Self, class... Args>
    explicit TaskPromiseBase(Self& self, Args&... /*rest*/) : creator(std::addressof(self)) {
        if constexpr (HasLiveness<std::remove_cvref_t<Self>>) Own(self.Liveness());
    }
    // The object the coroutine is a member of (for a lambda: the closure), or its first parameter.
    const void* creator = nullptr;

    // Adds `life` to the owners of this coroutine.
    void Own(std::weak_ptr<char> life) { owners.push_back(std::move(life)); }
    // Whether one of the coroutine's owners has gone.
    bool OwnerGone() const {
        for (const auto& owner : owners)
            if (owner.expired()) return true;
        return false;
    }

    std::suspend_never initial_suspend() noexcept { return {}; }

    template <class A>
    auto await_transform(A&& awaitable) {
        using Inner = decltype(GetAwaiter(std::forward<A>(awaitable)));
        return OwnerCheckedAwaiter<Inner>{GetAwaiter(std::forward<A>(awaitable)), this};
    }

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

template <class Inner>
decltype(auto) OwnerCheckedAwaiter<Inner>::await_resume() {
    if (promise->OwnerGone()) throw OwnerGoneException();
    return inner.await_resume();
}

template <class T>
struct TaskPromise : TaskPromiseBase {
    using TaskPromiseBase::TaskPromiseBase;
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
    using TaskPromiseBase::TaskPromiseBase;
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
    // Adds the object behind `life` to the coroutine's owners: from its next resume on, it ends as
    // cancelled once that object (or another owner) has gone. Returns the task.
    Task&& OwnedBy(std::weak_ptr<char> life) && {
        if (_handle && !_handle.done()) _handle.promise().Own(std::move(life));
        return std::move(*this);
    }
    // The same, for a task held by name.
    Task& OwnedBy(std::weak_ptr<char> life) & {
        if (_handle && !_handle.done()) _handle.promise().Own(std::move(life));
        return *this;
    }
    // Whether the coroutine is a member of `object` (a lambda's coroutine is a member of its closure).
    bool IsCoroutineOf(const void* object) const { return _handle && _handle.promise().creator == object; }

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

// Calls `function` (which must outlive the task) and, when it is a coroutine lambda, gives its coroutine
// to `life`. A function that only hands back another object's task (`return manager.Go(...)`) leaves
// that task alone: cutting another object's work short would leave it half done.
template <class F, class... Args>
auto CallOwned(const std::weak_ptr<char>& life, F& function, Args&&... args) {
    auto task = function(std::forward<Args>(args)...);
    if (task.IsCoroutineOf(std::addressof(function))) task.OwnedBy(life);
    return task;
}

// Runs `function` with its coroutine owned by `owner` (see CallOwned), keeping the function alive.
template <HasLiveness Owner, class F>
auto Start(const Owner& owner, F function) -> decltype(function()) {
    auto task = CallOwned(owner.Liveness(), function);
    co_return co_await task;
}

// A task that has already completed with `value`.
template <class T>
Task<T> FromResult(T value) {
    co_return value;
}

// A task that has already completed.
inline Task<void> CompletedTask() { co_return; }

}  // namespace base
