#pragma once
// A headless frame loop for tests: a fixed 1/60 s clock and its scheduler, installed as current.

#include "base/FrameClock.h"
#include "base/Scheduler.h"

struct HeadlessLoop {
    base::FrameClock clock = base::FrameClock::FixedStep(1.0 / 60.0);
    base::Scheduler scheduler{clock};
    base::Scheduler::Scope scope{scheduler};

    // Runs `count` whole frames.
    void RunFrames(int count = 1) {
        for (int i = 0; i < count; ++i) scheduler.RunFrame();
    }
};
