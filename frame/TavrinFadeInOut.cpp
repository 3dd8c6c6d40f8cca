/*
 * Draws a timed black cover whose opacity is worked out from the frame counter rather than stored.
 * Fade turns seconds into a range of frames and a pair of opacities, and Apply, run from Awake,
 * Update and Fade, shows the image to match the current frame. Drawing and the waiting task
 * compare against the same finish frame.
 */
#include "frame/TavrinFadeInOut.h"

#include <algorithm>
#include <cmath>

#include "base/Scheduler.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"

std::int64_t TavrinFadeInOut::FrameNow() {
    auto* scheduler = base::Scheduler::TryCurrent();
    return scheduler ? scheduler->Clock().FrameCount() : 0;
}

void TavrinFadeInOut::Awake() {
    _texture = Owner().GetComponent<engine::Image>();
    if (!_texture) _texture = &Owner().AddComponent<engine::Image>();
    // The cover stretches over the whole parent and never takes taps.
    auto& rect = Owner().Rect();
    rect.SetAnchors({0, 0}, {1, 1});
    rect.SetSizeDelta({0, 0});
    rect.SetAnchoredPosition({0, 0});
    _texture->Sprite.clear();
    _texture->RaycastTarget = false;
    Apply();
}

void TavrinFadeInOut::Update(double) { Apply(); }

bool TavrinFadeInOut::IsDrawing() const { return FrameNow() < _finishFrame; }

// Moves linearly: a fade-out over frames 100 to 116 gives 8/16 = 0.5 at frame 108. An empty range
// returns the start value, which avoids dividing by zero.
float TavrinFadeInOut::CurrentAlpha() const {
    if (_finishFrame == _startFrame) return _startAlpha;
    const auto frame = FrameNow();
    return _startAlpha + (_finishAlpha - _startAlpha) / static_cast<float>(_finishFrame - _startFrame) *
                             static_cast<float>(frame - _startFrame);
}

void TavrinFadeInOut::Apply() {
    if (!_texture) return;
    const bool drawing = IsDrawing();
    _texture->SetEnabled(drawing);
    if (drawing) _texture->SetColor(engine::Color::Black().WithAlpha(CurrentAlpha()));
}

base::Task<> TavrinFadeInOut::FadeOut(float time) { return Fade(time, 0, 1); }

base::Task<> TavrinFadeInOut::FadeIn(float time) { return Fade(time, 1, 0); }

base::Task<> TavrinFadeInOut::Fade(float time, float startAlpha, float finishAlpha) {
    auto* scheduler = base::Scheduler::TryCurrent();
    const double frameTime = scheduler ? scheduler->Clock().SmoothDeltaTime() : 0.0;
    // At 0.03 s a frame, 0.5 s gives floor(16.67) = 16 frames. Without a positive frame time or
    // duration the count is 0, so nothing is drawn or awaited.
    const double ratio = frameTime > 0 ? std::floor(static_cast<double>(time) / frameTime) : 0.0;
    const auto frames = ratio > 0 ? static_cast<std::int64_t>(std::min(ratio, 1e9)) : 0;
    _startAlpha = startAlpha;
    _finishAlpha = finishAlpha;
    _startFrame = FrameNow();
    _finishFrame = _startFrame + frames;
    Apply();
    // The component may be freed while waiting: the fade then simply ends with the scene it belonged to.
    try {
        while (FrameNow() < _finishFrame) co_await base::NextFrame();
    } catch (const base::OwnerGoneException&) {
    }
}
