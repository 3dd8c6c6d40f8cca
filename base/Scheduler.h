#pragma once
// The main-thread scheduler: resumes waiting coroutines once per frame, pumped by the frame loop.
//
// One frame, as the frame loop drives it:
//   clock.Advance(); scheduler.Update(); ...per-frame steps, drawing...; scheduler.EndOfFrame();
// Update resumes, in this order: posted work (including cancelled waits), due delays in due order,
// next-frame waits, then until/while waits whose condition now allows it. Work that starts waiting
// while Update runs is looked at in the next frame, never in the same pass.

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/CancellationToken.h"
#include "base/FrameClock.h"

namespace base {

namespace detail {
// One suspended wait: either a coroutine to resume or a callback to run, exactly once.
struct WaitNode {
    std::coroutine_handle<> handle;
    std::function<void()> callback;
    bool finished = false;
    bool canceled = false;
    bool mayIdle = false;  // a next-frame wait that an idle program may put off (a loop's next round)
    std::exception_ptr failure;
    CancellationRegistration registration;
};
}  // namespace detail

// Resumes work on the main thread, frame by frame.
class Scheduler {
public:
    // Creates a scheduler reading time from `clock`, which must outlive it.
    explicit Scheduler(FrameClock& clock);
    // Cancels every wait still pending so that suspended coroutines unwind and free themselves.
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // The scheduler installed for the main thread; asserts that one is installed.
    static Scheduler& Current();
    // The installed scheduler, or null.
    static Scheduler* TryCurrent();

    // Installs a scheduler as current for its lifetime and restores the previous one after.
    class Scope {
    public:
        explicit Scope(Scheduler& scheduler);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Scheduler* _previous;
    };

    // The clock this scheduler reads.
    FrameClock& Clock() { return _clock; }

    // Resumes the work that is due this frame (see the order above).
    void Update();
    // Resumes the end-of-frame waits registered before this call.
    void EndOfFrame();
    // Advances the clock, updates, and ends the frame: one whole frame, for headless runs.
    void RunFrame();

    // Runs `work` on the main thread at the next Update; callable from any thread.
    void Post(std::function<void()> work);
    // Runs `work` after `delay` of real time (at the first Update at or after the due time).
    void CallAfter(std::chrono::milliseconds delay, std::function<void()> work);

    // Receives failures of fire-and-forget tasks; by default they are logged.
    using UnhandledHandler = std::function<void(std::exception_ptr)>;
    // Replaces the handler of failures nobody observed.
    void SetUnhandledExceptionHandler(UnhandledHandler handler) { _unhandled = std::move(handler); }
    // Hands a failure nobody observed to the current scheduler's handler (or the log when none).
    static void ReportUnhandled(std::exception_ptr failure);

    // Number of waits not yet resumed (posted work included).
    std::size_t PendingCount() const;
    // Real seconds until this scheduler next has work, at most `longest`: 0 while posted work or a
    // next-frame or end-of-frame wait is pending, else the time to the first delay due. Conditions
    // are checked once a frame: while one waits, at most `conditionCheck`.
    double SecondsUntilWork(double longest, double conditionCheck) const;

    // --- used by the awaitables below ---
    enum class TimeKind { Scaled, Real };
    void AddNextFrame(std::shared_ptr<detail::WaitNode> node) { _nextFrame.push_back(std::move(node)); }
    void AddEndOfFrame(std::shared_ptr<detail::WaitNode> node) { _endOfFrame.push_back(std::move(node)); }
    void AddDelay(std::shared_ptr<detail::WaitNode> node, double seconds, TimeKind kind);
    void AddCondition(std::shared_ptr<detail::WaitNode> node, std::function<bool()> condition, bool resumeWhen);
    // Makes `node` resume cancelled at the next Update.
    void CancelWait(const std::shared_ptr<detail::WaitNode>& node);
    // Whether the scheduler is unwinding its waits in its destructor.
    bool IsShuttingDown() const { return _shuttingDown; }

private:
    struct Delay {
        double due;
        std::uint64_t order;
        TimeKind kind;
        std::shared_ptr<detail::WaitNode> node;
    };
    struct Condition {
        std::function<bool()> condition;
        bool resumeWhen;
        std::shared_ptr<detail::WaitNode> node;
    };

