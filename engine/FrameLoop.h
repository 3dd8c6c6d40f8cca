#pragma once
// The one frame loop of the program, its tests and its benchmarks. A frame, in this order:
//   platform events → clock (and the sound device's time) → tasks (timers, waits) → tweens →
//   components (stage step) → network pump → draw → end-of-frame waits → present → pending
//   destructions → pacing (a window's wait for its next frame).
// Windowed runs draw every frame whose picture changed; a frame that would show what is already
// on screen is neither drawn nor presented. Headless runs draw only when a picture is asked for (a
// screenshot, a test reading pixels): nobody looks at the other frames, and drawing dominates
// their cost.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "base/FrameClock.h"
#include "platform/Event.h"
#include "platform/Renderer.h"

namespace base {
class Scheduler;
}
namespace platform {
class AudioDevice;
class Backend;
}  // namespace platform

namespace engine {

class Stage;
class TweenManager;
class UiRenderer;

class FrameLoop {
public:
    // What a frame drives. Every part may be absent; its step is then skipped.
    struct Parts {
        base::Scheduler* Scheduler = nullptr;    // tasks; its clock is the loop's (none: an own fixed 1/60 s clock)
        engine::Stage* Stage = nullptr;          // input and components
        engine::TweenManager* Tweens = nullptr;  // tweens
        platform::AudioDevice* Audio = nullptr;  // advanced by the real frame time with the clock
        platform::Backend* Backend = nullptr;    // events in; the output drawn and presented
        engine::UiRenderer* Ui = nullptr;        // draws the stage onto the backend's output
    };

    // Removes a network pump when it goes.
    class PumpRegistration {
    public:
        PumpRegistration() = default;
        ~PumpRegistration() { Reset(); }
        PumpRegistration(PumpRegistration&& other) noexcept;
        PumpRegistration& operator=(PumpRegistration&& other) noexcept;
        PumpRegistration(const PumpRegistration&) = delete;
        PumpRegistration& operator=(const PumpRegistration&) = delete;
        // Removes the pump now (nothing when already removed).
        void Reset();

    private:
        friend class FrameLoop;
        struct Pump;
        explicit PumpRegistration(std::weak_ptr<Pump> pump) : _pump(std::move(pump)) {}
        std::weak_ptr<Pump> _pump;
    };

    // A loop with no parts: frames advance its own clock only.
    FrameLoop();
    // A loop over `parts`; a backend with a window makes it draw every frame.
    explicit FrameLoop(Parts parts);
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Parts attached after construction (fixtures whose members come later).
    void SetStage(Stage* stage) { _parts.Stage = stage; }
    void SetTweens(TweenManager* tweens) { _parts.Tweens = tweens; }
    void SetAudio(platform::AudioDevice* audio) { _parts.Audio = audio; }
    // The output: events from `backend`, drawing with `ui`; the draw-every-frame rule follows the backend.
    void SetOutput(platform::Backend* backend, UiRenderer* ui);

    // The stage, or null.
    Stage* GetStage() const { return _parts.Stage; }
    // The clock frames advance: the scheduler's, or the loop's own.
    base::FrameClock& Clock();

    // Runs one whole frame.
    void RunFrame();
    // Runs `count` whole frames.
    void RunFrames(int count);
    // Frames run so far.
    std::int64_t FrameCount() const { return _frames; }

    // Queues `event` for the next frame's events step, ahead of what the backend reports then.
    void Post(platform::Event event);
    // Whether a QuitRequested event has arrived.
    bool QuitRequested() const { return _quit; }

    // Runs `pace` last in every frame, after the present: a windowed program holds its frames to the
    // display's rate there. None (the default): frames follow each other at once.
    void SetPacer(std::function<void()> pace) { _pacer = std::move(pace); }

    // Registers `pump`, run once a frame after the components (the network layer's transfers).
    [[nodiscard]] PumpRegistration AddNetworkPump(std::function<void()> pump);

    // Draws every frame that changed the picture (true) or only the frames asked for (false).
    void SetDrawEveryFrame(bool every) { _drawEveryFrame = every; }
    bool DrawsEveryFrame() const { return _drawEveryFrame; }
    // Makes the next `frames` frames draw even when the loop draws only on request.
    void RequestDraw(int frames = 1);
    // Whether the next frame will draw.
    bool WillDraw() const;
    // Frames drawn so far (screenshots included).
    std::int64_t DrawCount() const { return _draws; }
    // Whether the last frame drew (and presented) a picture.
    bool LastFrameDrew() const { return _lastFrameDrew; }

    // Makes the tweens calm (decoration comes to rest) after `seconds` of real time without input;
    // none (the default) never calms them.
    void SetCalmAfter(std::optional<double> seconds) { _calmAfter = seconds; }
    // Real seconds the program may wait for input before it needs its next frame: 0 unless the last
    // frame had no input and drew nothing, no tween is animating and no task is due in the next
    // frame; then the time until the next task is due, at most LongestIdleWait.
    double IdleSeconds() const;
    // The longest idle wait (tasks waiting on a condition, components counting their own time and
    // network replies are looked at again after it), and the shortest while a condition waits.
    static constexpr double LongestIdleWait = 0.25;
    static constexpr double ConditionIdleWait = 0.1;
    // Seconds without input after which a window's decoration comes to rest.
    static constexpr double WindowCalmSeconds = 5;

    // Draws the current state, without running a frame, and reads it back: what the output shows
    // now. Throws base::InvalidOperationException when the loop has no output to draw on.
    platform::PixelBuffer Screenshot();

    // The colour the output is cleared to before the stage is drawn.
    static constexpr platform::Rgba8 Background{18, 22, 38, 255};

private:
    bool CanDraw() const;
    void Draw();
    void Submit();

    Parts _parts;
    base::FrameClock _ownClock = base::FrameClock::FixedStep();
    std::vector<platform::Event> _posted;
    std::vector<platform::Event> _events;
    std::list<std::shared_ptr<PumpRegistration::Pump>> _pumps;
    std::function<void()> _pacer;
    std::int64_t _frames = 0;
    std::int64_t _draws = 0;
    int _drawRequests = 0;
    bool _drawEveryFrame = false;
    bool _lastFrameDrew = false;
    bool _hadInput = false;
    std::optional<double> _calmAfter;
    double _sinceInput = 0;
    bool _quit = false;
};

}  // namespace engine
