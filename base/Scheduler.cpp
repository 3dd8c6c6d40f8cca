/*
 * Holds suspended coroutines and timer callbacks in one list per kind of wait and resumes them
 * from the frame loop, always through Fire. A co_await on a Wait goes through await_ready, which
 * may skip suspending, then await_suspend, which files a shared node in the matching list, and
 * finally await_resume, which turns what the node recorded into a return or an exception. A mutex
 * guards the posted queue alone; the wait lists and g_current are used without a lock, so other
 * threads hand work over through Post. The clock has to advance before Update, because due times
 * are compared with its readings.
 */
#include "base/Scheduler.h"

#include <algorithm>
#include <cassert>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"

namespace base {

namespace {
Scheduler* g_current = nullptr;
// Delays are compared with a little slack so that a sum of fixed steps meets its due time.
constexpr double TimeSlack = 1e-9;
// Rounds of unwinding before a destructor gives up on coroutines that keep waiting.
constexpr int ShutdownRounds = 64;
}  // namespace

Scheduler::Scheduler(FrameClock& clock) : _clock(clock) {}

Scheduler::~Scheduler() {
    // Unwinding coroutines may still reach for the current scheduler; let them find this one.
    Scheduler* previous = g_current;
    g_current = this;
    _shuttingDown = true;
    // Work run in one round can post more work or start timers, so the lists are drained again
    // until a round finds them empty or the limit is reached.
    for (int round = 0; round < ShutdownRounds; ++round) {
        std::vector<std::shared_ptr<detail::WaitNode>> nodes;
        for (auto& node : _nextFrame) nodes.push_back(std::move(node));
        for (auto& node : _endOfFrame) nodes.push_back(std::move(node));
        for (auto& delay : _delays) nodes.push_back(std::move(delay.node));
        for (auto& condition : _conditions) nodes.push_back(std::move(condition.node));
        _nextFrame.clear();
        _endOfFrame.clear();
        _delays.clear();
        _conditions.clear();
        bool posted;
        {
            std::lock_guard lock(_postedMutex);
            posted = !_posted.empty();
        }
        if (nodes.empty() && !posted) break;
        // Cancellations already posted run first; the nodes they finish are then ignored by Fire
        // below.
        RunPosted();
        for (auto& node : nodes) {
            if (node->handle) {
                Fire(node, true);
            } else {
                node->finished = true;  // timer callbacks are dropped, not run, at shutdown
                node->registration.Dispose();
            }
        }
    }
    // If this scheduler was itself the installed one, null is left behind instead of a pointer to
    // a destroyed object.
    g_current = previous == this ? nullptr : previous;
}

Scheduler& Scheduler::Current() {
    // The assert stops debug builds at the faulty call; with asserts compiled out, the exception
    // reports it instead.
    assert(g_current && "Scheduler::Current() called with no scheduler installed (use Scheduler::Scope)");
    if (!g_current) throw InvalidOperationException("No scheduler is installed on the main thread");
    return *g_current;
}

Scheduler* Scheduler::TryCurrent() { return g_current; }

// Scopes nest by each remembering the one before, so they must end in the reverse order of their
// creation.
Scheduler::Scope::Scope(Scheduler& scheduler) : _previous(g_current) { g_current = &scheduler; }

Scheduler::Scope::~Scope() { g_current = _previous; }

void Scheduler::Fire(const std::shared_ptr<detail::WaitNode>& node, bool canceled) {
    if (node->finished) return;
    // Set before resuming, so a node reached twice, say by its due time and by a posted
    // cancellation, runs once. The caller's shared pointer keeps the node alive even if the
    // resumed coroutine destroys its own frame.
    node->finished = true;
    node->canceled = canceled;
    node->registration.Dispose();
    if (node->handle) {
        node->handle.resume();
    } else if (node->callback && !canceled) {
        try {
            node->callback();
        } catch (...) {
            ReportUnhandled(std::current_exception());
        }
    }
}

void Scheduler::RunPosted() {
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(_postedMutex);
        // The queue is swapped out and run after the lock is released, since work may itself call
        // Post, which takes the same non-recursive mutex.
        work.swap(_posted);
    }
    RunWork(work);
}

void Scheduler::RunWork(std::deque<std::function<void()>>& work) {
    for (auto& item : work) {
        // Each item has its own try, so a failure is reported and the remaining items still run.
        try {
            item();
        } catch (...) {
            ReportUnhandled(std::current_exception());
        }
    }
}

