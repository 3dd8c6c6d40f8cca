// Coroutine shapes g++ 12 has got wrong, each written here on purpose; the sections carry the
// titles of base/README.md, "Coroutine shapes g++ 12 gets wrong". A shape the compiler handles is
// checked for the right result, so a compiler that starts to mishandle it fails here first. A shape
// it is known to get wrong is kept out of the code, and its check expects the known fault on this
// compiler: when that check fails, the compiler has changed and the rule can be looked at again.
//
// Built three times: with the test build's flags (tests_base), at -O2 with the sanitizers
// (tests_base_o2), and at -O2 without them (tests_base_o2_plain), because the sanitizers hide the
// loop fault below.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/Task.h"
#include "support/HeadlessLoop.h"

using namespace base;

namespace {

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
constexpr bool Gcc12 = true;
#else
constexpr bool Gcc12 = false;
#endif
#if defined(__OPTIMIZE__) && !defined(__OPTIMIZE_SIZE__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool OptimisedWithoutSanitizers = true;
#else
constexpr bool OptimisedWithoutSanitizers = false;
#endif
// g++ 12 frees a task awaited in an if or while condition while it waits, at every level.
constexpr bool KnownConditionFault = Gcc12;
// g++ 12 destroys brace-built temporaries of an awaiting expression twice, at every level.
constexpr bool KnownDoubleDestroy = Gcc12;
// g++ 12 at -O2 and up (the sanitizers hide it) hands an empty copy of a coroutine's local
// shared_ptr (a token) to a call inside a loop, from the second pass on.
constexpr bool KnownLoopCopyFault = Gcc12 && OptimisedWithoutSanitizers;

// What a check that went against its expectation means.
const char* CompilerChanged(bool known) {
    return known ? "this compiler now gets the shape right: see base/README.md before relying on it"
                 : "the compiler mishandled the shape";
}

// Counts live instances: a temporary destroyed twice leaves the count below where it started.
// Nothing but the count, so that a second destruction harms nothing else.
struct Counted {
    static inline int Live = 0;
    int Value = 0;

    explicit Counted(int value) : Value(value) { ++Live; }
    Counted(const Counted& other) : Value(other.Value) { ++Live; }
    Counted(Counted&& other) noexcept : Value(other.Value) { ++Live; }
    Counted& operator=(const Counted&) = default;
    Counted& operator=(Counted&&) = default;
    ~Counted() { --Live; }
};

// A callee that ends a frame later, as a network call or a pause does.
Task<bool> LaterBool(bool value, CancellationToken token = {}) {
    co_await NextFrame(token);
    co_return value;
}

// Holds a Counted across its suspension.
Task<int> LaterValue(Counted counted) {
    co_await NextFrame();
    co_return counted.Value;
}

// Runs frames until `task` ends, at most `limit` of them; whether it ended.
template <class T>
bool RunUntilDone(HeadlessLoop& loop, Task<T>& task, int limit = 20) {
    for (int i = 0; i < limit && !task.IsCompleted(); ++i) loop.RunFrames();
    return task.IsCompleted();
}

}  // namespace

// --- co_await inside a condition -----------------------------------------------------------------
// Reproduced at every level, with or without the sanitizers: in a coroutine that declares nothing
// before it, `if (co_await t)`, `if (!co_await t)` and `while (co_await t)` destroy the awaited task
// too early, while it waits, and resuming it jumps through a dead frame. Not reproduced in lambda
// coroutines, nor once a local is declared before the condition, which is why it went unseen.

namespace {

Task<int> IfOverAnAwait() {
    if (co_await LaterBool(true)) co_return 1;
    co_return 2;
}

Task<int> IfNotOverAnAwait() {
    if (!co_await LaterBool(false)) co_return 3;
    co_return 4;
}

Task<int> WhileOverAnAwait() {
    while (co_await LaterBool(false)) co_return 0;
    co_return 5;
}

// The shape the code uses instead: the result is awaited into a variable, then tested.
Task<int> AwaitedIntoAVariable() {
    const bool value = co_await LaterBool(false);
    if (!value) co_return 6;
    co_return 7;
}

// Runs `shape` to its end on a loop of its own; its result, or -1 when it did not end.
int RunToEnd(Task<int> (*shape)()) {
    HeadlessLoop loop;
    auto task = shape();
    if (!RunUntilDone(loop, task)) return -1;
    return task.Result();
}

}  // namespace

