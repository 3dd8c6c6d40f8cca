/*
 * Steps tweens frame by frame and checks the path they take, the exact value they end on and the
 * moment a waiting coroutine resumes. Box holds the animated value and hands out the getter and
 * setter a tween works through. The loop runs at sixty frames a second, so half a second ends in
 * frame 30, and log notes begin with the frame number. A waiter receives true for a completed
 * tween and false for a killed one, while a cancelled token or a destroyed manager ends its task
 * as cancelled.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "base/CancellationToken.h"
#include "base/Exceptions.h"
#include "base/Task.h"
#include "engine/Tween.h"
#include "engine/TweenManager.h"

using namespace engine;

namespace {
using Strings = std::vector<std::string>;
}  // namespace

// --- shake, punch, jump ---

TEST(ShakeTween, MovesAroundTheOriginalAndEndsExactlyOnIt) {
    TweenLoop loop;
    loop.tweens.SetRandomSeed(7);
    Box<glm::vec3> scale{glm::vec3(1)};
    auto shake = loop.tweens.Shake(scale.Get(), scale.Set(), 1.0, 5.0f, 3, 60);
    const auto& points = shake->Waypoints();
    ASSERT_EQ(points.size(), 3u);  // vibrato 3 for one second
    // Waypoints are offsets from the starting value, not positions: the last one is zero although
    // the scale rests at 1.
    EXPECT_EQ(points.back(), glm::vec3(0));
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        // The strength fades by thirds: at most 5 for the first point and about 3.33 for the
        // second. The small addition absorbs float rounding. The loop stops before the last point,
        // which was checked above.
        float limit = 5.0f * static_cast<float>(3 - i) / 3.0f + 1e-5f;  // fading out
        for (int axis = 0; axis < 3; ++axis) EXPECT_LE(std::abs(points[i][axis]), limit);
    }
    bool moved = false;
    // Stops one frame short of the full second, so the movement is proved on the way and the next
    // frame alone has to bring the value home.
    for (int frame = 0; frame < 59; ++frame) {
        loop.Frame();
        moved = moved || scale.value != glm::vec3(1);
    }
    EXPECT_TRUE(moved);
    loop.Frame();
    // Exact equality is intended. A rounding error left at the end would add up over repeated
    // shakes.
    EXPECT_EQ(scale.value, glm::vec3(1));
    EXPECT_FALSE(shake->IsActive());
}

TEST(ShakeTween, DirectionsComeFromTheManagersRandomSource) {
    TweenLoop loop;
    Box<glm::vec3> a, b, c, d;
    loop.tweens.SetRandomSeed(3);
    auto first = loop.tweens.Shake(a.Get(), a.Set(), 1.0, 2.0f, 10);
    // Setting the seed again replays the same random numbers, so this shake matches the first. The
    // one after it goes on drawing from the same source and must differ.
    loop.tweens.SetRandomSeed(3);
    auto same = loop.tweens.Shake(b.Get(), b.Set(), 1.0, 2.0f, 10);
    auto next = loop.tweens.Shake(c.Get(), c.Set(), 1.0, 2.0f, 10);
    EXPECT_EQ(first->Waypoints(), same->Waypoints());
    EXPECT_NE(first->Waypoints(), next->Waypoints());

    // A source that always answers the middle: first at 180 degrees, then turned by exactly 180.
    loop.tweens.SetRandomSource([] { return 0.5f; });
    // With strength 3 and three points the lengths are 3, 2 and 0. The first direction of 180
    // degrees gives x -3, and the half turn after it gives x 2. The strength has no z part, so z
    // stays exactly 0.
    auto fixed = loop.tweens.Shake(d.Get(), d.Set(), 1.0, glm::vec3(3, 3, 0), 3, 90, true, true);
    ASSERT_EQ(fixed->Waypoints().size(), 3u);
    EXPECT_NEAR(fixed->Waypoints()[0].x, -3.0f, 1e-5);
    EXPECT_NEAR(fixed->Waypoints()[0].y, 0.0f, 1e-5);
    EXPECT_NEAR(fixed->Waypoints()[1].x, 2.0f, 1e-5);
    EXPECT_EQ(fixed->Waypoints()[1].z, 0.0f);
}

TEST(ShakeTween, EndlessYoyoShakeIsOnTheOriginalAtEveryLoopsEnd) {
    TweenLoop loop;
    Box<glm::vec3> scale{glm::vec3(0.5f, 2.0f, 1.0f)};
    const glm::vec3 original = scale.value;
    int steps = 0;
    auto shake = loop.tweens.Shake(scale.Get(), scale.Set(), 1.0, 5.0f, 3, 60);
    // A yoyo plays every second loop backwards, so both ends of the path have to be the original
    // value. The callback checks this at the end of each loop.
    shake->SetLoops(-1, LoopType::Yoyo).OnStepComplete([&] {
        ++steps;
        EXPECT_EQ(scale.value, original);
    });
    // Runs 270 frames, four loops of 60 and half of a fifth, so exactly four loop ends are
    // reported.
    loop.Frame(60 * 4 + 30);
    EXPECT_EQ(steps, 4);
    // An endless tween does not finish by itself and has to be ended by hand.
    shake->Kill();
}

TEST(PunchTween, SpringsBackExactlyToTheOriginal) {
    TweenLoop loop;
    Box<glm::vec3> position{glm::vec3(10, 10, 0)};
    auto punch = loop.tweens.Punch(position.Get(), position.Set(), glm::vec3(0, 8, 0), 0.5, 10, 0.5f);
    const auto& points = punch->Waypoints();
    // Ten swings a second over half a second make five points.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points[0], glm::vec3(0, 8, 0));
    EXPECT_LT(points[1].y, 0.0f);  // overshoots backwards by the elasticity
    // Elasticity 0.5 times strength 8 times a fade of 0.75 gives -3, on the opposite side of the
    // original.
    EXPECT_NEAR(points[1].y, -0.5f * 8 * 0.75f, 1e-5);
    // Half of the 30 frames: the value must be away from the original here, or the final check
    // would also pass for a punch that never moved.
    loop.Frame(15);
    EXPECT_NE(position.value, glm::vec3(10, 10, 0));
    loop.Frame(15);
    EXPECT_EQ(position.value, glm::vec3(10, 10, 0));
}

TEST(JumpTween, ArcsOnTheWayAndEndsExactlyAtTheTarget) {
    TweenLoop loop;
    Box<glm::vec3> linear{glm::vec3(10, 0, 0)};
    auto jump = loop.tweens.Jump(linear.Get(), linear.Set(), glm::vec3(20, 0, 2), 4.0f, 2, 1.0);
    // A linear ease makes progress equal to time, so the positions below can be worked out. Each
    // of the two jumps takes 30 frames. At frame 15, a quarter of the way, x is 10 plus 2.5 and
    // the first arc is at its full height of 4.
    jump->SetEase(Ease::Linear);
    loop.Frame(15);  // the top of the first jump
    EXPECT_NEAR(linear.value.x, 12.5f, 1e-4);
    EXPECT_NEAR(linear.value.y, 4.0f, 1e-4);
    loop.Frame(15);  // between the jumps, on the ground
    EXPECT_NEAR(linear.value.x, 15.0f, 1e-4);
    EXPECT_NEAR(linear.value.y, 0.0f, 1e-4);
    loop.Frame(30);
    EXPECT_EQ(linear.value, glm::vec3(20, 0, 2));

    // An exponential ease stops short of its end; the jump still lands on the target.
    Box<glm::vec3> expo{glm::vec3(0)};
    // The 0.2 seconds are 12 frames. Exact equality below requires the end value to be set
    // outright, not computed from the ease.
    loop.tweens.Jump(expo.Get(), expo.Set(), glm::vec3(0, 20, 0), 0.01f, 1, 0.2)->SetEase(Ease::OutExpo);
    loop.Frame(12);
    EXPECT_EQ(expo.value, glm::vec3(0, 20, 0));
}

// --- awaiting completion ---

TEST(WaitForCompletion, ResumesInTheFrameTheTweenCompletes) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.5);
    std::shared_ptr<ValueTween<float>> second;
    auto task = base::Start([&]() -> base::Task<> {
        bool completed = co_await WaitForCompletion(tween);
        // Note returns a callable that writes the entry, hence the second pair of brackets.
        loop.Note(completed ? "first completed" : "first killed")();
        EXPECT_EQ(box.value, 1.0f);
        // Created inside the manager's update: it first advances in the next frame.
        second = loop.tweens.To<float>(box.Get(), box.Set(), 2.0f, 0.1);
        co_await WaitForCompletion(second);
        loop.Note("second completed")();
    });
    // One frame short of the end the coroutine must still be waiting. The next frame completes the
    // tween and resumes the coroutine within the same step.
    loop.Frame(29);
    EXPECT_TRUE(loop.log.empty());
    loop.Frame();
    EXPECT_EQ(loop.log, (Strings{"30:first completed"}));
    loop.Frame(6);
    // The second tween takes 6 frames and is created in frame 30. Had it already advanced in that
    // frame, it would have ended in 35.
    EXPECT_EQ(loop.log, (Strings{"30:first completed", "36:second completed"}));
    EXPECT_TRUE(task.IsCompleted());
    task.Result();
}

TEST(WaitForCompletion, KilledTweensResumeTheirWaitersWithFalse) {
    TweenLoop loop;
    Box<float> box;
    auto endless = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 0.5);
    endless->SetLoops(-1);
    auto task = base::Start([&]() -> base::Task<bool> { co_return co_await WaitForCompletion(endless); });
    loop.Frame(10);
    EXPECT_FALSE(task.IsCompleted());
    endless->Kill();
    // No frame runs between Kill and this check, so the waiter is resumed inside Kill itself.
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.Result());

    // Ended tweens (and no tween at all) do not suspend.
    auto ended = base::Start([&]() -> base::Task<bool> { co_return co_await WaitForCompletion(endless); });
    auto none = base::Start([]() -> base::Task<bool> { co_return co_await WaitForCompletion(nullptr); });
    ASSERT_TRUE(ended.IsCompleted());
    ASSERT_TRUE(none.IsCompleted());
    EXPECT_FALSE(ended.Result());
    EXPECT_FALSE(none.Result());
}

TEST(WaitForCompletion, NestedTweensCompleteAtTheirPlaceInTheSequence) {
    TweenLoop loop;
    Box<float> a, b;
    auto first = loop.tweens.To<float>(a.Get(), a.Set(), 1.0f, 0.1);
    auto sequence = loop.tweens.CreateSequence();
    // The first part takes 6 frames and the second 24, which puts the end of the sequence at frame
    // 30. The waiter of the nested tween resumes at frame 6, without waiting for the whole
    // sequence.
    sequence->Append(first).Append(*loop.tweens.To<float>(b.Get(), b.Set(), 1.0f, 0.4));
    auto task = base::Start([&]() -> base::Task<> {
        co_await WaitForCompletion(first);
        loop.Note("first")();
        co_await WaitForCompletion(sequence);
        loop.Note("sequence")();
    });
    loop.Frame(30);
    EXPECT_EQ(loop.log, (Strings{"6:first", "30:sequence"}));
}

TEST(WaitForCompletion, CancellationAndManagerShutdownEndTheWaitCancelled) {
    TweenLoop loop;
    Box<float> box;
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), 1.0f, 1.0);
    base::CancellationTokenSource source;
    auto canceled = base::Start([&]() -> base::Task<> { co_await WaitForCompletion(tween, source.Token()); });
    loop.Frame(5);
    // Cancelling ends only the wait, and not within this call, unlike Kill, which resumes its
    // waiters at once.
    source.Cancel();
    EXPECT_FALSE(canceled.IsCompleted());  // ends at the scheduler's next update
    loop.Frame();
    ASSERT_TRUE(canceled.IsCompleted());
    EXPECT_TRUE(canceled.IsCanceled());
    EXPECT_TRUE(tween->IsActive());  // the tween itself carries on

    // Uses a manager of its own because the loop's manager cannot be destroyed in the middle of a
    // test.
    auto manager = std::make_unique<TweenManager>();
    auto orphan = manager->To<float>(box.Get(), box.Set(), 5.0f, 1.0);
    auto abandoned = base::Start([&]() -> base::Task<> { co_await WaitForCompletion(orphan); });
    // The waiter is released during destruction, with no further frame. The test still holds the
    // tween, so it can be asked afterwards and must report that it is no longer active.
    manager.reset();
    ASSERT_TRUE(abandoned.IsCompleted());
    EXPECT_TRUE(abandoned.IsCanceled());
    EXPECT_FALSE(orphan->IsActive());
}
