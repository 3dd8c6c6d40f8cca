#pragma once
// Keeps its object's rectangle at an aspect ratio, by one side or by fitting the parent.

#include <string_view>

#include "engine/Component.h"

namespace engine {

class AspectRatioFitter : public ComponentOf<AspectRatioFitter> {
public:
    enum class Mode { None, WidthControlsHeight, HeightControlsWidth, FitInParent, EnvelopeParent };

    std::string_view TypeName() const override { return "AspectRatioFitter"; }
    // How the ratio is kept.
    Mode AspectMode = Mode::None;
    // Width over height.
    float AspectRatio = 1;

    // Sets the ratio and applies it at once.
    void SetAspectRatio(float ratio) { AspectRatio = ratio; Apply(); }
    // Resizes the rectangle for the current mode and ratio.
    void Apply();

protected:
    void OnEnable() override { Apply(); }
    void Update(double) override { Apply(); }
};

}  // namespace engine
