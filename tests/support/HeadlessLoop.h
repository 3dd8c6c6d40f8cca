#pragma once
// A headless frame loop for tests: a fixed 1/60 s clock and its scheduler, installed as current,
// driven by the program's own frame loop. A fixture attaches its stage, tweens and sound to
// `frames` and runs whole frames through RunFrames.
//
// The base and platform layers' tests cannot see the engine; for them a frame is the
// scheduler's own (clock, tasks, end of frame), which is the same as the loop's with no other parts.

#include "base/FrameClock.h"
#include "base/Scheduler.h"

#if __has_include("engine/FrameLoop.h")
#include "engine/FrameLoop.h"

struct HeadlessLoop {
    base::FrameClock clock = base::FrameClock::FixedStep(1.0 / 60.0);
    base::Scheduler scheduler{clock};
    base::Scheduler::Scope scope{scheduler};
    engine::FrameLoop frames{engine::FrameLoop::Parts{.Scheduler = &scheduler}};

    // Frames also drive `stage`, `tweens` and `audio` (null: that step is skipped).
    void Attach(engine::Stage* stage, engine::TweenManager* tweens = nullptr, platform::AudioDevice* audio = nullptr) {
        frames.SetStage(stage);
        frames.SetTweens(tweens);
        frames.SetAudio(audio);
    }
    // Runs `count` whole frames.
    void RunFrames(int count = 1) { frames.RunFrames(count); }
};
#else
struct HeadlessLoop {
    base::FrameClock clock = base::FrameClock::FixedStep(1.0 / 60.0);
    base::Scheduler scheduler{clock};
    base::Scheduler::Scope scope{scheduler};

    // Runs `count` whole frames.
    void RunFrames(int count = 1) {
        for (int i = 0; i < count; ++i) scheduler.RunFrame();
    }
};
#endif