    static void Fire(const std::shared_ptr<detail::WaitNode>& node, bool canceled);
    double Now(TimeKind kind) const { return kind == TimeKind::Scaled ? _clock.Time() : _clock.RealTime(); }
    void RunPosted();
    static void RunWork(std::deque<std::function<void()>>& work);

    FrameClock& _clock;
    std::vector<std::shared_ptr<detail::WaitNode>> _nextFrame;
    std::vector<std::shared_ptr<detail::WaitNode>> _endOfFrame;
    std::vector<Delay> _delays;
    std::vector<Condition> _conditions;
    mutable std::mutex _postedMutex;
    std::deque<std::function<void()>> _posted;
    std::uint64_t _delayOrder = 0;
    bool _shuttingDown = false;
    UnhandledHandler _unhandled;
};

// An awaitable wait on the current scheduler; throws TaskCanceledException when its token cancels it.
class Wait {
public:
    enum class Kind { NextFrame, EndOfFrame, Delay, Until, While, NextRound };

    Wait(Kind kind, CancellationToken token, double seconds = 0,
         Scheduler::TimeKind time = Scheduler::TimeKind::Real, std::function<bool()> condition = {})
        : _kind(kind), _token(std::move(token)), _seconds(seconds), _time(time), _condition(std::move(condition)) {}

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    Kind _kind;
    CancellationToken _token;
    double _seconds;
    Scheduler::TimeKind _time;
    std::function<bool()> _condition;
    std::shared_ptr<detail::WaitNode> _node;
    bool _canceledEarly = false;
};

// Resumes at the next frame's Update.
inline Wait NextFrame(CancellationToken token = {}) { return Wait(Wait::Kind::NextFrame, std::move(token)); }
// Resumes at the next frame's Update, like NextFrame; a program with nothing else to do may wait
// for input (at most FrameLoop's longest idle wait) before that frame: for loops that run a round
// a frame and usually find nothing to do.
inline Wait NextRound(CancellationToken token = {}) { return Wait(Wait::Kind::NextRound, std::move(token)); }
// Resumes at the end of the current frame.
inline Wait EndOfFrame(CancellationToken token = {}) { return Wait(Wait::Kind::EndOfFrame, std::move(token)); }
// Resumes after `delay` of real time; a delay of zero or less does not suspend.
inline Wait Delay(std::chrono::milliseconds delay, CancellationToken token = {}) {
    return Wait(Wait::Kind::Delay, std::move(token), static_cast<double>(delay.count()) / 1000.0);
}
// Resumes after `seconds` of real time; zero or less does not suspend.
inline Wait DelayRealtime(double seconds, CancellationToken token = {}) {
    return Wait(Wait::Kind::Delay, std::move(token), seconds);
}
// Resumes after `seconds` of scaled time; zero or less does not suspend.
inline Wait DelayScaled(double seconds, CancellationToken token = {}) {
    return Wait(Wait::Kind::Delay, std::move(token), seconds, Scheduler::TimeKind::Scaled);
}
// Resumes once `condition` holds, checked now and then once per frame.
inline Wait Until(std::function<bool()> condition, CancellationToken token = {}) {
    return Wait(Wait::Kind::Until, std::move(token), 0, Scheduler::TimeKind::Real, std::move(condition));
}
// Resumes once `condition` stops holding, checked now and then once per frame.
inline Wait While(std::function<bool()> condition, CancellationToken token = {}) {
    return Wait(Wait::Kind::While, std::move(token), 0, Scheduler::TimeKind::Real, std::move(condition));
}

}  // namespace base
