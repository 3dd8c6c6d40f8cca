#include "engine/FrameLoop.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "base/Exceptions.h"
#include "base/Scheduler.h"
#include "engine/Stage.h"
#include "engine/TweenManager.h"
#include "engine/UiRenderer.h"
#include "platform/AudioDevice.h"
#include "platform/Backend.h"

namespace engine {

struct FrameLoop::PumpRegistration::Pump {
    std::function<void()> Work;
};

FrameLoop::PumpRegistration::PumpRegistration(PumpRegistration&& other) noexcept : _pump(std::move(other._pump)) {
    other._pump.reset();
}

FrameLoop::PumpRegistration& FrameLoop::PumpRegistration::operator=(PumpRegistration&& other) noexcept {
    if (this != &other) {
        Reset();
        _pump = std::move(other._pump);
        other._pump.reset();
    }
    return *this;
}

void FrameLoop::PumpRegistration::Reset() {
    // The loop drops an emptied pump at its next network step; a loop already gone left nothing.
    if (auto pump = _pump.lock()) pump->Work = nullptr;
    _pump.reset();
}

FrameLoop::FrameLoop() : FrameLoop(Parts{}) {}

FrameLoop::FrameLoop(Parts parts) : _parts(parts) { SetOutput(parts.Backend, parts.Ui); }

FrameLoop::~FrameLoop() = default;

void FrameLoop::SetOutput(platform::Backend* backend, UiRenderer* ui) {
    _parts.Backend = backend;
    _parts.Ui = ui;
    _drawEveryFrame = backend && !backend->IsHeadless();
}

base::FrameClock& FrameLoop::Clock() { return _parts.Scheduler ? _parts.Scheduler->Clock() : _ownClock; }

void FrameLoop::Post(platform::Event event) { _posted.push_back(std::move(event)); }

FrameLoop::PumpRegistration FrameLoop::AddNetworkPump(std::function<void()> pump) {
    auto entry = std::make_shared<PumpRegistration::Pump>();
    entry->Work = std::move(pump);
    _pumps.push_back(entry);
    return PumpRegistration(entry);
}

void FrameLoop::RequestDraw(int frames) { _drawRequests = std::max(_drawRequests, frames); }

bool FrameLoop::CanDraw() const { return _parts.Backend && _parts.Ui && _parts.Stage; }

bool FrameLoop::WillDraw() const { return CanDraw() && (_drawEveryFrame || _drawRequests > 0); }

void FrameLoop::RunFrame() {
    Stage* stage = _parts.Stage;
    // Events: the stage measures this frame's input from here.
    if (stage) stage->BeginFrame();
    _events.clear();
    _events.swap(_posted);
    if (_parts.Backend) _parts.Backend->PollEvents(_events);
    for (const platform::Event& event : _events) {
        if (std::holds_alternative<platform::QuitRequested>(event)) _quit = true;
        if (std::holds_alternative<platform::Exposed>(event)) RequestDraw(1);
        if (stage) stage->Handle(event);
    }
    // Clock: the sound device's time moves on with it, so a clip that ends in this frame is seen
    // ended by this frame's tasks.
    base::FrameClock& clock = Clock();
    clock.Advance();
    ++_frames;
    _hadInput = std::any_of(_events.begin(), _events.end(),
                            [](const platform::Event& e) { return !std::holds_alternative<platform::Exposed>(e); });
    _sinceInput = _hadInput ? 0 : _sinceInput + clock.UnscaledDeltaTime();
    if (_parts.Tweens && _calmAfter) _parts.Tweens->SetCalm(_sinceInput >= *_calmAfter);
    if (_parts.Audio) _parts.Audio->Advance(clock.UnscaledDeltaTime());
    // Tasks due: posted work, timers, next-frame and condition waits.
    if (_parts.Scheduler) _parts.Scheduler->Update();
    if (_parts.Tweens) _parts.Tweens->Update(clock.DeltaTime(), clock.UnscaledDeltaTime());
    if (stage) stage->Step(clock.DeltaTime());
    // A pump may add or remove pumps; those added now first run next frame.
    auto it = _pumps.begin();
    for (std::size_t n = _pumps.size(); n > 0; --n) {
        const auto pump = *it;
        if (pump->Work) pump->Work();
        it = pump->Work ? std::next(it) : _pumps.erase(it);
    }
    // A frame asked for is drawn; otherwise a loop that draws every frame leaves out the frames
    // that would show the same picture as the one on screen (a still screen costs no drawing).
    const bool asked = CanDraw() && _drawRequests > 0;
    if (_drawRequests > 0) --_drawRequests;
    bool draw = false;
    if (asked || (CanDraw() && _drawEveryFrame)) {
        const bool changed = _parts.Ui->Prepare(*_parts.Stage);
        draw = asked || changed;
        if (draw) Submit();
    }
    _lastFrameDrew = draw;
    // End-of-frame waits see the frame drawn and not yet presented (a picture can still be read).
    if (_parts.Scheduler) _parts.Scheduler->EndOfFrame();
    if (draw) _parts.Backend->GetRenderer().Present();
    if (stage) stage->EndFrame();
    if (_pacer) _pacer();
}

double FrameLoop::IdleSeconds() const {
    if (_frames == 0 || _hadInput || _lastFrameDrew || !_posted.empty()) return 0;
    if (_parts.Tweens && _parts.Tweens->IsAnimating()) return 0;
    double wait = LongestIdleWait;
    if (_parts.Scheduler) wait = _parts.Scheduler->SecondsUntilWork(wait, ConditionIdleWait);
    // The calm begins on time.
    if (_calmAfter && _sinceInput < *_calmAfter) wait = std::min(wait, *_calmAfter - _sinceInput);
    return std::max(0.0, wait);
}

void FrameLoop::RunFrames(int count) {
    for (int i = 0; i < count; ++i) RunFrame();
}

void FrameLoop::Submit() {
    platform::Renderer& renderer = _parts.Backend->GetRenderer();
    renderer.SetRenderTarget(nullptr);
    renderer.Clear(Background);
    _parts.Ui->Submit();
    ++_draws;
}

void FrameLoop::Draw() {
    _parts.Ui->Prepare(*_parts.Stage);
    Submit();
}

platform::PixelBuffer FrameLoop::Screenshot() {
    if (!CanDraw()) throw base::InvalidOperationException("This frame loop has no output to take a picture of");
    Draw();
    return _parts.Backend->GetRenderer().ReadPixels();
}

}  // namespace engine
