// The frame loop: the order of a frame's steps, drawing only when asked on a headless output,
// pictures of the current state, posted input, network pumps and the UI driver running through it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FakeRenderer.h"
#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "base/Task.h"
#include "engine/Button.h"
#include "engine/FrameLoop.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiDriver.h"
#include "engine/UiRenderer.h"
#include "platform/Backend.h"
#include "platform/NullAudioDevice.h"
#include "support/HeadlessLoop.h"
#include "support/PixelTests.h"

using namespace engine;

namespace {

using Log = std::vector<std::string>;

// A renderer that notes clearing (the start of a drawing) and presenting.
class LoggingRenderer : public FakeRenderer {
public:
    explicit LoggingRenderer(Log& log) : _log(log) {}
    void Clear(platform::Rgba8) override { _log.push_back("draw"); }
    void Present() override { _log.push_back("present"); }

private:
    // Held by reference, so the test's log has to outlive the renderer.
    Log& _log;
};

// A backend over the logging renderer whose events are handed in by the test.
class FakeBackend : public platform::Backend {
public:
    FakeBackend(Log& log, bool headless, std::function<std::string()> when)
        : _log(log), _renderer(log), _headless(headless), _when(std::move(when)) {}
    platform::Renderer& GetRenderer() override { return _renderer; }
    void PollEvents(std::vector<platform::Event>& events) override {
        // The suffix is asked for at the moment of polling, so the entry shows how far the clock
        // had come by then: "events@0" in the first frame.
        _log.push_back("events" + _when());
        for (auto& event : Pending) events.push_back(event);
        // Emptied after the hand-over, or the same events would arrive again in the next frame.
        Pending.clear();
    }
    void StartTextInput() override {}
    void StopTextInput() override {}
    bool IsTextInputActive() const override { return false; }
    bool IsKeyHeld(platform::Key) const override { return false; }
    platform::ScreenFacts Screen() const override { return {1080, 1920, 160}; }
    bool IsHeadless() const override { return _headless; }

    std::vector<platform::Event> Pending;

private:
    Log& _log;
    LoggingRenderer _renderer;
    bool _headless;
    std::function<std::string()> _when;
};

// Marks the place of the audio step in the shared log and otherwise behaves like the null device.
class LoggingAudio : public platform::NullAudioDevice {
public:
    explicit LoggingAudio(Log& log) : _log(log) {}
    void Advance(double seconds) override {
        _log.push_back("sound");
        // The base class still gets the time, so logging does not change what the device does with
        // it.
        NullAudioDevice::Advance(seconds);
    }

private:
    Log& _log;
};

// Notes its per-frame step and the frame it came in; destroys its object when asked.
class Probe : public ComponentOf<Probe> {
public:
    Probe(Log& log, bool destroyAtFirstStep) : _log(&log), _destroy(destroyAtFirstStep) {}
    std::string_view TypeName() const override { return "Probe"; }
    int Steps = 0;

protected:
    void Update(double) override {
        ++Steps;
        _log->push_back("components");
        // Called in the middle of the component step, but the object goes later: the order test
        // finds "destroyed" after "present", at the end of the frame.
        if (_destroy) Owner().Destroy();
    }
    void OnDestroy() override { _log->push_back("destroyed"); }

private:
    Log* _log;
    bool _destroy;
};

// Finds no picture under any name, so the images in these tests show as plain coloured rectangles.
class NoPictures : public PictureSource {
public:
    std::optional<platform::PixelBuffer> Load(std::string_view) override { return std::nullopt; }
};

// Everything a frame drives, on a fake output that is headless or a window.
struct Loop {
    // Members are built in the order they are declared below, not in the order of this list. The
    // backend's lambda reads the clock through this, and the frame loop takes pointers to the
    // other parts, so the log and clock stay first and the loop last. Being last, the loop is also
    // the first to be destroyed, while the parts it points to still exist.
    explicit Loop(bool headless = true)
        : backend(log, headless, [this] { return "@" + std::to_string(clock.FrameCount()); }),
          ui(backend.GetRenderer(), pictures, nullptr),
          frames({.Scheduler = &scheduler,
                  .Stage = &stage,
                  .Tweens = &tweens,
                  .Audio = &audio,
                  .Backend = &backend,
                  .Ui = &ui}) {}

