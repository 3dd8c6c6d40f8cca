// Owned tasks: a coroutine whose owner has gone ends as cancelled at its next resume.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/Task.h"
#include "support/HeadlessLoop.h"

using namespace base;

namespace {

// A service whose calls end one frame after they are made, like a network round trip.
struct LaterService {
    int calls = 0;
    int finished = 0;
    Task<int> Fetch(int value) {
        ++calls;
        co_await NextFrame();
        ++finished;
        co_return value * 2;
    }
};

// An owner that records into itself after each await, as a scene or a game does.
struct Owner {
    Lifetime life;
    std::vector<std::string> log;
    LaterService* service = nullptr;

    std::weak_ptr<char> Liveness() const { return life.Liveness(); }

    Task<int> Work() {
        log.push_back("start");
        const int value = co_await service->Fetch(21);
        log.push_back("got " + std::to_string(value));
        co_await NextFrame();
        log.push_back("end");
        co_return value;
    }
    // Awaits another of its own member coroutines.
    Task<> Outer() {
        co_await Work();
        log.push_back("outer end");
    }
};

// Records what became of a task once it ends.
std::string Outcome(Task<int>& task) {
    if (!task.IsCompleted()) return "running";
    if (task.IsCanceled()) {
        try {
            task.Result();
        } catch (const OwnerGoneException&) {
            return "owner gone";
        } catch (...) {
        }
        return "cancelled";
    }
    return task.IsFaulted() ? "failed" : "value " + std::to_string(task.Result());
}

}  // namespace

TEST(TaskOwner, MemberCoroutinesRunToTheEndWhileTheirOwnerLives) {
    HeadlessLoop loop;
    LaterService service;
    Owner owner;
    owner.service = &service;
    auto task = owner.Work();
    loop.RunFrames(3);
    EXPECT_EQ(Outcome(task), "value 42");
    EXPECT_EQ(owner.log, (std::vector<std::string>{"start", "got 42", "end"}));
}

// The owner goes at each of the points a task can be suspended at; the task must end cancelled
// without touching it (ASan reports any write into the freed owner).
TEST(TaskOwner, AnOwnerDestroyedWhileItsTaskWaitsEndsTheTaskCancelled) {
    struct Case {
        const char* name;
        int framesBeforeDestroy;
    };
    for (const Case c : {Case{"during the service call", 0}, Case{"during its own wait", 1}}) {
        SCOPED_TRACE(c.name);
        HeadlessLoop loop;
        LaterService service;
        auto owner = std::make_unique<Owner>();
        owner->service = &service;
        auto task = owner->Work();
        loop.RunFrames(c.framesBeforeDestroy);
        owner.reset();
        loop.RunFrames(3);
        EXPECT_EQ(Outcome(task), "owner gone");
    }
}

TEST(TaskOwner, TheCancellationUnwindsEveryOwnedFrameAndTheCalleeStillEnds) {
    HeadlessLoop loop;
    LaterService service;
    auto owner = std::make_unique<Owner>();
    owner->service = &service;
    // The callee (another object's coroutine) is not cancelled with the owner: it ends normally.
    std::optional<int> calleeResult;
    auto callee = Start([&]() -> Task<> { calleeResult = co_await service.Fetch(5); });
    auto task = owner->Outer();
    owner.reset();
    loop.RunFrames(3);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_EQ(calleeResult, 10);
}

TEST(TaskOwner, AnOwnerGoneBeforeAReadyAwaitStillStopsTheCoroutine) {
    HeadlessLoop loop;
    struct SelfDestroying {
        Lifetime life;
        std::weak_ptr<char> Liveness() const { return life.Liveness(); }
        bool after = false;
        // Ends its own life (as a scene replaced during a navigation call would), then awaits a
        // completed task: the coroutine must not go on.
        Task<> Run(std::unique_ptr<SelfDestroying>& holder, bool& after) {
            holder.reset();
            co_await CompletedTask();
            after = true;
        }
    };
    auto holder = std::make_unique<SelfDestroying>();
    bool after = false;
    auto task = holder->Run(holder, after);
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_FALSE(after);
}

TEST(TaskOwner, OwnedByBindsALambdaAndEndDisposesEarly) {
    HeadlessLoop loop;
    Lifetime life;
    int steps = 0;
    // Named, so the lambda outlives its coroutine; OwnedBy binds that coroutine's own frame.
    auto body = [&]() -> Task<> {
        ++steps;
        co_await NextFrame();
        ++steps;
        co_await NextFrame();
        ++steps;
    };
    auto task = body().OwnedBy(life.Liveness());
    loop.RunFrames(1);
    EXPECT_EQ(steps, 2);
    life.End();
    EXPECT_FALSE(life.IsAlive());
    loop.RunFrames(2);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(task.IsCanceled());
}

TEST(TaskOwner, OwningStartKeepsTheLambdaAliveAndEndsWithItsOwner) {
    HeadlessLoop loop;
    auto owner = std::make_unique<Owner>();
    int steps = 0;
    auto task = Start(*owner, [&steps, captured = std::string("kept")]() -> Task<> {
        co_await NextFrame();
        steps += captured == "kept" ? 1 : 100;
        co_await NextFrame();
        ++steps;
    });
    loop.RunFrames(1);
    EXPECT_EQ(steps, 1);
    owner.reset();
    loop.RunFrames(2);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(task.IsCanceled());
}

TEST(TaskOwner, UnownedTasksAndCopiedLifetimesAreIndependent) {
    HeadlessLoop loop;
    Lifetime original;
    Lifetime copy = original;
    EXPECT_NE(original.Liveness().lock(), copy.Liveness().lock());
    original.End();
    EXPECT_TRUE(copy.IsAlive());

    // A free coroutine with no owning first parameter is never cancelled by an owner.
    int steps = 0;
    auto task = Start([&]() -> Task<> {
        co_await NextFrame();
        ++steps;
    });
    loop.RunFrames(2);
    EXPECT_EQ(steps, 1);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.IsFaulted());
}

// A function that only hands back another object's task (a navigation, a service call): the owner's
// going must not cut that task short; only the owner's own coroutines end.
TEST(TaskOwner, AnOwningStartLeavesAForwardedTaskOfAnotherObjectToRunItsCourse) {
    HeadlessLoop loop;
    LaterService service;
    auto owner = std::make_unique<Owner>();
    auto forwarded = Start(*owner, [&service]() { return service.Fetch(4); });
    owner.reset();
    loop.RunFrames(2);
    EXPECT_EQ(service.finished, 1);
    EXPECT_TRUE(forwarded.IsCanceled()) << "the start itself still ends with its owner";

    // A coroutine lambda of the owner's, by contrast, stops at its next resume.
    owner = std::make_unique<Owner>();
    int after = 0;
    auto own = Start(*owner, [&service, &after]() -> Task<> {
        co_await service.Fetch(1);
        ++after;
    });
    owner.reset();
    loop.RunFrames(2);
    EXPECT_EQ(service.finished, 2);
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(own.IsCanceled());
}
