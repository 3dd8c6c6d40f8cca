#pragma once
// Easing curves by their customary names, computed with tweeny's easing functions.

#include <array>
#include <string_view>
#include <utility>

#include "base/EnumNames.h"

namespace engine {

// The shape of a tween's progress over its duration.
enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InCirc, OutCirc, InOutCirc,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// The eased progress for linear progress `t`: exactly 0 for t <= 0 and exactly 1 for t >= 1, the
// curve's value in between (Back and Elastic leave [0, 1] on the way).
float EaseCurve(Ease ease, float t);

}  // namespace engine

template <>
struct base::EnumNames<engine::Ease> {
    static constexpr std::string_view TypeName = "Ease";
    static constexpr std::array<std::pair<engine::Ease, std::string_view>, 31> Members{{
        {engine::Ease::Linear, "Linear"},
        {engine::Ease::InSine, "InSine"}, {engine::Ease::OutSine, "OutSine"}, {engine::Ease::InOutSine, "InOutSine"},
        {engine::Ease::InQuad, "InQuad"}, {engine::Ease::OutQuad, "OutQuad"}, {engine::Ease::InOutQuad, "InOutQuad"},
        {engine::Ease::InCubic, "InCubic"}, {engine::Ease::OutCubic, "OutCubic"},
        {engine::Ease::InOutCubic, "InOutCubic"},
        {engine::Ease::InQuart, "InQuart"}, {engine::Ease::OutQuart, "OutQuart"},
        {engine::Ease::InOutQuart, "InOutQuart"},
        {engine::Ease::InQuint, "InQuint"}, {engine::Ease::OutQuint, "OutQuint"},
        {engine::Ease::InOutQuint, "InOutQuint"},
        {engine::Ease::InCirc, "InCirc"}, {engine::Ease::OutCirc, "OutCirc"}, {engine::Ease::InOutCirc, "InOutCirc"},
        {engine::Ease::InExpo, "InExpo"}, {engine::Ease::OutExpo, "OutExpo"}, {engine::Ease::InOutExpo, "InOutExpo"},
        {engine::Ease::InBack, "InBack"}, {engine::Ease::OutBack, "OutBack"}, {engine::Ease::InOutBack, "InOutBack"},
        {engine::Ease::InElastic, "InElastic"}, {engine::Ease::OutElastic, "OutElastic"},
        {engine::Ease::InOutElastic, "InOutElastic"},
        {engine::Ease::InBounce, "InBounce"}, {engine::Ease::OutBounce, "OutBounce"},
        {engine::Ease::InOutBounce, "InOutBounce"},
    }};
};