    Log log;
    // A fixed step ties time to the number of frames and not to the wall clock, so a test can
    // count 60 frames as one second.
    base::FrameClock clock = base::FrameClock::FixedStep();
    base::Scheduler scheduler{clock};
    // Declared after the scheduler it refers to, so it ends before the scheduler does.
    base::Scheduler::Scope scope{scheduler};
    TweenManager tweens;
    TweenManager::Scope tweenScope{tweens};
    Stage stage{1080, 1920};
    LoggingAudio audio{log};
    NoPictures pictures;
    FakeBackend backend;
    UiRenderer ui;
    FrameLoop frames;
};

TEST(FrameLoop, AFrameRunsItsStepsInOrder) {
    Loop loop(false);
    Log& log = loop.log;
    // This probe destroys its object in its first step, which puts both the component step and the
    // removal into the log of a single frame.
    loop.stage.Root().AddChild("Probe").AddComponent<Probe>(log, true);
    // The count is read when the posted work runs, not when it is posted, so "@1" shows that the
    // clock moved on between the events and the tasks.
    loop.scheduler.Post([&] { log.push_back("tasks@" + std::to_string(loop.clock.FrameCount())); });
    bool tweened = false;
    loop.tweens.To<float>([] { return 0.0f; },
                          [&](float) {
                              // The setter logs its first call alone, so the log has one entry
                              // however often the tween sets its value.
                              if (!tweened) log.push_back("tweens");
                              tweened = true;
                          },
                          1.0f, 1.0);
    // The task suspends here and resumes after the drawing but before the presenting, as the
    // expected log shows. The handle is kept to check that it completed within the one frame.
    auto endOfFrame = base::Start([&]() -> base::Task<> {
        co_await base::EndOfFrame();
        log.push_back("end of frame");
    });
    // The registration has to be held for as long as the pump is to run, because destroying it
    // removes the pump.
    auto pump = loop.frames.AddNetworkPump([&] { log.push_back("network"); });
    loop.frames.SetPacer([&] { log.push_back("pace"); });

    loop.frames.RunFrame();

    // Events come before the clock moves on; the tasks run in the new frame; pacing waits last.
    EXPECT_EQ(log, (Log{"events@0", "sound", "tasks@1", "tweens", "components", "network", "draw", "end of frame",
                        "present", "destroyed", "pace"}));
    EXPECT_TRUE(endOfFrame.IsCompleted());
    // The probe's object has left the tree by the end of the same frame.
    EXPECT_EQ(loop.stage.Root().ChildCount(), 0u);
    EXPECT_EQ(loop.frames.FrameCount(), 1);
    EXPECT_EQ(loop.clock.FrameCount(), 1);
}

TEST(FrameLoop, PartsLeftOutAreSkipped) {
    // With no parts given, the loop still counts frames and advances a clock of its own by 1/60 s
    // a frame.
    FrameLoop bare;
    bare.RunFrames(3);
    EXPECT_EQ(bare.FrameCount(), 3);
    EXPECT_EQ(bare.Clock().FrameCount(), 3);
    EXPECT_DOUBLE_EQ(bare.Clock().DeltaTime(), 1.0 / 60.0);
    EXPECT_FALSE(bare.WillDraw());
    EXPECT_EQ(bare.DrawCount(), 0);
    // With nothing to draw, a screenshot throws instead of returning an empty picture.
    EXPECT_THROW(bare.Screenshot(), base::InvalidOperationException);

    // Tasks only: the shared headless loop of the tests.
    HeadlessLoop tasks;
    int resumed = 0;
    auto waiter = base::Start([&]() -> base::Task<> {
        co_await base::NextFrame();
        ++resumed;
        co_await base::DelayRealtime(0.5);
        ++resumed;
    });
    // Frame 1 ends the first wait and starts the delay. At 1/60 s a frame, 0.5 s is 30 frames, so
    // the delay is due in frame 31: the 29 frames that follow reach frame 30 and are one too few,
    // and the last one completes it.
    tasks.RunFrames(1);
    EXPECT_EQ(resumed, 1);
    tasks.RunFrames(29);
    EXPECT_EQ(resumed, 1);
    tasks.RunFrames(1);
    EXPECT_EQ(resumed, 2);
    EXPECT_TRUE(waiter.IsCompleted());
}

TEST(FrameLoop, HeadlessDrawsOnlyTheFramesAskedFor) {
    struct Case {
        const char* name;
        bool headless;
        bool everyFrame;  // set after the backend
        int requested;    // frames asked for before the run
        int frames;
        int drawn;
    };
    // The two ways of drawing differ when nothing changes. With drawing every frame switched on, a
    // frame that would show the same picture is left out, so five still frames draw once. A
    // requested frame draws regardless, so three requests give three draws, and nine requests in
    // five frames give five because no more frames were run.
    const Case cases[] = {
        {"window, nothing changing", false, true, 0, 5, 1},
        {"headless", true, false, 0, 5, 0},
        {"headless, one asked for", true, false, 1, 5, 1},
        {"headless, three asked for", true, false, 3, 5, 3},
        {"headless, more asked than run", true, false, 9, 5, 5},
        {"headless told to draw every frame, nothing changing", true, true, 0, 5, 1},
        {"window told to draw on request", false, false, 2, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loop loop(c.headless);
        // The default follows the backend, on for a window and off for a headless output. It is
        // checked before the next line overrides it.
        EXPECT_EQ(loop.frames.DrawsEveryFrame(), !c.headless);
        loop.frames.SetDrawEveryFrame(c.everyFrame);
        if (c.requested > 0) loop.frames.RequestDraw(c.requested);
        loop.frames.RunFrames(c.frames);
        EXPECT_EQ(loop.frames.DrawCount(), c.drawn);
        // The draws and presents are also counted from the renderer's log, so the loop's own
        // counter is checked against what reached the output.
        int draws = 0, presents = 0;
        for (const auto& entry : loop.log) {
            draws += entry == "draw";
            presents += entry == "present";
        }
        EXPECT_EQ(draws, c.drawn);
        // Only a drawn frame is presented.
        EXPECT_EQ(presents, c.drawn);
    }
}

TEST(FrameLoop, AWindowDrawsTheFramesThatChangeThePicture) {
    Loop loop(false);
    auto& box = loop.stage.Root().AddChild("Box");
    auto& image = box.AddComponent<Image>();
    // Frames 1 and 2 show a new colour, frames 3 to 5 the same one; frame 6 moves the box.
    int frame = 0;
    // Pumps run after the components and before the drawing step, so a change made in here already
    // shows in the picture of the same frame.
    auto pump = loop.frames.AddNetworkPump([&] {
        ++frame;
        // Red is 0.1 in frame 1 and 0.2 in frame 2, then stays at 0.2, so frames 3 to 5 have
        // nothing new to show.
        if (frame <= 2) image.Tint = Color{0.1f * static_cast<float>(frame), 0, 0, 1};
        if (frame == 6) box.Rect().SetAnchoredPosition({5, 0});
    });
    std::vector<int> drawn;
    // Frames are run one at a time so that a rise in DrawCount tells which of them drew. Frame 7
    // follows the move without a further change and must not draw.
    for (int i = 1; i <= 7; ++i) {
        const auto before = loop.frames.DrawCount();
        loop.frames.RunFrame();
        if (loop.frames.DrawCount() > before) drawn.push_back(i);
        EXPECT_EQ(loop.frames.LastFrameDrew(), loop.frames.DrawCount() > before);
    }
    EXPECT_EQ(drawn, (std::vector<int>{1, 2, 6}));
    int presents = 0;
    for (const auto& entry : loop.log) presents += entry == "present";
    // One present for each of the frames 1, 2 and 6; the frames left out do not present either.
    EXPECT_EQ(presents, 3);
    // A frame asked for draws even when nothing changed; a screenshot always draws.
    loop.frames.RequestDraw(1);
    loop.frames.RunFrame();
    EXPECT_TRUE(loop.frames.LastFrameDrew());
    // Nothing has changed since the requested frame, so the rise below comes from the screenshot
    // alone.
    const auto before = loop.frames.DrawCount();
    (void)loop.frames.Screenshot();
    EXPECT_EQ(loop.frames.DrawCount(), before + 1);
}

TEST(FrameLoop, ARequestDuringAFrameDrawsTheNextOnes) {
    Loop loop;
    int frame = 0;
    auto pump = loop.frames.AddNetworkPump([&] {
        // The request covers the frame it is made in, since that frame's drawing step is still to
        // come.
        if (++frame == 2) loop.frames.RequestDraw(2);
    });
    std::vector<int> drawn;
    for (int i = 1; i <= 6; ++i) {
        const auto before = loop.frames.DrawCount();
        loop.frames.RunFrame();
        if (loop.frames.DrawCount() > before) drawn.push_back(i);
    }
    // Asked for in frame 2 before its drawing step: frames 2 and 3 draw.
    EXPECT_EQ(drawn, (std::vector<int>{2, 3}));
    loop.frames.RequestDraw(1);
    loop.frames.RequestDraw(1);  // asking again does not add up
    loop.frames.RunFrames(3);
    // Two draws from the first part and one from the repeated request; had the two requests added
    // up, the count would be four.
    EXPECT_EQ(loop.frames.DrawCount(), 3);
}

// Uses a real headless backend and not the fake one, because the test looks at the pixels that
// come out.
TEST(FrameLoop, AScreenshotShowsTheCurrentStateWithoutRunningAFrame) {
    platform::BackendOptions options;
    options.Headless = true;
    options.Width = 108;
    options.Height = 192;
    auto backend = platform::CreateBackend(options);
    base::FrameClock clock = base::FrameClock::FixedStep();
    base::Scheduler scheduler(clock);
    base::Scheduler::Scope scope(scheduler);
    Log log;
    Stage stage(options.Width, options.Height);
    NoPictures pictures;
    UiRenderer ui(backend->GetRenderer(), pictures, nullptr);
    // Tweens and audio are left out; the loop skips those steps.
    FrameLoop loop({.Scheduler = &scheduler, .Stage = &stage, .Backend = backend.get(), .Ui = &ui});
    auto& box = stage.Root().AddChild("Box");
    // Anchors at opposite corners with no size delta stretch the box over the whole stage, so the
    // middle pixel read below belongs to it.
    box.Rect().SetAnchors({0, 0}, {1, 1});
    box.Rect().SetSizeDelta({0, 0});
    auto& image = box.AddComponent<Image>();
    // Counts the component steps, which is how the test sees that a screenshot did not run a
    // frame.
    auto& probe = box.AddComponent<Probe>(log, false);
    image.SetColor(Color::FromBytes(200, 0, 0));

    loop.RunFrames(10);
    // A headless loop that was asked for nothing runs its ten frames without drawing.
    EXPECT_EQ(loop.DrawCount(), 0);
    EXPECT_EQ(probe.Steps, 10);
    // Changed after the last frame: the picture shows it, and no frame ran to take it.
    image.SetColor(Color::FromBytes(0, 0, 200));
    const platform::PixelBuffer shot = loop.Screenshot();
    // The screenshot counts as a draw, while the frame count and the probe's steps stay at ten.
    EXPECT_EQ(loop.DrawCount(), 1);
    EXPECT_EQ(loop.FrameCount(), 10);
    EXPECT_EQ(probe.Steps, 10);
    ASSERT_EQ(shot.Width, options.Width);
    ASSERT_EQ(shot.Height, options.Height);
    const platform::Rgba8 middle = pixeltests::PixelAt(shot, options.Width / 2, options.Height / 2);
    EXPECT_EQ(middle.R, 0);
    EXPECT_EQ(middle.B, 200);

    // Nothing covers the output: the background colour.
    box.SetActive(false);
    // The box was the one thing on the stage, so with it inactive a pixel near the corner is as
    // good as another.
    const platform::Rgba8 empty = pixeltests::PixelAt(loop.Screenshot(), 5, 5);
    EXPECT_EQ(empty.R, FrameLoop::Background.R);
    EXPECT_EQ(empty.G, FrameLoop::Background.G);
    EXPECT_EQ(empty.B, FrameLoop::Background.B);
    EXPECT_EQ(loop.FrameCount(), 10);
}

TEST(FrameLoop, PostedAndPolledInputArriveInTheEventsStep) {
    Loop loop;
    std::vector<std::string> seen;
    auto& button = loop.stage.Root().AddChild("Button");
    button.Rect().SetAnchors({0, 0}, {1, 1});
    button.Rect().SetSizeDelta({0, 0});
    button.AddComponent<Image>();
    // Notes the clock's count at the moment of the click, which tells in which step of which frame
    // the input was handled.
    button.AddComponent<Button>().OnClick.AddListener([&](const HandlerCall&) { seen.push_back("click@" + std::to_string(loop.clock.FrameCount())); });
    // The button fills the stage, so the press at 500, 500 lands on it. A press alone gives no
    // click, which the check after the first frame confirms.
    loop.frames.Post(platform::PointerDown{0, 500, 500});
    loop.frames.RunFrame();
    EXPECT_TRUE(seen.empty());
    // The release comes from the backend, the quit after it from the test: both in frame 2's events.
    loop.backend.Pending.push_back(platform::PointerUp{0, 500, 500});
    loop.frames.RunFrame();
    // The release is handled in the second frame before the clock moves from 1 to 2, so the
    // handler still reads 1.
    EXPECT_EQ(seen, (std::vector<std::string>{"click@1"}));
    EXPECT_FALSE(loop.frames.QuitRequested());
    loop.backend.Pending.push_back(platform::QuitRequested{});
    loop.frames.RunFrame();
    EXPECT_TRUE(loop.frames.QuitRequested());
}

TEST(FrameLoop, NetworkPumpsRunOnceAFrameUntilTheirRegistrationGoes) {
    Loop loop;
    int first = 0, second = 0, added = 0;
    // Declared outside the callback so that the pump added there stays registered after the
    // callback returns.
    FrameLoop::PumpRegistration late;
    auto a = loop.frames.AddNetworkPump([&] {
        // A pump added while pumping first runs in the next frame.
        if (++first == 1) late = loop.frames.AddNetworkPump([&] { ++added; });
    });
    // Held in an optional so that the test can destroy the registration at a chosen moment,
    // without calling Reset on it.
    std::optional<FrameLoop::PumpRegistration> b = loop.frames.AddNetworkPump([&] { ++second; });
    loop.frames.RunFrames(2);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 2);
    // Added while frame 1 was pumping, it ran for the first time in frame 2.
    EXPECT_EQ(added, 1);
    b.reset();
    loop.frames.RunFrames(2);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 2);
    // One run from frame 2 and two from frames 3 and 4. The second pump stays at two because its
    // registration was destroyed before them.
    EXPECT_EQ(added, 3);
    // Moved registrations keep the pump; a reset one stops it.
    FrameLoop::PumpRegistration moved = std::move(a);
    loop.frames.RunFrame();
    EXPECT_EQ(first, 5);
    moved.Reset();
    // Assigning an empty registration over a live one removes its pump, just as Reset does.
    late = {};
    loop.frames.RunFrame();
    EXPECT_EQ(first, 5);
    // Frame 5 brought the fourth run; by frame 6 both remaining pumps were gone.
    EXPECT_EQ(added, 4);
}