TEST(CoroutinePitfallsDeathTest, ConditionsOverASuspendingAwaitMatchTheKnownCompilerBehaviour) {
    struct Shape {
        const char* Name;
        Task<int> (*Run)();
        int Expected;
    };
    for (const Shape& shape : {Shape{"if", IfOverAnAwait, 1}, Shape{"if not", IfNotOverAnAwait, 3},
                               Shape{"while", WhileOverAnAwait, 5}}) {
        if (KnownConditionFault)
            EXPECT_DEATH(RunToEnd(shape.Run), "") << shape.Name << ": " << CompilerChanged(true);
        else
            EXPECT_EQ(RunToEnd(shape.Run), shape.Expected) << shape.Name << ": " << CompilerChanged(false);
    }
    EXPECT_EQ(RunToEnd(AwaitedIntoAVariable), 6);
}

// Shapes that were not reproduced (a lambda coroutine; locals before the condition; short circuits
// and the conditional operator); these guard them.
TEST(CoroutinePitfalls, SuspendingAwaitsInConditionsOfLambdaCoroutinesSeeTheirValues) {
    HeadlessLoop loop;
    auto task = Start([]() -> Task<std::vector<int>> {
        std::vector<int> seen;
        if (co_await LaterBool(true)) seen.push_back(1);
        int left = 3;
        while (co_await LaterBool(left > 0)) seen.push_back(left--);
        if (!co_await LaterBool(false)) seen.push_back(10);
        const bool both = left == 0 && co_await LaterBool(true);
        seen.push_back(both ? 20 : 21);
        seen.push_back(co_await LaterBool(true) ? co_await LaterValue(Counted(30)) : -1);
        co_return seen;
    });
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), (std::vector<int>{1, 3, 2, 1, 10, 20, 30}));
    EXPECT_EQ(Counted::Live, 0);
}

// The advertisement's shape: a pause that answers false when cancelled, awaited into a variable by
// a member coroutine of an object destroyed meanwhile; the false arrives, and nothing of the object
// is touched after it.
TEST(CoroutinePitfalls, ACancelledPauseAwaitedIntoAVariableStopsBeforeTouchingAGoneObject) {
    struct Advert {
        CancellationTokenSource Lifetime;
        int Steps = 0;
        ~Advert() { Lifetime.Cancel(); }

        static Task<bool> Pause(CancellationToken token) {
            try {
                co_await NextFrame(token);
            } catch (const OperationCanceledException&) {
                co_return false;
            }
            co_return !token.IsCancellationRequested();
        }
        Task<> Run(CancellationToken lifetime) {
            const bool first = co_await Pause(lifetime);
            if (!first) co_return;
            ++Steps;
            const bool second = co_await Pause(lifetime);
            if (!second) co_return;
            ++Steps;
        }
    };
    for (const int frames : {0, 1}) {
        HeadlessLoop loop;
        auto advert = std::make_unique<Advert>();
        auto task = advert->Run(advert->Lifetime.Token());
        loop.RunFrames(frames);
        EXPECT_EQ(advert->Steps, frames);
        advert.reset();
        ASSERT_TRUE(RunUntilDone(loop, task)) << frames;
        task.Result();
        EXPECT_EQ(loop.scheduler.PendingCount(), 0u);
    }
}

// --- Lambdas and aggregates inside a co_await ----------------------------------------------------
// Reproduced at every level: the temporary's members are destroyed twice.

