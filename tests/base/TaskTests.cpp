/*
 * Runs coroutine tasks on a headless loop, one fixed frame at a time, and checks when they resume,
 * how they end and what becomes of their failures. A task runs at once up to its first wait; after
 * that the scheduler resumes it from inside RunFrames, so most tests start a task, run some frames
 * and compare a log stamped with frame numbers. The later tests cover cancellation tokens: their
 * callbacks, linked sources and timed cancellation, which counts on the same scheduler. A step is
 * a sixtieth of a second, which is where the expected frame numbers come from.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/Task.h"
#include "support/HeadlessLoop.h"

using namespace base;
using namespace std::chrono_literals;

namespace {

// A headless loop that keeps a log of what ran, stamped with the frame number.
struct Frames : HeadlessLoop {
    std::vector<std::string> log;

    // The stamp is the clock's frame count, so "0:" marks what ran before the first frame and "1:"
    // what ran during it.
    void Note(const std::string& entry) { log.push_back(std::to_string(clock.FrameCount()) + ":" + entry); }
};

// The loop is held by reference across each wait, so it must outlive the task. With frames at zero
// the coroutine would end without suspending.
Task<int> AddAfterFrames(Frames& f, int a, int b, int frames) {
    for (int i = 0; i < frames; ++i) co_await NextFrame();
    f.Note("child done");
    co_return a + b;
}

// The wait comes before the throw, so the call itself returns a running task and the failure
// arises in the first frame.
Task<> Fails(Frames& f) {
    co_await NextFrame();
    f.Note("throwing");
    throw ArgumentException("bad value");
}

}  // namespace

TEST(Task, StartsEagerlyAndRunsToItsFirstSuspension) {
    Frames f;
    // A coroutine lambda reads its captures through the lambda object, not its own frame. The
    // temporary passed here is gone after this statement, yet "after" still uses f, so this relies
    // on Start keeping the lambda alive.
    auto task = Start([&]() -> Task<> {
        f.Note("before");
        co_await NextFrame();
        f.Note("after");
    });
    EXPECT_EQ(f.log, (std::vector<std::string>{"0:before"}));
    EXPECT_FALSE(task.IsCompleted());
    f.RunFrames();
    EXPECT_EQ(f.log, (std::vector<std::string>{"0:before", "1:after"}));
    EXPECT_TRUE(task.IsCompleted());
}

TEST(Task, ResumesInTheDocumentedOrderWithinAndAcrossFrames) {
    Frames f;
    // Begun in this order; the frame's order is posted work, delays, next frame, conditions,
    // then end of frame after everything else.
    auto endOfFrame = Start([&]() -> Task<> {
        // Begun first but logged last in frame 1, which shows that the kind of wait decides the
        // order before the order of starting does.
        co_await EndOfFrame();
        f.Note("end of frame");
    });
    auto nextFrame = Start([&]() -> Task<> {
        co_await NextFrame();
        f.Note("next frame A");
        // This wait begins while frame 1 is resuming its next-frame waiters, so it ends in frame
        // 2.
        co_await NextFrame();
        f.Note("next frame A again");
    });
    auto condition = Start([&]() -> Task<> {
        // False at the await and in frame 1, true in frame 2, where conditions are looked at after
        // the next-frame waiters; hence "2:until" follows "2:next frame A again".
        co_await Until([&] { return f.clock.FrameCount() >= 2; });
        f.Note("until");
    });
    auto delay = Start([&]() -> Task<> {
        // Exactly one step long, so it is due in frame 1.
        co_await DelayRealtime(1.0 / 60.0);
        f.Note("delay");
    });
    auto nextFrameB = Start([&]() -> Task<> {
        co_await NextFrame();
        f.Note("next frame B");
    });
    // Queued after all the waits above and still the first to run in the frame.
    f.scheduler.Post([&] { f.Note("posted"); });
    f.RunFrames(3);
    EXPECT_EQ(f.log, (std::vector<std::string>{"1:posted", "1:delay", "1:next frame A", "1:next frame B",
                                               "1:end of frame", "2:next frame A again", "2:until"}));
}

TEST(Task, WaitBegunDuringAPassIsLookedAtNextFrame) {
    Frames f;
    auto task = Start([&]() -> Task<> {
        co_await NextFrame();
        f.Note("one");
        // If the pass also took up waits added while it runs, "two" would be logged in frame 1 as
        // well.
        co_await NextFrame();
        f.Note("two");
        co_await Until([] { return false; });
    });
    f.RunFrames();
    EXPECT_EQ(f.log, (std::vector<std::string>{"1:one"}));
    f.RunFrames();
    EXPECT_EQ(f.log, (std::vector<std::string>{"1:one", "2:two"}));
}

TEST(Task, AwaitingATaskResumesTheAwaiterInTheSamePassItEnds) {
    Frames f;
    auto parent = Start([&]() -> Task<int> {
        // The child ends in frame 2 and the parent goes on in that same frame, with no extra frame
        // for the handover. The result is (2 + 3) * 10 = 50.
        int sum = co_await AddAfterFrames(f, 2, 3, 2);
        f.Note("parent got " + std::to_string(sum));
        co_return sum * 10;
    });
    f.RunFrames();
    EXPECT_FALSE(parent.IsCompleted());
    f.RunFrames();
    ASSERT_TRUE(parent.IsCompleted());
    EXPECT_EQ(parent.Result(), 50);
    EXPECT_EQ(f.log, (std::vector<std::string>{"2:child done", "2:parent got 5"}));
}

TEST(Task, AwaitingACompletedTaskDoesNotSuspend) {
    Frames f;
    // The lambda has no captures and the coroutine finishes within the call, so it needs neither
    // Start nor a name.
    auto task = []() -> Task<int> { co_return co_await FromResult(7); }();
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_EQ(task.Result(), 7);
}

TEST(Task, FailuresTravelThroughAwaitsToTheOutermostAwaiter) {
    Frames f;
    auto outer = Start([&]() -> Task<std::string> {
        auto middle = Start([&]() -> Task<> { co_await Fails(f); });
        try {
            // The exception is thrown in Fails, leaves middle because nothing there catches it,
            // and is thrown again here with its type intact.
            co_await middle;
        } catch (const ArgumentException& e) {
            co_return std::string("caught ") + e.what();
        }
        co_return "not caught";
    });
    f.RunFrames();
    ASSERT_TRUE(outer.IsCompleted());
    EXPECT_EQ(outer.Result(), "caught bad value");
}

TEST(Task, ResultRethrowsTheFailureOfAFaultedTask) {
    Frames f;
    auto task = Fails(f);
    f.RunFrames();
    ASSERT_TRUE(task.IsFaulted());
    // Faulted and cancelled are separate ends; an ordinary exception sets the first but not the
    // second.
    EXPECT_FALSE(task.IsCanceled());
    EXPECT_THROW(task.Result(), ArgumentException);
}

TEST(Task, DetachedFailureGoesToTheUnhandledHandlerOnce) {
    Frames f;
    std::vector<std::string> reported;
    f.scheduler.SetUnhandledExceptionHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    // After Detach no task object is left to ask for the result, so the handler is the one place
    // where this failure can show up.
    Fails(f).Detach();
    EXPECT_TRUE(reported.empty());
    // The throw happens in frame 1; the two further frames would reveal a second report.
    f.RunFrames(3);
    EXPECT_EQ(reported, std::vector<std::string>{"bad value"});
}

TEST(Task, AnObservedFailureIsNotReported) {
    Frames f;
    int reports = 0;
    f.scheduler.SetUnhandledExceptionHandler([&](std::exception_ptr) { ++reports; });
    {
        auto task = Fails(f);
        f.RunFrames();
        // Asking for the result counts as observing the failure, so letting go of the task at the
        // end of this scope reports nothing.
        EXPECT_THROW(task.Result(), ArgumentException);
    }
    {
        // The same failure, but its result is not asked for before the task goes out of scope.
        // This one makes the single report expected below.
        auto unobserved = Fails(f);
        f.RunFrames();
    }
    EXPECT_EQ(reports, 1);
}

// Every kind of wait, cancelled while it waits: the waiter resumes at the next Update with
// TaskCanceledException, and a wait on an already cancelled token never suspends.
TEST(Task, EveryWaitEndsWithTaskCanceledWhenItsTokenIsCancelled) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Wait (*make)(CancellationToken);
    };
    const Case cases[] = {
        {"next frame", [](CancellationToken t) { return NextFrame(t); }},
        {"end of frame", [](CancellationToken t) { return EndOfFrame(t); }},
        {"real delay", [](CancellationToken t) { return Delay(10s, t); }},
        {"scaled delay", [](CancellationToken t) { return DelayScaled(10.0, t); }},
        {"until", [](CancellationToken t) { return Until([] { return false; }, t); }},
        {"while", [](CancellationToken t) { return While([] { return true; }, t); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new loop for each case puts the frame count back to zero, which the expected "canceled
        // at 1" depends on.
        Frames f;
        CancellationTokenSource source;
        std::string outcome = "running";
        auto task = Start([&]() -> Task<> {
            try {
                // A next-frame or end-of-frame wait would end by itself; cancel before the frame.
                co_await c.make(source.Token());
                outcome = "resumed";
            } catch (const TaskCanceledException&) {
                outcome = "canceled at " + std::to_string(f.clock.FrameCount());
            }
        });
        // Cancelling does not resume the waiter on the spot: the outcome stays "running" until the
        // next frame, so Cancel does not run the waiting coroutine's code inside the caller.
        source.Cancel();
        EXPECT_EQ(outcome, "running");
        f.RunFrames();
        EXPECT_EQ(outcome, "canceled at 1");
        // A cancelled wait must also leave the scheduler's lists, or the ten-second delays would
        // stay pending.
        EXPECT_EQ(f.scheduler.PendingCount(), 0u);

        std::string early = "running";
        // The source is already cancelled here, so the exception comes out of the await during
        // Start and no frame is run.
        auto already = Start([&]() -> Task<> {
            try {
                co_await c.make(source.Token());
                early = "resumed";
            } catch (const TaskCanceledException&) {
                early = "canceled";
            }
        });
        EXPECT_EQ(early, "canceled");
    }
}

TEST(Task, DelaysFollowTheirOwnTimeAndDueOrder) {
    Frames f;
    // The lambda is named so that its captures outlive the coroutines made from it. The name and
    // the wait are taken by value and so live in each coroutine's frame.
    auto wait = [&](std::string name, Wait w) -> Task<> {
        co_await std::move(w);
        f.Note(name);
    };
    auto a = wait("real 50ms", Delay(50ms));
    auto b = wait("real 20ms", Delay(20ms));
    auto c = wait("scaled 20ms", DelayScaled(0.02));
    auto zero = wait("zero", Delay(0ms));  // does not suspend at all
    f.clock.SetTimeScale(0);               // scaled time stands still
    // With steps of about 16.7 ms, 20 ms is reached in frame 2 and 50 ms in frame 3. Scaled time
    // gains nothing in these six frames.
    f.RunFrames(6);
    f.clock.SetTimeScale(1);
    // Scaled time starts moving in frame 7 with 16.7 ms and passes 20 ms in frame 8.
    f.RunFrames(2);
    EXPECT_EQ(f.log, (std::vector<std::string>{"0:zero", "2:real 20ms", "3:real 50ms", "8:scaled 20ms"}));
}

TEST(Task, FiveHundredMillisecondsAreThirtyFixedFrames) {
    Frames f;
    bool done = false;
    auto task = Start([&]() -> Task<> {
        co_await Delay(500ms);
        done = true;
    });
    // 29 steps make about 483 ms; the thirtieth reaches 500.
    f.RunFrames(29);
    EXPECT_FALSE(done);
    f.RunFrames();
    EXPECT_TRUE(done);
}

TEST(Task, UntilAndWhileAreCheckedFirstAtOnceThenOncePerFrame) {
    Frames f;
    int checks = 0;
    int value = 0;
    auto task = Start([&]() -> Task<> {
        co_await Until([&] {
            ++checks;
            return value >= 2;
        });
        f.Note("until");
        co_await While([&] { return value < 4; });
        f.Note("while");
    });
    EXPECT_EQ(checks, 1);
    // The checks see 0 at the await, 1 in frame 1 and 2 in frame 2, which makes three. While then
    // begins with value 2 and ends in frame 4, when value is 4.
    for (int frame = 0; frame < 5; ++frame) {
        ++value;
        f.RunFrames();
    }
    EXPECT_EQ(checks, 3);
    EXPECT_EQ(f.log, (std::vector<std::string>{"2:until", "4:while"}));
}

TEST(Task, AConditionThatThrowsFailsTheWaiter) {
    Frames f;
    int frames = 0;
    auto task = Start([&]() -> Task<> {
        co_await Until([&] {
            // The counter counts checks, and the first is made at the await itself, so the third
            // falls in frame 2.
            if (++frames == 3) throw InvalidOperationException("condition broke");
            return false;
        });
    });
    f.RunFrames(3);
    ASSERT_TRUE(task.IsFaulted());
    EXPECT_THROW(task.Result(), InvalidOperationException);
}

TEST(Task, DestroyingTheSchedulerUnwindsSuspendedTasksWithoutLeaks) {
    // Declared outside the block so that it is still there when the loop's destruction writes to
    // it.
    std::vector<std::string> log;
    {
        Frames f;
        Start([&]() -> Task<> {
            struct Guard {
                std::vector<std::string>& log;
                ~Guard() { log.push_back("locals destroyed"); }
            } guard{log};
            try {
                // No frame is run, so the wait can end only through the destruction of the
                // scheduler.
                co_await Delay(1h);
            } catch (const TaskCanceledException&) {
                log.push_back("canceled");
            }
            // The cancellation thrown here is not caught, so it leaves the coroutine and destroys
            // the guard.
            co_await NextFrame();  // a wait begun while unwinding ends at once, cancelled
            log.push_back("unreachable");
        }).Detach();
        // The log has no "reported" entry: a detached task that ends as cancelled is not treated
        // as an unhandled failure.
        f.scheduler.SetUnhandledExceptionHandler([&](std::exception_ptr) { log.push_back("reported"); });
    }
    EXPECT_EQ(log, (std::vector<std::string>{"canceled", "locals destroyed"}));
}

TEST(CancellationToken, RegistrationsRunOnceInOrderAndCanBeUndone) {
    CancellationTokenSource source;
    std::vector<int> calls;
    auto first = source.Token().Register([&] { calls.push_back(1); });
    auto second = source.Token().Register([&] { calls.push_back(2); });
    auto third = source.Token().Register([&] { calls.push_back(3); });
    second.Dispose();
    source.Cancel();
    // The second Cancel must not run the callbacks again.
    source.Cancel();
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    // Registering on a source that is already cancelled runs the callback at once, inside
    // Register.
    auto late = source.Token().Register([&] { calls.push_back(4); });
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
    EXPECT_THROW(source.Token().ThrowIfCancellationRequested(), OperationCanceledException);
}

TEST(CancellationToken, DefaultTokenIsNeverCancelled) {
    CancellationToken none = CancellationToken::None();
    EXPECT_FALSE(none.CanBeCanceled());
    EXPECT_FALSE(none.IsCancellationRequested());
    bool ran = false;
    // Registering on a token that cannot be cancelled is allowed; the callback simply does not
    // run.
    auto registration = none.Register([&] { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(CancellationToken, LinkedSourceFollowsAnyParentButNotTheOtherWay) {
    CancellationTokenSource a, b;
    auto linked = CancellationTokenSource::CreateLinkedTokenSource({a.Token(), b.Token()});
    linked.Cancel();
    EXPECT_FALSE(a.IsCancellationRequested());

    auto linked2 = CancellationTokenSource::CreateLinkedTokenSource({a.Token(), b.Token()});
    EXPECT_FALSE(linked2.IsCancellationRequested());
    b.Cancel();
    EXPECT_TRUE(linked2.Token().IsCancellationRequested());

    // A parent that is already cancelled makes the new source start out cancelled.
    auto linked3 = CancellationTokenSource::CreateLinkedTokenSource({b.Token()});
    EXPECT_TRUE(linked3.IsCancellationRequested());
}

// The linked source is destroyed before its parent, so it must take back what it registered there.
TEST(CancellationToken, LinkedSourceOutlivedByParentLeavesNoCallbackBehind) {
    CancellationTokenSource parent;
    { auto linked = CancellationTokenSource::CreateLinkedTokenSource({parent.Token()}); }
    parent.Cancel();  // must not touch the freed linked state
    EXPECT_TRUE(parent.IsCancellationRequested());
}

TEST(CancellationToken, CancelAfterCountsRealTimeOnTheScheduler) {
    Frames f;
    CancellationTokenSource source;
    source.CancelAfter(100ms);
    // 100 ms is six steps: five make about 83 ms.
    f.RunFrames(5);
    EXPECT_FALSE(source.IsCancellationRequested());
    f.RunFrames(1);
    EXPECT_TRUE(source.IsCancellationRequested());

    CancellationTokenSource now;
    // A zero delay cancels inside the call, without a frame.
    now.CancelAfter(0ms);
    EXPECT_TRUE(now.IsCancellationRequested());
}

TEST(CancellationToken, CancelAfterEndsAWaitingTask) {
    Frames f;
    CancellationTokenSource source;
    source.CancelAfter(50ms);
    auto task = Start([&]() -> Task<> { co_await Until([] { return false; }, source.Token()); });
    f.RunFrames(3);
    EXPECT_FALSE(task.IsCompleted());
    f.RunFrames(1);  // the cancellation is posted in frame 3 and resumes the waiter in frame 4
    EXPECT_TRUE(task.IsCanceled());
}

TEST(Task, WorkFinishedOnAnotherThreadResumesOnTheMainThread) {
    Frames f;
    // An awaitable completed by a worker thread, which hands the resumption to the scheduler.
    struct OnWorker {
        Scheduler& scheduler;
        std::thread* worker;
        bool await_ready() { return false; }
        // The worker does not resume the coroutine itself; it posts the resumption, which then
        // runs inside a frame. Capturing this is sound because the awaitable lives in the
        // suspended coroutine's frame.
        void await_suspend(std::coroutine_handle<> handle) {
            *worker = std::thread([this, handle] { scheduler.Post([handle] { handle.resume(); }); });
        }
        void await_resume() {}
    };
    std::thread worker;
    std::thread::id resumedOn;
    auto task = Start([&]() -> Task<> {
        co_await OnWorker{f.scheduler, &worker};
        resumedOn = std::this_thread::get_id();
    });
    // Joining makes sure the resumption has been posted before the frame runs; without it the
    // frame could find nothing to do.
    worker.join();
    EXPECT_FALSE(task.IsCompleted()) << "nothing resumes outside a frame";
    f.RunFrames();
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}
