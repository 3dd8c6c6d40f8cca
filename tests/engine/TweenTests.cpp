/*
 * Checks single tweens and the manager that runs them: values over time, delays, loops, playback
 * control, callbacks, failures, targets and the calm and still modes. Each test sets up tweens on
 * boxed values, runs a TweenLoop for a number of 1/60 s frames and compares the values and states
 * with ones worked out from elapsed time. Values in mid-flight are compared with a tolerance,
 * while ends are mostly compared exactly because a tween has to land on its target. Unless
 * auto-kill is off, a completed tween leaves the manager and its handle turns inactive, which
 * decides what a test may still do with it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <tweeny/easing.h>

#include "TweenTestSupport.h"
#include "base/EnumNames.h"
#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/Ease.h"
#include "engine/Stage.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"

using namespace engine;

namespace {
using Strings = std::vector<std::string>;
}  // namespace

// --- values over frames and the ends of every ease ---

TEST(Tween, LinearValuesFollowTheFramesAndEndExactlyOnTheTarget) {
    TweenLoop loop;
    Box<float> box;
    // 60 units in 60 frames is one unit a frame, so the value should equal the frame number.
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 60.0f, 1.0);
    tween->SetEase(Ease::Linear);
    for (int frame = 1; frame < 60; ++frame) {
        loop.Frame();
        ASSERT_NEAR(box.value, static_cast<float>(frame), 1e-3) << "frame " << frame;
        ASSERT_NEAR(tween->Elapsed(), frame / 60.0, 1e-9);
    }
    // After 59 frames the tween must still be running, so the next frame alone brings the end.
    EXPECT_TRUE(tween->IsPlaying());
    loop.Frame();
    // Exact, unlike the checks above: accumulated frame times must not leave the value just short
    // of the target.
    EXPECT_EQ(box.value, 60.0f);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_FALSE(tween->IsActive());  // auto-killed
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}

TEST(Tween, EasedValuesFollowTweenysCurve) {
    TweenLoop loop;
    Box<float> box;
    box.value = 20.0f;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 120.0f, 0.5);
    tween->SetEase(Ease::OutCubic);
    for (int frame = 1; frame < 30; ++frame) {
        loop.Frame();
        // The library's own curve serves as the reference, run from 20 to 120 at the same fraction
        // of the 30 frames.
        float expected = tweeny::easing::cubicOut.run(static_cast<float>(frame / 30.0), 20.0f, 120.0f);
        ASSERT_NEAR(box.value, expected, 1e-3) << "frame " << frame;
    }
    loop.Frame();
    EXPECT_EQ(box.value, 120.0f);
}

TEST(Tween, DefaultEaseIsOutQuadAndCanBeChanged) {
    TweenLoop loop;
    Box<float> a, b;
    loop.tweens.To<float>(a.Get(), a.Set(), 1.0f, 1.0);
    // The default changes between the two creations and before any frame runs. The first tween
    // still follows OutQuad, so the ease is settled when a tween is made.
    loop.tweens.SetDefaultEase(Ease::Linear);
    loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 1.0);
    loop.Frame(15);
    // A quarter of the way, OutQuad gives 1 - 0.75 * 0.75 = 0.4375, while linear gives 0.25.
    EXPECT_NEAR(a.value, 1 - 0.75f * 0.75f, 1e-5);
    EXPECT_NEAR(b.value, 0.25f, 1e-5);
}

TEST(Tween, EveryEaseStartsAndEndsExactly) {
    // Walks the enum's name table, so an ease listed there is covered without touching this test.
    for (const auto& [ease, name] : base::EnumNames<Ease>::Members) {
        SCOPED_TRACE(std::string(name));
        EXPECT_EQ(EaseCurve(ease, 0.0f), 0.0f);
        EXPECT_EQ(EaseCurve(ease, 1.0f), 1.0f);
        // Progress outside 0 to 1 is clamped to the nearer end rather than extrapolated along the
        // curve.
        EXPECT_EQ(EaseCurve(ease, -0.5f), 0.0f);
        EXPECT_EQ(EaseCurve(ease, 1.5f), 1.0f);

        // One loop forward, then back: the value lands exactly on the target, then on the start.
        TweenLoop loop;
        Box<glm::vec4> box;
        box.value = {0.1f, 0.2f, 0.3f, 0.4f};
        // Most of these decimals have no exact float form, so computing start plus difference
        // could miss the target by a rounding step. The exact comparisons below would catch that.
        const glm::vec4 start = box.value, end{0.7f, 12.3f, -3.7f, 1.0f};
        auto tween = loop.tweens.To<glm::vec4>(box.Get(), box.Set(), end, 0.25);
        tween->SetEase(ease).SetLoops(2, LoopType::Yoyo).OnStepComplete([&] {
            // The callback also runs when the second loop ends, but by then the value is back at
            // the start, so only the first end is checked here.
            if (tween->CompletedLoops() == 1) {
                EXPECT_EQ(box.value, end);
            }
        });
        loop.Frame(15);
        EXPECT_EQ(box.value, end);
        loop.Frame(15);
        EXPECT_EQ(box.value, start);
        EXPECT_TRUE(tween->IsComplete());
    }
}

// Vectors are interpolated component by component: halfway to (3, 6, 9), z is 4.5.
TEST(Tween, AnimatesEveryValueKind) {
    TweenLoop loop;
    Box<glm::vec2> v2;
    Box<glm::vec3> v3;
    loop.tweens.To<glm::vec2>(v2.Get(), v2.Set(), {2, 4}, 0.5)->SetEase(Ease::Linear);
    loop.tweens.To<glm::vec3>(v3.Get(), v3.Set(), {3, 6, 9}, 0.5)->SetEase(Ease::Linear);
    loop.Frame(15);
    EXPECT_NEAR(v2.value.x, 1.0f, 1e-5);
    EXPECT_NEAR(v2.value.y, 2.0f, 1e-5);
    EXPECT_NEAR(v3.value.z, 4.5f, 1e-5);
    loop.Frame(15);
    EXPECT_EQ(v2.value, glm::vec2(2, 4));
    EXPECT_EQ(v3.value, glm::vec3(3, 6, 9));
}

// --- start values, delays, from and relative ---

TEST(Tween, DelayWaitsAndTheStartValueIsReadWhenTheDelayEnds) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 100.0f, 0.5);
    tween->SetEase(Ease::Linear).SetDelay(0.5).OnStart(loop.Note("start"));
    loop.Frame(10);
    box.value = 40.0f;  // changed during the delay: the tween starts from here
    // Frame 29 is one short of the 0.5 s delay, so the tween has not started and leaves the value
    // set by hand alone.
    loop.Frame(19);
    EXPECT_FALSE(tween->HasStarted());
    EXPECT_NEAR(tween->ElapsedDelay(), 29 / 60.0, 1e-9);
    EXPECT_EQ(box.value, 40.0f);
    loop.Frame();  // the delay ends exactly: the start value is shown
    EXPECT_TRUE(tween->HasStarted());
    EXPECT_EQ(box.value, 40.0f);
    // Half of the 0.5 s duration takes the value from 40 to 40 + 60 / 2 = 70. Had the start been
    // read at creation, it would be 50.
    loop.Frame(15);
    EXPECT_NEAR(box.value, 70.0f, 1e-3);
    loop.Frame(15);
    EXPECT_EQ(box.value, 100.0f);
    // OnStart belongs to the end of the delay, frame 30, and not to the first frame the tween
    // waits in.
    EXPECT_EQ(loop.log, (Strings{"30:start"}));
}

TEST(Tween, FromTweenShowsTheFromValueAtOnceAndEndsOnTheValueItHadBefore) {
    TweenLoop loop;
    Box<float> box;
    box.value = 5.0f;
    // The given value is the start here, and the 5 already in the box becomes the end. It has to
    // be read before the setter overwrites it with 1000.
    auto tween = loop.tweens.From<float>(box.Get(), box.Set(), 1000.0f, 0.5);
    tween->SetEase(Ease::OutCirc).SetDelay(0.25);
    // No frame has run yet and the delay is still ahead, but the from value must already be
    // visible.
    EXPECT_EQ(box.value, 1000.0f);
    loop.Frame(15);
    EXPECT_EQ(box.value, 1000.0f);
    // These 15 frames use half of the duration, so the value is strictly between both ends.
    loop.Frame(15);
    EXPECT_GT(box.value, 5.0f);
    EXPECT_LT(box.value, 1000.0f);
    loop.Frame(15);
    EXPECT_EQ(box.value, 5.0f);
}

TEST(Tween, RelativeEndIsAddedToTheStartValue) {
    TweenLoop loop;
    Box<glm::vec2> box;
    box.value = {10, 20};
    auto tween = loop.tweens.To<glm::vec2>(box.Get(), box.Set(), {1, -5}, 0.1);
    // Set after creation but before the first frame, in time for the end to become (10 + 1, 20 -
    // 5) = (11, 15).
    tween->SetRelative();
    loop.Frame(6);
    EXPECT_EQ(box.value, glm::vec2(11, 15));
}

// --- loops ---

TEST(Tween, LoopsRestartYoyoAndIncrementAsAsked) {
    struct Case {
        LoopType type;
        // After frames 3, 6, 9, 12, 15, 18 (0.1 s loops of 0 -> 2); a loop's end reached exactly
        // shows the next loop's beginning, and only the last loop stays on its end.
        std::vector<float> expected;
    };
    // Incremental loops each continue from the last end: 0 to 2, 2 to 4, 4 to 6. With three loops
    // a yoyo finishes on its target, since the third runs forward again.
    const std::vector<Case> cases{
        {LoopType::Restart, {1, 0, 1, 0, 1, 2}},
        {LoopType::Yoyo, {1, 2, 1, 0, 1, 2}},
        {LoopType::Incremental, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        TweenLoop loop;
        Box<float> box;
        int steps = 0;
        auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 2.0f, 0.1);
        tween->SetEase(Ease::Linear).SetLoops(3, c.type).OnStepComplete([&] { ++steps; });
        for (float expected : c.expected) {
            // Three frames are half a loop, so the checks alternate between a loop's middle and
            // its end.
            loop.Frame(3);
            EXPECT_NEAR(box.value, expected, 1e-4);
        }
        EXPECT_EQ(box.value, c.expected.back());  // exact at the end
        // The last loop counts as a step too, along with the two before it.
        EXPECT_EQ(steps, 3);
        EXPECT_EQ(tween->CompletedLoops(), 3);
        EXPECT_TRUE(tween->IsComplete());
    }
}

TEST(Tween, RestartLoopsBeginEachLoopFromTheStartValueReadOnce) {
    TweenLoop loop;
    Box<float> box;
    box.value = 3.0f;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 4.0f, 0.1);
    tween->SetEase(Ease::Linear).SetLoops(2);
    // A loop is 6 frames, so this is a sixth of the way from 3 to 4 again. Reading the start anew
    // at the loop's end would find 4 and leave nothing to animate.
    loop.Frame(7);  // one frame into the second loop
    EXPECT_NEAR(box.value, 3.0f + 1.0f / 6.0f, 1e-4);
}

TEST(Tween, EndlessLoopsNeverComplete) {
    TweenLoop loop;
    Box<float> box;
    int steps = 0;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.5);
    tween->SetEase(Ease::Linear).SetLoops(-1, LoopType::Yoyo).OnStepComplete([&] { ++steps; });
    // A loop is 30 frames, so 41 loops are complete. After an odd number of them a yoyo is on its
    // way back, and half of that way is 0.5.
    loop.Frame(30 * 41 + 15);  // halfway back in the 42nd loop
    EXPECT_EQ(steps, 41);
    EXPECT_EQ(tween->CompletedLoops(), 41);
    EXPECT_NEAR(box.value, 0.5f, 1e-3);
    EXPECT_TRUE(tween->IsPlaying());
    EXPECT_FALSE(tween->IsComplete());
    EXPECT_EQ(tween->Loops(), -1);
    tween->Complete();  // no end to go to
    EXPECT_TRUE(tween->IsActive());
    EXPECT_FALSE(tween->IsComplete());
}

// --- control ---

TEST(Tween, PauseAndPlayStopAndResumeTime) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 1.0);
    tween->SetEase(Ease::Linear);
    loop.Frame(10);
    tween->Pause();
    EXPECT_FALSE(tween->IsPlaying());
    loop.Frame(20);
    EXPECT_NEAR(box.value, 10 / 60.0f, 1e-4);
    tween->Play();
    // 10 frames ran before the pause and 49 run now. With the 20 paused frames left out that is 59
    // of 60, so the tween is still active.
    loop.Frame(49);
    EXPECT_TRUE(tween->IsActive());
    loop.Frame();
    EXPECT_EQ(box.value, 1.0f);
    EXPECT_FALSE(tween->IsActive());
}

TEST(Tween, RestartGoesBackToTheStartAndWaitsTheDelayAgain) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.5);
    tween->SetEase(Ease::Linear).SetDelay(0.1);
    loop.Frame(6 + 15);
    EXPECT_NEAR(box.value, 0.5f, 1e-4);
    // The start value is written during the call itself, before another frame runs.
    tween->Restart();
    EXPECT_EQ(box.value, 0.0f);
    // The 6 frames of the delay pass again before the value moves.
    loop.Frame(6);
    EXPECT_EQ(box.value, 0.0f);
    loop.Frame(15);
    EXPECT_NEAR(box.value, 0.5f, 1e-4);
    // With false the delay is skipped, so 15 frames already reach the middle instead of the 6 + 15
    // needed above.
    tween->Restart(false);
    loop.Frame(15);
    EXPECT_NEAR(box.value, 0.5f, 1e-4);
}

TEST(Tween, SmoothRewindPlaysBackToTheStartAtTheSameSpeedAndPauses) {
    TweenLoop loop;
    Box<float> box;
    box.value = 2.0f;
    int rewinds = 0;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 8.0f, 0.5);
    tween->SetEase(Ease::InOutSine).SetLoops(-1, LoopType::Yoyo).OnRewind([&] { ++rewinds; });
    // 45 frames have been played, so the smooth rewind must take 45 as well: 15 back to the end of
    // the first loop at 8, then 30 down to the start at 2.
    loop.Frame(45);  // a loop and a half
    float there = box.value;
    tween->SmoothRewind();
    EXPECT_TRUE(tween->IsBackwards());
    loop.Frame(15);  // back to the end of the first loop
    EXPECT_EQ(box.value, 8.0f);
    EXPECT_NE(box.value, there);
    // One frame before the start it is still playing, which shows that the rewind does not stop
    // early.
    loop.Frame(29);
    EXPECT_TRUE(tween->IsPlaying());
    EXPECT_GT(box.value, 2.0f);
    loop.Frame();
    EXPECT_EQ(box.value, 2.0f);
    EXPECT_FALSE(tween->IsPlaying());
    EXPECT_TRUE(tween->IsActive());
    // OnRewind runs once, on arrival at the start, and not at the loop boundary passed on the way.
    EXPECT_EQ(rewinds, 1);
    loop.Frame(5);
    EXPECT_EQ(box.value, 2.0f);
    tween->Play();  // at the start again: plays forward
    EXPECT_FALSE(tween->IsBackwards());
    // InOutSine is symmetric, so half the duration gives half the distance: 2 + 6 / 2 = 5.
    loop.Frame(15);
    EXPECT_NEAR(box.value, 5.0f, 1e-4);
}

TEST(Tween, RewindAndGotoJumpWithoutPlaying) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 10.0f, 1.0);
    // Without this, reaching the end through Goto below would kill the tween, and Restart would
    // then do nothing.
    tween->SetEase(Ease::Linear).SetAutoKill(false);
    loop.Frame(30);
    tween->Rewind();
    EXPECT_EQ(box.value, 0.0f);
    EXPECT_FALSE(tween->IsPlaying());
    tween->Goto(0.25);
    EXPECT_NEAR(box.value, 2.5f, 1e-5);
    // Goto moved the tween but left it paused after Rewind, so these frames must not change the
    // value.
    loop.Frame(3);
    EXPECT_NEAR(box.value, 2.5f, 1e-5);
    tween->Goto(1.0);
    EXPECT_EQ(box.value, 10.0f);
    EXPECT_TRUE(tween->IsComplete());
    EXPECT_TRUE(tween->IsActive());  // auto-kill is off: it stays, complete
    // Restart also sets a tween going that is both paused and complete.
    tween->Restart();
    loop.Frame(60);
    EXPECT_EQ(box.value, 10.0f);
    EXPECT_TRUE(tween->IsActive());
}

TEST(Tween, KillLeavesTheValueUnlessAskedToComplete) {
    TweenLoop loop;
    Box<float> a, b;
    auto left = loop.tweens.To<float>(a.Get(), a.Set(), 1.0f, 1.0);
    auto completed = loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 1.0);
    left->SetEase(Ease::Linear).OnComplete(loop.Note("a complete")).OnKill(loop.Note("a kill"));
    // With three loops and only half a second played, completing has to skip the loops still ahead
    // and land on the final value.
    completed->SetLoops(3).OnComplete(loop.Note("b complete")).OnKill(loop.Note("b kill"));
    loop.Frame(30);
    left->Kill();
    completed->Kill(true);
    EXPECT_NEAR(a.value, 0.5f, 1e-4);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_FALSE(left->IsActive());
    EXPECT_FALSE(left->IsComplete());
    EXPECT_TRUE(completed->IsComplete());
    // A plain kill reports only the kill. A completing one reports completion first, so OnComplete
    // runs before OnKill.
    EXPECT_EQ(loop.log, (Strings{"30:a kill", "30:b complete", "30:b kill"}));
    left->Kill();  // a second kill, and any control call on a dead handle, does nothing
    left->Play();
    left->Restart();
    loop.Frame();
    EXPECT_NEAR(a.value, 0.5f, 1e-4);
    EXPECT_EQ(loop.log.size(), 3u);
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}

TEST(Tween, CallbacksRunInOrder) {
    TweenLoop loop;
    Box<float> box;
    // A loop of two frames after a delay of one gives each event a frame that can be told apart in
    // the log.
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 2 / 60.0);
    tween->SetLoops(2)
        .SetDelay(1 / 60.0)
        .OnStart(loop.Note("start"))
        .OnUpdate(loop.Note("update"))
        .OnStepComplete(loop.Note("step"))
        .OnComplete(loop.Note("complete"))
        .OnKill(loop.Note("kill"));
    // One frame more than the tween needs: frame 6 must add nothing, because the tween was killed
    // in frame 5.
    loop.Frame(6);
    // At frame 3 the step comes before the update, since the update already shows the next loop's
    // beginning. On the last frame the update comes first, then step, complete and kill.
    EXPECT_EQ(loop.log, (Strings{"1:start", "1:update", "2:update", "3:step", "3:update", "4:update", "5:update",
                                 "5:step", "5:complete", "5:kill"}));
}

TEST(Tween, TimeScaleIndependentTweensRunOnRealTime) {
    TweenLoop loop;
    Box<float> scaled, real, doubled;
    loop.tweens.To<float>(scaled.Get(), scaled.Set(), 1.0f, 1.0)->SetEase(Ease::Linear);
    loop.tweens.To<float>(real.Get(), real.Set(), 1.0f, 1.0)->SetEase(Ease::Linear).SetTimeScaleIndependent();
    loop.tweens.To<float>(doubled.Get(), doubled.Set(), 1.0f, 1.0)->SetEase(Ease::Linear).SetTimeScale(2);
    // A stopped clock also holds the doubled tween, because its own factor of 2 multiplies a frame
    // time of zero. Only the independent tween moves on.
    loop.clock.SetTimeScale(0);
    loop.Frame(15);
    EXPECT_EQ(scaled.value, 0.0f);
    EXPECT_EQ(doubled.value, 0.0f);
    EXPECT_NEAR(real.value, 0.25f, 1e-4);
    loop.clock.SetTimeScale(1);
    // The same 15 frames now give 0.25 at normal speed and 0.5 at double speed.
    loop.Frame(15);
    EXPECT_NEAR(scaled.value, 0.25f, 1e-4);
    EXPECT_NEAR(doubled.value, 0.5f, 1e-4);
}

// --- callbacks that change the manager while it updates ---

TEST(Tween, CallbacksMayKillAndCreateTweensDuringUpdate) {
    TweenLoop loop;
    Box<float> a, b, c;
    // Declared ahead of the callback, which captures them by reference. Both callback and later
    // are in place before the first frame runs.
    std::shared_ptr<ValueTween<float>> later;
    std::shared_ptr<ValueTween<float>> created;
    auto first = loop.tweens.To<float>(a.Get(), a.Set(), 1.0f, 0.1);
    first->SetEase(Ease::Linear).SetLoops(3).OnStepComplete([&] {
        first->Kill();  // itself, in the middle of its own step
        later->Kill();  // one the update has not reached yet
        created = loop.tweens.To<float>(c.Get(), c.Set(), 1.0f, 0.1);
        created->SetEase(Ease::Linear);
    });
    // Created after first, so it is updated after first within a frame. The kill in frame 6
    // therefore reaches it before its sixth step, and b stays at 5/60.
    later = loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 1.0);
    later->SetEase(Ease::Linear);
    loop.Frame(6);
    EXPECT_EQ(a.value, 1.0f);  // the end of the first loop, where it was killed
    EXPECT_NEAR(b.value, 5 / 60.0f, 1e-4);
    EXPECT_FALSE(first->IsActive());
    EXPECT_FALSE(later->IsActive());
    ASSERT_TRUE(created);
    EXPECT_EQ(c.value, 0.0f);  // created during the update: it starts with the next frame
    EXPECT_EQ(loop.tweens.ActiveCount(), 1u);
    // Its first frame is one of the 6 in 0.1 s, so c moves by a sixth.
    loop.Frame();
    EXPECT_NEAR(c.value, 1 / 6.0f, 1e-4);
}

TEST(Tween, CallbackMayDropTheLastHandleOfItsTween) {
    TweenLoop loop;
    Box<float> box;
    std::shared_ptr<Tween> handle = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.1);
    // The lambda refers to the test's own handle, so the reset drops the last outside reference
    // while the tween is still completing. The tween has to survive until its callbacks have
    // returned.
    handle->OnComplete([&] { handle.reset(); });
    loop.Frame(6);
    EXPECT_FALSE(handle);
    EXPECT_EQ(box.value, 1.0f);
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}

TEST(Tween, FailuresAreReportedAndDoNotEscapeTheFrame) {
    TweenLoop loop;
    std::vector<std::string> reported;
    // Failures inside tweens arrive at the scheduler's handler as exception pointers, and
    // rethrowing is the way to read their message.
    loop.scheduler.SetUnhandledExceptionHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            reported.push_back(e.what());
        }
    });
    Box<float> box;
    auto noisy = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.1);
    noisy->OnStepComplete([] { throw std::runtime_error("callback failed"); });
    noisy->SetLoops(2);
    auto broken = loop.tweens.To<float>([] { return 0.0f; }, [](float) { throw std::runtime_error("setter failed"); },
                                        1.0f, 0.1);
    loop.Frame(12);
    // The setter fails in the first frame and is reported once, because its tween is stopped. The
    // callback fails at the end of each loop, in frames 6 and 12, and its tween carries on.
    EXPECT_EQ(reported, (Strings{"setter failed", "callback failed", "callback failed"}));
    EXPECT_FALSE(broken->IsActive());  // a failing setter stops its tween
    EXPECT_TRUE(noisy->IsComplete());  // a failing callback does not
    EXPECT_EQ(box.value, 1.0f);
}

// --- killing by target ---

TEST(TweenManager, KillsByTargetIncludingSequencesThatHoldOne) {
    TweenLoop loop;
    int objectA = 0, objectB = 0;
    Box<float> a1, a2, b, s;
    auto ofA1 = loop.tweens.To<float>(a1.Get(), a1.Set(), 1.0f, 1.0);
    ofA1->SetTarget(&objectA);
    auto ofA2 = loop.tweens.To<float>(a2.Get(), a2.Set(), 1.0f, 1.0);
    ofA2->SetTarget(&objectA);
    auto ofB = loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 1.0);
    ofB->SetTarget(&objectB);
    auto nested = loop.tweens.To<float>(s.Get(), s.Set(), 1.0f, 1.0);
    nested->SetTarget(&objectA);
    auto sequence = loop.tweens.CreateSequence();
    // The nested tween starts only at 0.5 s, so at frame 10 it has not run yet. Its target must
    // still be found inside the sequence.
    sequence->AppendInterval(0.5).Append(nested);
    loop.Frame(10);
    EXPECT_EQ(loop.tweens.ActiveCount(), 4u);
    EXPECT_TRUE(loop.tweens.IsTweening(&objectA));
    // Two plain tweens and the sequence make 3. The nested tween is not counted on its own, just
    // as it is not in ActiveCount.
    EXPECT_EQ(loop.tweens.Kill(&objectA), 3u);
    EXPECT_FALSE(ofA1->IsActive());
    EXPECT_FALSE(ofA2->IsActive());
    EXPECT_FALSE(sequence->IsActive());
    EXPECT_FALSE(nested->IsActive());
    EXPECT_TRUE(ofB->IsActive());
    EXPECT_FALSE(loop.tweens.IsTweening(&objectA));
    // A null target matches nothing and is not an error.
    EXPECT_EQ(loop.tweens.Kill(nullptr), 0u);
    EXPECT_EQ(loop.tweens.ActiveCount(), 1u);
    loop.Frame(60);
    EXPECT_EQ(s.value, 0.0f);  // the nested tween never ran into the destroyed object
    EXPECT_EQ(b.value, 1.0f);
}

TEST(TweenManager, PausePlayAndKillAll) {
    TweenLoop loop;
    int object = 0;
    Box<float> a, b;
    loop.tweens.To<float>(a.Get(), a.Set(), 1.0f, 1.0)->SetTarget(&object);
    auto other = loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 1.0);
    // Paused before its first frame, so a must not move at all. The result is the number of tweens
    // that were paused.
    EXPECT_EQ(loop.tweens.Pause(&object), 1u);
    loop.Frame(10);
    EXPECT_EQ(a.value, 0.0f);
    EXPECT_GT(b.value, 0.0f);
    EXPECT_EQ(loop.tweens.Play(&object), 1u);
    loop.Frame();
    EXPECT_GT(a.value, 0.0f);
    // True completes the tweens before killing them, so both values jump to their targets.
    EXPECT_EQ(loop.tweens.KillAll(true), 2u);
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}

TEST(TweenManager, CurrentIsTheInstalledManager) {
    // Relies on no manager being left installed by earlier tests. TryCurrent reports that with
    // null, while Current throws.
    EXPECT_EQ(TweenManager::TryCurrent(), nullptr);
    EXPECT_THROW(TweenManager::Current(), base::InvalidOperationException);
    {
        // The loop's scope member installs its manager, and leaving the block removes it again.
        TweenLoop loop;
        EXPECT_EQ(&TweenManager::Current(), &loop.tweens);
    }
    EXPECT_EQ(TweenManager::TryCurrent(), nullptr);
}

// --- calm: decoration comes to rest and goes on after ---

TEST(TweenCalm, DecorationRestsAtItsFirstPoseAndGoesOnWhenTheCalmEnds) {
    struct Case {
        const char* name;
        engine::LoopType loops;
        // Passed to SetDecorative: true lets the tween rest wherever it is, false makes it play on
        // to its first pose.
        bool restAnywhere;
        double restsAfter;  // seconds of calm until it rests (from a quarter into its first loop)
        float restValue;
    };
    // Calm begins at 0.25 s. The yoyo still needs 0.75 s to its end and 1 s back, so 1.75 s. The
    // restart loop needs only the 0.75 s until it begins again.
    const Case cases[] = {
        {"yoyo: after the way back", engine::LoopType::Yoyo, false, 1.75, 0.0f},
        {"restart: at the next loop's start", engine::LoopType::Restart, false, 0.75, 0.0f},
        {"anywhere: at once", engine::LoopType::Yoyo, true, 0.0, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TweenLoop loop;
        Box<float> box;
        auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 1.0);
        tween->SetEase(engine::Ease::Linear).SetLoops(-1, c.loops).SetDecorative(c.restAnywhere);
        loop.Frame(15);  // a quarter of the first loop
        EXPECT_NEAR(box.value, 0.25f, 1e-4f);
        loop.tweens.SetCalm(true);
        // Turns seconds into rounded frames and adds one: 1.75 s gives 105 + 1. A tween still
        // moving would be 1/60 off in that extra frame, far beyond the tolerance.
        loop.Frame(static_cast<int>(c.restsAfter * 60 + 0.5) + 1);
        EXPECT_NEAR(box.value, c.restValue, 1e-4f);
        EXPECT_FALSE(loop.tweens.IsAnimating());
        loop.Frame(30);
        EXPECT_NEAR(box.value, c.restValue, 1e-4f) << "it stays at rest while calm";
        EXPECT_TRUE(tween->IsPlaying()) << "resting is no pause of its own";
        loop.tweens.SetCalm(false);
        EXPECT_TRUE(loop.tweens.IsAnimating());
        // Six frames carry the value about 0.1 onward, from the pose it rested in.
        loop.Frame(6);
        EXPECT_GT(box.value, c.restValue);
    }
}

TEST(TweenCalm, StillnessKeepsDecorationAtRestWhenACalmEndsAndLetsTheRestMove) {
    TweenLoop loop;
    Box<float> told, decoration;
    loop.tweens.To<float>(told.Get(), told.Set(), 1.0f, 1.0)->SetEase(engine::Ease::Linear).SetLoops(-1, engine::LoopType::Yoyo);
    loop.tweens.To<float>(decoration.Get(), decoration.Set(), 1.0f, 1.0)
        ->SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Restart)
        .SetDecorative(false);
    loop.tweens.SetStill(true);
    // A loop is 60 frames, so the two extra ones would show in the value if the tween had gone on
    // into its next loop.
    loop.Frame(61 + 1);  // its first loop ends: back at its first pose
    EXPECT_NEAR(decoration.value, 0.0f, 1e-4f);
    // A calm that comes and goes (input in a window) does not wake it while stillness holds.
    loop.tweens.SetCalm(true);
    // Stillness and calm are separate states, and ending one must not cancel the other.
    loop.tweens.SetCalm(false);
    loop.Frame(20);
    EXPECT_NEAR(decoration.value, 0.0f, 1e-4f) << "decoration stays still";
    EXPECT_GT(told.value, 0.0f) << "motion that tells something goes on";
    loop.tweens.SetStill(false);
    loop.Frame(6);
    EXPECT_GT(decoration.value, 0.0f) << "it moves again once stillness ends";
}

TEST(TweenCalm, OnlyDecorationRestsAndATweenOfAHiddenObjectKeepsNothingAwake) {
    TweenLoop loop;
    Box<float> plain, decoration;
    auto told = loop.tweens.To<float>(plain.Get(), plain.Set(), 1.0f, 1.0);
    told->SetLoops(-1, engine::LoopType::Yoyo);
    loop.tweens.To<float>(decoration.Get(), decoration.Set(), 1.0f, 1.0)
        ->SetLoops(-1, engine::LoopType::Yoyo)
        .SetDecorative(true);
    // Set before the first frame, so the decoration is already at its first pose and never leaves
    // it.
    loop.tweens.SetCalm(true);
    loop.Frame(10);
    EXPECT_GT(plain.value, 0.0f) << "a tween that tells something goes on";
    EXPECT_EQ(decoration.value, 0.0f);
    // The tween that is not decorative is enough to keep the manager animating.
    EXPECT_TRUE(loop.tweens.IsAnimating());
    // The same tween on a switched-off object shows nothing: it no longer counts.
    engine::DisplayObject indicator;
    told->SetTarget(&indicator);
    // No frame runs between these checks, so the answer has to follow the target's state at the
    // moment of asking.
    EXPECT_FALSE(loop.tweens.IsAnimating()) << "an object in no live tree shows nothing";
    engine::Stage stage;
    // A child of the stage's root is in a live tree, so the same playing tween counts again until
    // the object is switched off.
    auto& live = stage.Root().AddChild("Indicator");
    told->SetTarget(&live);
    EXPECT_TRUE(loop.tweens.IsAnimating());
    live.SetActive(false);
    EXPECT_FALSE(loop.tweens.IsAnimating());
    live.SetActive(true);
    EXPECT_TRUE(loop.tweens.IsAnimating());
}