TEST(CoroutinePitfalls, BraceBuiltTemporariesInAnAwaitMatchTheKnownCompilerBehaviour) {
    struct Holder {
        Counted Member;
    };
    auto take = [](Holder holder) -> Task<int> {
        co_await NextFrame();
        co_return holder.Member.Value;
    };
    auto takeFunction = [](std::function<int()> function) -> Task<int> {
        co_await NextFrame();
        co_return function();
    };
    struct Shape {
        const char* Name;
        std::function<Task<int>()> Run;
    };
    const std::vector<Shape> shapes = {
        {"an aggregate argument", [&]() -> Task<int> { co_return co_await take(Holder{Counted(1)}); }},
        {"a lambda argument", [&]() -> Task<int> {
             const Counted counted(2);
             co_return co_await takeFunction([counted] { return counted.Value; });
         }},
        {"a lambda condition of a wait", []() -> Task<int> {
             const Counted counted(3);
             co_await Until([counted] { return counted.Value == 3; });
             co_return 3;
         }},
        {"a lambda handed to Start", []() -> Task<int> {
             const Counted counted(4);
             co_return co_await Start([counted]() -> Task<int> {
                 co_await NextFrame();
                 co_return counted.Value;
             });
         }},
    };
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        HeadlessLoop loop;
        const int before = Counted::Live;
        {
            auto task = shapes[i].Run();
            ASSERT_TRUE(RunUntilDone(loop, task)) << shapes[i].Name;
            EXPECT_EQ(task.Result(), static_cast<int>(i) + 1) << shapes[i].Name;
        }
        const bool destroyedOnce = Counted::Live == before;
        EXPECT_EQ(destroyedOnce, !KnownDoubleDestroy) << shapes[i].Name << ": " << CompilerChanged(KnownDoubleDestroy);
        Counted::Live = before;
    }
}

// The shape the code uses instead: the condition is named first and moved into the wait.
TEST(CoroutinePitfalls, ANamedConditionReleasesItsCapturesOnce) {
    HeadlessLoop loop;
    auto flag = std::make_shared<bool>(false);
    std::weak_ptr<bool> watch = flag;
    CancellationTokenSource source;
    auto task = Start([flag, token = source.Token()]() -> Task<int> {
        std::function<bool()> raised = [flag, counted = Counted(1)] { return *flag && counted.Value == 1; };
        co_await Until(std::move(raised), token);
        std::function<bool()> twoFrames = [flag, text = std::string("a capture long enough to live on the heap"),
                                           frames = 0]() mutable { return !text.empty() && ++frames < 3; };
        co_await While(std::move(twoFrames));
        co_return *flag ? 1 : 0;
    });
    loop.RunFrames(2);
    EXPECT_FALSE(task.IsCompleted());
    *flag = true;
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), 1);
    task = {};
    loop.RunFrames();
    // Only the flag here is left: every copy a wait or the lambda held has gone, once.
    EXPECT_EQ(flag.use_count(), 1);
    flag.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Counted::Live, 0);
}

// The popup's shape: a named wait whose lambda holds a plain pointer; the coroutine's parameter keeps
// the result alive until the wait is over.
TEST(CoroutinePitfalls, ANamedWaitOverAParametersResultSeesItAndReleasesIt) {
    struct Result {
        bool Ready = false;
        int Value = 0;
    };
    auto waitFor = [](std::shared_ptr<Result> source) -> Task<int> {
        Result* result = source.get();
        auto wait = Until([result] { return result->Ready; });
        co_await wait;
        co_return source->Value;
    };
    HeadlessLoop loop;
    auto result = std::make_shared<Result>();
    std::weak_ptr<Result> watch = result;
    auto task = waitFor(result);
    loop.RunFrames(2);
    *result = {true, 7};
    result.reset();
    ASSERT_FALSE(watch.expired());  // the waiting frame still holds it
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), 7);
    task = {};
    EXPECT_TRUE(watch.expired());
}

// --- Braced lists inside a co_await --------------------------------------------------------------
// g++ 12 rejects it ("array used as initializer"), so the build itself catches the shape. The list
// is built in a statement of its own, as here.

TEST(CoroutinePitfalls, AListBuiltBeforeTheAwaitArrivesWhole) {
    auto count = [](nlohmann::ordered_json arguments) -> Task<std::string> {
        co_await NextFrame();
        co_return arguments.dump();
    };
    HeadlessLoop loop;
    auto task = Start([&]() -> Task<std::string> {
        nlohmann::ordered_json arguments = {{"life", 2}, {"newLife", 3}};
        co_return co_await count(std::move(arguments));
    });
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), R"({"life":2,"newLife":3})");
}