TEST(FrameLoop, ARegistrationMayOutliveItsLoop) {
    FrameLoop::PumpRegistration registration;
    {
        // The inner block destroys the loop while the registration outside it is still alive.
        FrameLoop loop;
        int pumped = 0;
        registration = loop.AddNetworkPump([&] { ++pumped; });
        loop.RunFrame();
        EXPECT_EQ(pumped, 1);
    }
    // The loop is gone by now, so letting go of the pump must not reach into it. The same holds
    // for the destructor that follows.
    registration.Reset();
}

TEST(FrameLoop, TheUiDriverRunsItsFramesThroughTheLoop) {
    Loop loop;
    int clicks = 0;
    auto& button = loop.stage.Root().AddChild("Button");
    button.Rect().SetAnchors({0, 0}, {1, 1});
    button.Rect().SetSizeDelta({0, 0});
    button.AddComponent<Image>();
    button.AddComponent<Button>().OnClick.AddListener([&](const HandlerCall&) { ++clicks; });
    int resumed = 0;
    // Resumes only if frames really run, so it shows that the driver's tap also moves the tasks
    // on.
    auto waiter = base::Start([&]() -> base::Task<> {
        co_await base::NextFrame();
        ++resumed;
    });
    UiDriver driver(loop.frames);
    // The tap runs frames by itself, two of them as the counts below show; the test never calls
    // RunFrame. The loop and its clock agree on the number, so the driver advances them together.
    driver.Tap("Button");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(loop.frames.FrameCount(), 2);
    EXPECT_EQ(loop.clock.FrameCount(), 2);
}

}  // namespace

