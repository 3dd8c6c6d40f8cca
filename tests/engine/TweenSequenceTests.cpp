/*
 * Checks how a sequence lays tweens, intervals and callbacks on one timeline and plays them as a
 * unit. The tests advance a TweenLoop by whole frames and read the results from boxes that the
 * tweens write to. A frame is 1/60 s, so 0.05 s is 3 frames, and the expected values are worked
 * out from that. A sequence has to be laid out before its first frame, because once started it
 * refuses additions. Callbacks made with Note share the loop's log, which shows both their order
 * and the frame they ran in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TweenTestSupport.h"
#include "base/Exceptions.h"
#include "engine/Sequence.h"
#include "engine/TweenManager.h"

using namespace engine;

namespace {
using Strings = std::vector<std::string>;

// Linear easing keeps values proportional to time, so expected values can be worked out by hand.
// The box must outlive the tween, since its getter and setter hold a pointer to it.
std::shared_ptr<ValueTween<float>> Linear(TweenLoop& loop, Box<float>& box, float end, double duration) {
    auto tween = loop.tweens.To<float>(box.Get(), box.Set(), end, duration);
    tween->SetEase(Ease::Linear);
    return tween;
}
}  // namespace

TEST(Sequence, AppendJoinAndInsertPlaceTweensOnTheTimeline) {
    TweenLoop loop;
    Box<float> x, y, z;
    auto sequence = loop.tweens.CreateSequence();
    // Both first tweens span 0 to 0.5 s, the second x tween 0.5 to 0.75 s, and z 0.1 to 0.3 s. The
    // insert ends inside the timeline, so the duration stays 0.5 + 0.25 = 0.75.
    sequence->Append(Linear(loop, x, 1, 0.5))
        .Join(Linear(loop, y, 2, 0.5))
        .Append(Linear(loop, x, 3, 0.25))
        .Insert(0.1, Linear(loop, z, 1, 0.2));
    EXPECT_DOUBLE_EQ(sequence->Duration(), 0.75);
    EXPECT_EQ(sequence->Count(), 4u);
    EXPECT_EQ(loop.tweens.ActiveCount(), 1u);  // the nested tweens belong to the sequence
    // 0.05 s is a tenth of the first step, so x is at 0.1 of 1 and y at 0.2 of 2.
    loop.Frame(3);
    EXPECT_NEAR(x.value, 0.1f, 1e-4);
    EXPECT_NEAR(y.value, 0.2f, 1e-4);
    z.value = 5;  // not reached yet: its start value is read when the timeline gets there
    loop.Frame(9);
    EXPECT_NEAR(z.value, 3.0f, 1e-4);  // halfway from 5 to 1
    loop.Frame(18);
    EXPECT_EQ(x.value, 1.0f);  // the second x tween starts here, from 1
    EXPECT_EQ(y.value, 2.0f);
    EXPECT_EQ(z.value, 1.0f);
    // Frame 39 is 0.65 s, which is 0.15 of 0.25 s into the second x tween: 1 + 0.6 * 2 = 2.2.
    loop.Frame(9);
    EXPECT_NEAR(x.value, 2.2f, 1e-4);
    loop.Frame(6);
    EXPECT_EQ(x.value, 3.0f);
    EXPECT_TRUE(sequence->IsComplete());
    EXPECT_FALSE(sequence->IsActive());
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}

TEST(Sequence, IntervalsAndCallbacksRunAtTheirTimes) {
    TweenLoop loop;
    Box<float> box;
    auto sequence = loop.tweens.CreateSequence();
    // Before the prepend, a is at 0, d at 0.05, b at 0.1, the tween from 0.1 to 0.2 and c at 0.2.
    // Prepending 0.05 s shifts them all, inserted callback included, which gives frames 3, 6, 9
    // and 15.
    sequence->AppendCallback(loop.Note("a"))
        .AppendInterval(0.1)
        .AppendCallback(loop.Note("b"))
        .Append(Linear(loop, box, 1, 0.1))
        .AppendCallback(loop.Note("c"))
        .InsertCallback(0.05, loop.Note("d"))
        .PrependInterval(0.05);
    sequence->OnComplete(loop.Note("complete"));
    EXPECT_NEAR(sequence->Duration(), 0.25, 1e-12);
    loop.Frame(12);
    EXPECT_NEAR(box.value, 0.5f, 1e-4);  // the tween moved with the prepended interval
    loop.Frame(3);
    EXPECT_EQ(loop.log, (Strings{"3:a", "6:d", "9:b", "15:c", "15:complete"}));
}

TEST(Sequence, CallbacksRunOncePerPassInEitherDirectionButNotOnJumps) {
    for (LoopType type : {LoopType::Yoyo, LoopType::Restart}) {
        SCOPED_TRACE(static_cast<int>(type));
        TweenLoop loop;
        auto sequence = loop.tweens.CreateSequence();
        // The callback sits in the middle of a 6-frame loop, so it is due at frames 3 and 9
        // whether the second loop runs backwards or starts over.
        sequence->AppendInterval(0.1).InsertCallback(0.05, loop.Note("mid")).SetLoops(2, type);
        // Without auto-kill the finished sequence stays active, so the jumps below really act on
        // it instead of being ignored as calls on a dead handle.
        sequence->SetAutoKill(false);
        loop.Frame(12);
        EXPECT_EQ(loop.log, (Strings{"3:mid", "9:mid"}));
        // Both jumps pass the callback's time, yet the log must keep its two entries.
        sequence->Rewind();
        sequence->Complete();
        EXPECT_EQ(loop.log.size(), 2u);
    }
}

TEST(Sequence, RestartLoopsUndoEveryTweenBackToTheOriginalValues) {
    TweenLoop loop;
    Box<float> x;
    auto sequence = loop.tweens.CreateSequence();
    sequence->Append(Linear(loop, x, 5, 0.1)).Append(Linear(loop, x, 10, 0.1)).SetLoops(2);
    // 0.15 s is halfway through the second tween, which runs from 5 to 10.
    loop.Frame(9);
    EXPECT_NEAR(x.value, 7.5f, 1e-4);
    // Both tweens have to be undone here: taking back only the second would leave x at 5, where it
    // began.
    loop.Frame(3);
    EXPECT_EQ(x.value, 0.0f);  // the second loop begins from the very start
    loop.Frame(3);
    EXPECT_NEAR(x.value, 2.5f, 1e-4);
    loop.Frame(9);
    EXPECT_EQ(x.value, 10.0f);
    EXPECT_TRUE(sequence->IsComplete());
}

// The shape of the main screen's watch-ad icon: a delayed, endless yoyo of scales and a jump.
struct IconSequence {
    // The tweens keep pointers to these boxes, so an IconSequence must stay where it was built
    // while its sequence runs.
    Box<float> scaleX{1}, scaleY{1};
    Box<glm::vec3> position{glm::vec3(4, 0, 0)};
    std::shared_ptr<Sequence> sequence;

    explicit IconSequence(TweenLoop& loop) {
        auto& t = loop.tweens;
        sequence = t.CreateSequence();
        // The steps last 0.5 s and 0.25 s, so one loop is 0.75 s or 45 frames. The jump takes only
        // 0.2 s of the second step and then holds its end.
        sequence->Append(t.To<float>(scaleX.Get(), scaleX.Set(), 1.1f, 0.5)->SetEase(Ease::InOutBack))
            .Join(t.To<float>(scaleY.Get(), scaleY.Set(), 0.9f, 0.5)->SetEase(Ease::InOutBack))
            .Append(t.To<float>(scaleX.Get(), scaleX.Set(), 0.9f, 0.25)->SetEase(Ease::OutExpo))
            .Join(t.To<float>(scaleY.Get(), scaleY.Set(), 1.1f, 0.25)->SetEase(Ease::OutExpo))
            .Join(t.Jump(position.Get(), position.Set(), glm::vec3(4, 20, 0), 0.01f, 1, 0.2)
                      ->SetEase(Ease::OutExpo));
        sequence->SetDelay(1).SetLoops(-1, LoopType::Yoyo);
    }
    void ExpectAtStart() const {
        // The comparisons are exact on purpose: an endless yoyo must not drift away from its end
        // poses by rounding.
        EXPECT_EQ(scaleX.value, 1.0f);
        EXPECT_EQ(scaleY.value, 1.0f);
        EXPECT_EQ(position.value, glm::vec3(4, 0, 0));
    }
    void ExpectAtEnd() const {
        EXPECT_EQ(scaleX.value, 0.9f);
        EXPECT_EQ(scaleY.value, 1.1f);
        EXPECT_EQ(position.value, glm::vec3(4, 20, 0));
    }
};

TEST(Sequence, DelayedEndlessYoyoReachesBothEndsExactly) {
    TweenLoop loop;
    IconSequence icon(loop);
    loop.Frame(60);
    icon.ExpectAtStart();
    // 30 frames finish the first step, and 15 more finish the loop.
    loop.Frame(30);
    EXPECT_EQ(icon.scaleX.value, 1.1f);
    EXPECT_EQ(icon.scaleY.value, 0.9f);
    loop.Frame(15);
    icon.ExpectAtEnd();
    loop.Frame(10);  // coming back through the second step
    EXPECT_GT(icon.scaleX.value, 0.9f);
    EXPECT_LT(icon.scaleX.value, 1.1f);
    loop.Frame(35);
    icon.ExpectAtStart();
    // Two loops are done by now. Three more make five, and an odd number of yoyo loops leaves the
    // icon on its end pose.
    loop.Frame(45 * 3);
    icon.ExpectAtEnd();
    EXPECT_EQ(icon.sequence->CompletedLoops(), 5);
}

TEST(Sequence, SmoothRewindAskedAtALoopsEndReturnsToTheStartAndPlaysAgainLater) {
    TweenLoop loop;
    IconSequence icon(loop);
    loop.Frame(60 + 45 + 20);  // into the second loop
    // Told to rewind when its current loop step completes, as the screen does during a cool-down.
    icon.sequence->OnStepComplete([&] {
        icon.sequence->SmoothRewind();
        // Clearing itself makes the request a single one. Otherwise the loop that ends after Play
        // below would ask for a rewind again.
        icon.sequence->OnStepComplete(nullptr);
    });
    loop.Frame(25);  // the second loop ends at the start (yoyo): rewinding goes back through both
    EXPECT_TRUE(icon.sequence->IsBackwards());
    // The rewind covers 90 frames, so its middle is the end of the first loop. The delay is not
    // part of the way back.
    loop.Frame(45);
    icon.ExpectAtEnd();
    EXPECT_TRUE(icon.sequence->IsPlaying());
    loop.Frame(45);
    icon.ExpectAtStart();
    EXPECT_FALSE(icon.sequence->IsPlaying());
    loop.Frame(10);
    icon.ExpectAtStart();
    icon.sequence->Play();  // the delay is not waited again
    loop.Frame(45);
    icon.ExpectAtEnd();
}

TEST(Sequence, NestedSequencesAndLoopedTweensKeepTheirTime) {
    TweenLoop loop;
    Box<float> a, b;
    auto inner = loop.tweens.CreateSequence();
    auto bouncing = Linear(loop, a, 1, 0.1);
    // Delay and loops are set before nesting, because a nested tween refuses both. They count
    // towards its length: 0.05 + 2 * 0.1 = 0.25 s, plus 0.1 s for b makes 0.35.
    bouncing->SetLoops(2, LoopType::Yoyo).SetDelay(0.05);
    inner->Append(bouncing);
    auto outer = loop.tweens.CreateSequence();
    outer->Append(inner).Append(Linear(loop, b, 1, 0.1));
    EXPECT_NEAR(outer->Duration(), 0.35, 1e-12);
    loop.Frame(3 + 9);  // the delay, then halfway back
    EXPECT_NEAR(a.value, 0.5f, 1e-4);
    EXPECT_EQ(b.value, 0.0f);
    // Frame 18 is 0.3 s: the inner sequence ended at 0.25 s, so b has run for half of its 0.1 s.
    loop.Frame(3 + 3);
    EXPECT_EQ(a.value, 0.0f);
    EXPECT_NEAR(b.value, 0.5f, 1e-4);
    loop.Frame(3);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_TRUE(bouncing->IsComplete());
    EXPECT_TRUE(outer->IsComplete());
}

TEST(Sequence, RefusesWhatItCannotHold) {
    TweenLoop loop;
    Box<float> box;
    auto started = Linear(loop, box, 1, 0.1);
    // One frame is enough to start the tween, and a tween that has started can no longer be
    // nested.
    loop.Frame();
    auto sequence = loop.tweens.CreateSequence();
    EXPECT_THROW(sequence->Append(nullptr), base::ArgumentException);
    EXPECT_THROW(sequence->Append(sequence), base::ArgumentException);
    // An endless tween has no end, so nothing could be placed after it on a timeline.
    auto endless = Linear(loop, box, 1, 0.1);
    endless->SetLoops(-1);
    EXPECT_THROW(sequence->Append(endless), base::ArgumentException);
    EXPECT_THROW(sequence->Append(started), base::InvalidOperationException);
    auto nested = Linear(loop, box, 1, 0.1);
    sequence->Append(nested);
    auto other = loop.tweens.CreateSequence();
    EXPECT_THROW(other->Join(nested), base::InvalidOperationException);
    // The tween's length already counts in the sequence's layout, so loops and delay are fixed
    // from here on.
    EXPECT_THROW(nested->SetLoops(2), base::InvalidOperationException);
    EXPECT_THROW(nested->SetDelay(1), base::InvalidOperationException);
    EXPECT_EQ(sequence->Count(), 1u);  // refused tweens left nothing behind
    nested->Kill();                    // nested tweens follow their sequence only
    EXPECT_TRUE(nested->IsActive());
    // This frame starts the sequence, which closes it to further additions.
    loop.Frame();
    EXPECT_THROW(sequence->AppendInterval(1), base::InvalidOperationException);
    EXPECT_THROW(sequence->Append(Linear(loop, box, 1, 0.1)), base::InvalidOperationException);
}

TEST(Sequence, KillReachesNestedTweensAndCompleteSkipsInnerCallbacks) {
    TweenLoop loop;
    Box<float> a, b;
    auto first = Linear(loop, a, 1, 0.5);
    first->OnComplete(loop.Note("first complete")).OnKill(loop.Note("first kill"));
    auto killed = loop.tweens.CreateSequence();
    killed->Append(first);
    auto completed = loop.tweens.CreateSequence();
    completed->AppendCallback(loop.Note("inner callback"))
        .Append(Linear(loop, b, 2, 0.5))
        .AppendCallback(loop.Note("last callback"));
    completed->OnComplete(loop.Note("sequence complete"));
    loop.Frame(6);
    // A plain kill leaves a at 0.1 / 0.5 = 0.2 and passes on to the nested tween, which reports
    // its kill but no completion.
    killed->Kill();
    // Completing jumps to the end: b gets its target and the sequence's own OnComplete runs, but
    // the callback placed at the end is skipped.
    completed->Kill(true);
    EXPECT_FALSE(first->IsActive());
    EXPECT_NEAR(a.value, 0.2f, 1e-4);
    EXPECT_EQ(b.value, 2.0f);
    EXPECT_EQ(loop.log, (Strings{"1:inner callback", "6:first kill", "6:sequence complete"}));
}

TEST(Sequence, DelayedCallRunsAfterItsDelay) {
    TweenLoop loop;
    loop.tweens.DelayedCall(0.5, loop.Note("late"));
    // A zero delay still waits for the next frame instead of running inside the call, and it runs
    // ahead of the longer call created before it.
    loop.tweens.DelayedCall(0, loop.Note("now"));
    loop.Frame(40);
    EXPECT_EQ(loop.log, (Strings{"1:now", "30:late"}));
    EXPECT_EQ(loop.tweens.ActiveCount(), 0u);
}
