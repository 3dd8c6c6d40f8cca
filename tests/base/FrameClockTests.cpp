/*
 * Steps a frame clock by hand and checks its times, first with a fixed step and then with a clock
 * that reads a local variable through a lambda, so the results do not depend on how fast the test
 * runs.
 */
#include <gtest/gtest.h>

#include "base/FrameClock.h"

using base::FrameClock;

TEST(FrameClock, FixedStepAdvancesExactlyWithoutDrift) {
    auto clock = FrameClock::FixedStep(0.25);
    EXPECT_EQ(clock.FrameCount(), 0);
    EXPECT_TRUE(clock.IsFixedStep());
    for (int i = 0; i < 4; ++i) clock.Advance();
    EXPECT_EQ(clock.FrameCount(), 4);
    EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(clock.RealTime(), 1.0);
    EXPECT_DOUBLE_EQ(clock.Time(), 1.0);
}

TEST(FrameClock, TimeScaleSlowsScaledTimeOnly) {
    auto clock = FrameClock::FixedStep(0.5);
    clock.Advance();
    clock.SetTimeScale(0.5);
    clock.Advance();
    // The first step ran at scale 1 and the second at 0.5: 0.5 + 0.5 * 0.5 = 0.75.
    EXPECT_DOUBLE_EQ(clock.Time(), 0.75);
    EXPECT_DOUBLE_EQ(clock.RealTime(), 1.0);
    EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.25);
    EXPECT_DOUBLE_EQ(clock.UnscaledDeltaTime(), 0.5);
    // A negative scale is held at zero, so scaled time cannot run backwards.
    clock.SetTimeScale(-3);
    EXPECT_EQ(clock.TimeScale(), 0);
}

TEST(FrameClock, MeasuredClockSmoothsItsFrameTime) {
    double now = 10.0;
    FrameClock clock([&] { return now; });
    EXPECT_FALSE(clock.IsFixedStep());
    now += 0.1;
    clock.Advance();
    EXPECT_NEAR(clock.DeltaTime(), 0.1, 1e-12);
    EXPECT_NEAR(clock.SmoothDeltaTime(), 0.1, 1e-12);
    now += 0.6;  // one long frame moves the smoothed time only part of the way
    clock.Advance();
    EXPECT_NEAR(clock.DeltaTime(), 0.6, 1e-12);
    // The smoothed time moves a fifth of the way to the new frame time: 0.1 + (0.6 - 0.1) / 5 =
    // 0.2.
    EXPECT_NEAR(clock.SmoothDeltaTime(), 0.2, 1e-12);
    EXPECT_NEAR(clock.RealTime(), 0.7, 1e-12);
    now -= 1.0;  // a clock that steps back counts as no time passing
    clock.Advance();
    EXPECT_EQ(clock.DeltaTime(), 0);
}
