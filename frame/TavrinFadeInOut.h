#pragma once
// The full-screen fade to and from black between frame scenes, counted in frames.

#include <cstdint>
#include <string_view>

#include "base/Task.h"
#include "engine/Component.h"

namespace engine {
class Image;
}

// Draws a black cover over its parent's whole rectangle while a fade runs, its opacity moving
// frame by frame from the start to the finish value. Put it on the last child of the top object so
// that it is drawn in front of everything.
class TavrinFadeInOut : public engine::ComponentOf<TavrinFadeInOut> {
public:
    TavrinFadeInOut() = default;
    // Copies nothing of a running fade.
    TavrinFadeInOut(const TavrinFadeInOut& other) : engine::ComponentOf<TavrinFadeInOut>(other) {}

    std::string_view TypeName() const override { return "TavrinFadeInOut"; }

    // Fades to black over `time` seconds (whole smoothed frames); ends when the last frame is reached.
    base::Task<> FadeOut(float time);
    // Fades from black over `time` seconds (whole smoothed frames).
    base::Task<> FadeIn(float time);

    // Whether the cover is drawn this frame.
    bool IsDrawing() const;
    // The cover's opacity this frame (meaningful while drawing).
    float CurrentAlpha() const;
    // The frame the fade started at.
    std::int64_t StartFrame() const { return _startFrame; }
    // The frame at which the fade stops drawing.
    std::int64_t FinishFrame() const { return _finishFrame; }

protected:
    void Awake() override;
    void Update(double deltaTime) override;

private:
    base::Task<> Fade(float time, float startAlpha, float finishAlpha);
    void Apply();
    static std::int64_t FrameNow();

    float _finishAlpha = 0;
    std::int64_t _finishFrame = FrameNow();
    float _startAlpha = 0;
    std::int64_t _startFrame = _finishFrame;
    engine::Image* _texture = nullptr;
};