TEST(FrameLoop, AStillWindowMayWaitForInputUntilItsNextTask) {
    Loop loop(false);
    auto& box = loop.stage.Root().AddChild("Box");
    box.AddComponent<Image>();
    loop.frames.RunFrame();
    EXPECT_EQ(loop.frames.IdleSeconds(), 0) << "the first frame drew";
    loop.frames.RunFrame();
    // The second frame changed nothing and no task or tween is pending, so the loop may wait for
    // the longest time it allows.
    EXPECT_DOUBLE_EQ(loop.frames.IdleSeconds(), FrameLoop::LongestIdleWait);

    struct Case {
        const char* name;
        // Starts one kind of pending work. Tasks and tweens are stored in the caller's vectors so
        // that they stay alive through the frame that is measured.
        std::function<void(Loop&, std::vector<base::Task<>>&, std::vector<std::shared_ptr<Tween>>&)> make;
        double idle;
    };
    const Case cases[] = {
        {"a task due 0.1 s after it started, a frame ago",
         [](Loop&, auto& tasks, auto&) {
             // The delay starts before the measured frame, which uses up 1/60 s of it, so about
             // 0.083 s of the 0.1 s remain.
             tasks.push_back(base::Start([]() -> base::Task<> { co_await base::DelayRealtime(0.1); }));
         },
         0.1 - 1.0 / 60},
        {"a task waiting for the next frame",
         [](Loop&, auto& tasks, auto&) {
             // Two waits are needed: the measured frame ends the first, and the second is still
             // pending when the idle time is read.
             tasks.push_back(base::Start([]() -> base::Task<> {
                 co_await base::NextFrame();
                 co_await base::NextFrame();
             }));
         },
         0},
        {"a task waiting on a condition",
         [](Loop&, auto& tasks, auto&) {
             // The condition never becomes true, and the loop cannot know when one will, so the
             // wait has a limit of its own.
             tasks.push_back(base::Start([]() -> base::Task<> { co_await base::Until([] { return false; }); }));
         },
         FrameLoop::ConditionIdleWait},
        {"a running tween", [](Loop& l, auto&, auto& tweens) {
             // Ten seconds keep the tween running well past the measured frame.
             tweens.push_back(l.tweens.To<float>([] { return 0.0f; }, [](float) {}, 1.0f, 10.0));
         },
         0},
        {"input", [](Loop& l, auto&, auto&) { l.frames.Post(platform::KeyEvent{platform::Key::Tab}); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<base::Task<>> tasks;
        std::vector<std::shared_ptr<Tween>> tweens;
        c.make(loop, tasks, tweens);
        loop.frames.RunFrame();
        EXPECT_NEAR(loop.frames.IdleSeconds(), c.idle, 1e-9);
        // A tween left running would hold the idle time at zero for the cases after it.
        for (auto& tween : tweens) tween->Kill();
        // Twenty frames are a third of a second, enough for the 0.1 s delay to end and for the
        // picture to settle before the next case, as all cases share one loop.
        for (int i = 0; i < 20; ++i) loop.frames.RunFrame();
    }
    // A change on screen needs the next frame at once.
    box.GetComponent<Image>()->Tint = Color{0.5f, 0.5f, 0.5f, 1};
    loop.frames.RunFrame();
    EXPECT_EQ(loop.frames.IdleSeconds(), 0);
}

TEST(FrameLoop, TheCalmBeginsAfterTheSecondsWithoutInputAndEndsWithInput) {
    Loop loop(false);
    loop.frames.SetCalmAfter(1.0);
    // 59 frames are about 0.983 s, just short of the second.
    loop.frames.RunFrames(59);
    EXPECT_FALSE(loop.tweens.IsCalm());
    // Now 61 frames or about 1.017 s. The checks stay one frame away from exactly 60 on both
    // sides, so rounding in the summed time cannot decide them.
    loop.frames.RunFrames(2);
    EXPECT_TRUE(loop.tweens.IsCalm());
    // Moving the pointer is enough to count as input, even with nothing under it.
    loop.frames.Post(platform::PointerMove{0, 5, 5});
    loop.frames.RunFrame();
    EXPECT_FALSE(loop.tweens.IsCalm());
    // A window uncovered is no input: it draws again and stays calm.
    loop.frames.RunFrames(61);
    ASSERT_TRUE(loop.tweens.IsCalm());
    const auto drawn = loop.frames.DrawCount();
    // Nothing in the scene has changed, so the extra draw counted below comes from the uncovering
    // alone.
    loop.frames.Post(platform::Exposed{});
    loop.frames.RunFrame();
    EXPECT_TRUE(loop.tweens.IsCalm());
    EXPECT_EQ(loop.frames.DrawCount(), drawn + 1);
}