// --- Literals in a co_await's arguments ----------------------------------------------------------
// Not reproduced on g++ 12.2 (what was taken for it is the braced list above); these guard the shape.

namespace {

struct CallOptions {
    bool SceneSafe = false;
    int Retries = 0;
};

// A remote call's shape: everything by value, the answer a frame later.
Task<std::string> Call(std::string method, nlohmann::ordered_json arguments, CallOptions options,
                       CancellationToken token, Counted counted) {
    co_await NextFrame(token);
    co_return method + " " + arguments.dump() + " " + (options.SceneSafe ? "safe" : "unsafe") + " " +
        std::to_string(options.Retries) + " " + std::to_string(counted.Value);
}

nlohmann::ordered_json RoomArguments(int roomId) {
    nlohmann::ordered_json arguments;
    arguments["roomId"] = roomId;
    return arguments;
}

}  // namespace

TEST(CoroutinePitfalls, LiteralsAndTemporariesInAnAwaitsArgumentsArriveIntact) {
    HeadlessLoop loop;
    CancellationTokenSource exit;
    const int roomId = 12;
    auto task = Start([&]() -> Task<std::string> {
        co_return co_await Call("declineMultiplayerGame", RoomArguments(roomId),
                                CallOptions{.SceneSafe = true, .Retries = 2}, exit.Token(),
                                Counted(static_cast<int>(std::string("three").size())));
    });
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), R"(declineMultiplayerGame {"roomId":12} safe 2 5)");
    EXPECT_EQ(Counted::Live, 0);
}

TEST(CoroutinePitfalls, TemporariesInAnAwaitsArgumentsAreDestroyedOnceWhenItIsCancelled) {
    HeadlessLoop loop;
    CancellationTokenSource exit;
    auto task = Start([&]() -> Task<std::string> {
        co_return co_await Call(std::string("join") + "Room", RoomArguments(3), CallOptions{}, exit.Token(),
                                Counted(1));
    });
    exit.Cancel();
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_EQ(Counted::Live, 0);
}

// --- Token copies in a loop ----------------------------------------------------------------------
// Reproduced at -O2 and -O3 without the sanitizers: from the second pass on the wait gets an empty
// token, so cancelling does not end the loop (the game hung). Any shared_ptr local does the same.

namespace {

Task<> WaitEachPass(CancellationToken lifetime) {
    const CancellationToken token = lifetime;
    for (int i = 0; i < 100; ++i) co_await DelayRealtime(1.0 / 60.0, token);
}

Task<> NamedWaitEachPass(CancellationToken lifetime) {
    const CancellationToken token = lifetime;
    for (int i = 0; i < 100; ++i) {
        auto wait = NextFrame(token);
        co_await wait;
    }
}

Task<> OneWait(CancellationToken token) { co_await NextFrame(token); }

Task<> CallEachPass(CancellationToken lifetime) {
    const CancellationToken token = lifetime;
    for (int i = 0; i < 100; ++i) co_await OneWait(token);
}

// Cancels `source` after `frames` frames; whether `task` then ended cancelled, with nothing left waiting.
bool EndsCancelled(HeadlessLoop& loop, CancellationTokenSource& source, Task<>& task, int frames) {
    loop.RunFrames(frames);
    source.Cancel();
    return RunUntilDone(loop, task, 5) && task.IsCanceled() && loop.scheduler.PendingCount() == 0;
}

// The same for a looping `shape` started on a loop of its own.
bool EndsCancelled(Task<> (*shape)(CancellationToken), int frames) {
    HeadlessLoop loop;
    CancellationTokenSource source;
    auto task = shape(source.Token());
    return EndsCancelled(loop, source, task, frames);
}

// Whether a child process ended any other way than exiting with 0.
bool DidNotEndWell(int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; }

}  // namespace