void Scheduler::Update() {
    // Everything this pass resumes is taken up front, so waits begun during the pass wait a frame.
    std::deque<std::function<void()>> posted;
    {
        std::lock_guard lock(_postedMutex);
        posted.swap(_posted);
    }
    std::vector<Delay> due;
    // Moves finished and due delays to the tail. With the slack, a delay due at 0.5 is taken when
    // the clock reads 0.4999999999.
    auto keep = std::stable_partition(_delays.begin(), _delays.end(), [this](const Delay& delay) {
        return !delay.node->finished && delay.due > Now(delay.kind) + TimeSlack;
    });
    for (auto it = keep; it != _delays.end(); ++it)
        if (!it->node->finished) due.push_back(std::move(*it));
    _delays.erase(keep, _delays.end());
    // Earliest first; equal due times keep the order in which they began.
    std::sort(due.begin(), due.end(), [](const Delay& a, const Delay& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    auto nextFrame = std::move(_nextFrame);
    _nextFrame.clear();
    auto conditions = std::move(_conditions);
    _conditions.clear();

    RunWork(posted);
    for (auto& delay : due) Fire(delay.node, false);
    for (auto& node : nextFrame) Fire(node, false);

    std::vector<Condition> waiting;
    for (auto& entry : conditions) {
        // Posted work or an earlier resume in this pass may have finished the node; its condition
        // is then not called again.
        if (entry.node->finished) continue;
        bool value;
        try {
            value = entry.condition();
        } catch (...) {
            // A throwing condition ends the wait: the failure is stored on the node and
            // await_resume rethrows it inside the waiting coroutine.
            entry.node->failure = std::current_exception();
            Fire(entry.node, false);
            continue;
        }
        if (value == entry.resumeWhen)
            Fire(entry.node, false);
        else
            waiting.push_back(std::move(entry));
    }
    // Conditions that began during this pass come after the ones still waiting from before.
    waiting.insert(waiting.end(), std::make_move_iterator(_conditions.begin()),
                   std::make_move_iterator(_conditions.end()));
    _conditions = std::move(waiting);
}

void Scheduler::EndOfFrame() {
    // The list is taken first, so a wait begun by a resumed coroutine lands in the emptied list
    // and is held for the next call.
    auto nodes = std::move(_endOfFrame);
    _endOfFrame.clear();
    for (auto& node : nodes) Fire(node, false);
}

void Scheduler::RunFrame() {
    _clock.Advance();
    Update();
    EndOfFrame();
}

void Scheduler::Post(std::function<void()> work) {
    std::lock_guard lock(_postedMutex);
    _posted.push_back(std::move(work));
}

void Scheduler::CallAfter(std::chrono::milliseconds delay, std::function<void()> work) {
    auto node = std::make_shared<detail::WaitNode>();
    node->callback = std::move(work);
    // A delay of 250 ms becomes 0.25 seconds of real time, so a time scale of 0 does not hold the
    // callback back.
    AddDelay(std::move(node), static_cast<double>(delay.count()) / 1000.0, TimeKind::Real);
}

void Scheduler::ReportUnhandled(std::exception_ptr failure) {
    // A cancelled fire-and-forget task ended as asked; that is no failure.
    try {
        // An exception_ptr cannot be inspected directly, so it is rethrown to sort cancellations
        // from failures by type.
        std::rethrow_exception(failure);
    } catch (const OperationCanceledException&) {
        return;
    } catch (...) {
    }
    if (g_current && g_current->_unhandled) {
        g_current->_unhandled(failure);
        return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        spdlog::error("Unobserved task failure: {}", e.what());
    } catch (...) {
        spdlog::error("Unobserved task failure of an unknown kind");
    }
}

double Scheduler::SecondsUntilWork(double longest, double conditionCheck) const {
    {
        std::lock_guard lock(_postedMutex);
        if (!_posted.empty()) return 0;
    }
    double wait = longest;
    for (const auto& node : _nextFrame)
        if (!node->finished && !node->mayIdle) return 0;
    for (const auto& node : _endOfFrame)
        if (!node->finished) return 0;
    for (const auto& condition : _conditions)
        if (!condition.node->finished) wait = std::min(wait, conditionCheck);
    // Scaled time left is converted to real time: 0.1 seconds left at time scale 2 gives 0.05. At
    // scale 0 a scaled delay cannot come due, so it does not shorten the wait. An overdue delay
    // gives a negative value, raised to 0 at the end.
    for (const auto& delay : _delays) {
        if (delay.node->finished) continue;
        const double left = delay.due - Now(delay.kind);
        if (delay.kind == TimeKind::Real)
            wait = std::min(wait, left);
        else if (_clock.TimeScale() > 0)
            wait = std::min(wait, left / _clock.TimeScale());
    }
    return std::max(0.0, wait);
}

std::size_t Scheduler::PendingCount() const {
    std::size_t count = 0;
    // Finished nodes can stay in a list until its next pass, so they are left out of the count.
    for (const auto& node : _nextFrame) count += !node->finished;
    for (const auto& node : _endOfFrame) count += !node->finished;
    for (const auto& delay : _delays) count += !delay.node->finished;
    for (const auto& condition : _conditions) count += !condition.node->finished;
    std::lock_guard lock(_postedMutex);
    return count + _posted.size();
}

void Scheduler::AddDelay(std::shared_ptr<detail::WaitNode> node, double seconds, TimeKind kind) {
    // The due time counts from the current frame's clock reading, so equal delays begun in one
    // frame tie; the order number settles the tie, as std::sort is not stable.
    _delays.push_back(Delay{Now(kind) + seconds, _delayOrder++, kind, std::move(node)});
}

void Scheduler::AddCondition(std::shared_ptr<detail::WaitNode> node, std::function<bool()> condition,
                             bool resumeWhen) {
    _conditions.push_back(Condition{std::move(condition), resumeWhen, std::move(node)});
}

void Scheduler::CancelWait(const std::shared_ptr<detail::WaitNode>& node) {
    // Posting moves the resume out of the cancelling call and into Update. Posted work runs there
    // before due delays, so a cancellation wins over a delay due in the same pass.
    Post([node] { Fire(node, true); });
}

bool Wait::await_ready() {
    Scheduler* scheduler = Scheduler::TryCurrent();
    // Checked before the kind, so a cancelled token throws even for a zero delay or a condition
    // that already holds. During shutdown, new waits end at once and unwinding coroutines cannot
    // suspend on them again.
    if (_token.IsCancellationRequested() || (scheduler && scheduler->IsShuttingDown())) {
        _canceledEarly = true;
        return true;
    }
    switch (_kind) {
        case Kind::Delay: return _seconds <= 0;
        case Kind::Until: return _condition();
        case Kind::While: return !_condition();
        default: return false;
    }
}

void Wait::await_suspend(std::coroutine_handle<> handle) {
    Scheduler& scheduler = Scheduler::Current();
    _node = std::make_shared<detail::WaitNode>();
    _node->handle = handle;
    switch (_kind) {
        case Kind::NextFrame: scheduler.AddNextFrame(_node); break;
        case Kind::NextRound:
            _node->mayIdle = true;
            scheduler.AddNextFrame(_node);
            break;
        case Kind::EndOfFrame: scheduler.AddEndOfFrame(_node); break;
        case Kind::Delay: scheduler.AddDelay(_node, _seconds, _time); break;
        case Kind::Until: scheduler.AddCondition(_node, std::move(_condition), true); break;
        case Kind::While: scheduler.AddCondition(_node, std::move(_condition), false); break;
    }
    if (_token.CanBeCanceled()) {
        // A weak pointer keeps the token's callback from extending the node's life; once the node
        // has gone, cancelling does nothing.
        std::weak_ptr<detail::WaitNode> weak = _node;
        auto registration = _token.Register([&scheduler, weak] {
            if (auto node = weak.lock()) scheduler.CancelWait(node);
        });
        // Fire disposes the registration when it finishes a node, so one stored after that would
        // miss this step.
        if (!_node->finished) _node->registration = std::move(registration);
    }
}

void Wait::await_resume() {
    if (_canceledEarly) throw TaskCanceledException();
    // No node exists when await_ready let the coroutine continue without suspending; the wait then
    // simply returns.
    if (_node) {
        if (_node->failure) std::rethrow_exception(_node->failure);
        if (_node->canceled) throw TaskCanceledException();
    }
}

}  // namespace base