// Where the fault is known the shapes run in a child process: the lost token can come with a
// corrupted one, and the child may die of it.
TEST(CoroutinePitfallsDeathTest, LoopsOverALocalTokenCopyMatchTheKnownCompilerBehaviour) {
    struct Shape {
        const char* Name;
        Task<> (*Run)(CancellationToken);
    };
    for (const Shape& shape : {Shape{"a wait built each pass", WaitEachPass},
                               Shape{"a named wait built each pass", NamedWaitEachPass},
                               Shape{"a call each pass", CallEachPass}}) {
        for (const int frames : {1, 2}) {
            if (KnownLoopCopyFault)
                EXPECT_EXIT(std::_Exit(EndsCancelled(shape.Run, frames) ? 0 : 1), DidNotEndWell, "")
                    << shape.Name << " cancelled after " << frames << " frames: " << CompilerChanged(true);
            else
                EXPECT_TRUE(EndsCancelled(shape.Run, frames))
                    << shape.Name << " cancelled after " << frames << " frames: " << CompilerChanged(false);
        }
    }
}

// The shapes the code uses instead: the token read from its source (or a parameter) at each wait,
// or the wait in a coroutine of its own that reads the token itself.
TEST(CoroutinePitfalls, LoopsThatReadTheirTokenAtEachWaitAreCancelled) {
    struct Owner {
        CancellationTokenSource Source;
        int Passes = 0;
        CancellationToken Token() const { return Source.Token(); }

        Task<> RevealAfter(double seconds) {
            co_await DelayRealtime(seconds, Token());
            ++Passes;
        }
        Task<> FromTheOwner() {
            for (int i = 0; i < 100; ++i) {
                co_await NextFrame(Token());
                ++Passes;
            }
        }
        Task<> InACoroutineOfItsOwn() {
            for (int i = 0; i < 100; ++i) co_await RevealAfter(1.0 / 60.0);
        }
        Task<> FromAParameter(CancellationToken token) {
            for (int i = 0; i < 100; ++i) {
                co_await NextFrame(token);
                ++Passes;
            }
        }
        Task<> ThroughAReference(CancellationToken lifetime) {
            const CancellationToken& token = lifetime;
            while (true) {
                co_await Delay(std::chrono::milliseconds(5000), token);
                ++Passes;
            }
        }
    };
    struct Shape {
        const char* Name;
        std::function<Task<>(Owner&)> Run;
    };
    for (const Shape& shape : {Shape{"the owner's token", [](Owner& o) { return o.FromTheOwner(); }},
                               Shape{"a coroutine of its own", [](Owner& o) { return o.InACoroutineOfItsOwn(); }},
                               Shape{"a parameter", [](Owner& o) { return o.FromAParameter(o.Token()); }},
                               Shape{"a reference", [](Owner& o) { return o.ThroughAReference(o.Token()); }}}) {
        for (const int frames : {1, 3}) {
            HeadlessLoop loop;
            Owner owner;
            auto task = shape.Run(owner);
            EXPECT_TRUE(EndsCancelled(loop, owner.Source, task, frames)) << shape.Name << " after " << frames;
            EXPECT_LE(owner.Passes, frames) << shape.Name;
        }
    }
}

// --- Capturing coroutine lambdas -----------------------------------------------------------------
// Not a compiler fault: the closure is a temporary that dies at the end of the call's statement
// while the frame still points at it (ASan reports stack-use-after-scope). Start keeps it alive.

TEST(CoroutinePitfalls, StartKeepsALambdasCapturesAliveAcrossSuspensions) {
    HeadlessLoop loop;
    auto shared = std::make_shared<int>(40);
    std::weak_ptr<int> watch = shared;
    auto task = Start([shared = std::move(shared), counted = Counted(2),
                       text = std::string("captured text that lives on the heap")]() -> Task<std::string> {
        co_await NextFrame();
        co_await NextFrame();
        co_return text + " " + std::to_string(*shared + counted.Value);
    });
    EXPECT_FALSE(watch.expired());
    ASSERT_TRUE(RunUntilDone(loop, task));
    EXPECT_EQ(task.Result(), "captured text that lives on the heap 42");
    task = {};
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(Counted::Live, 0);
}
