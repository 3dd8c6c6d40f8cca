/*
 * Turns linear progress into eased progress by handing it to one of tweeny's curve functions,
 * chosen by a switch over the enum. Progress at or beyond either end is answered before the
 * switch, so the library computes only values strictly between 0 and 1. The code holds no state,
 * so a result depends on its two arguments alone.
 */
#include "engine/Ease.h"

// tweeny's headers use fixed-width integer types without including their header.
#include <cstdint>

#include <tweeny/easing.h>

namespace engine {

namespace {
// A template because each tweeny curve is an object of its own type. The float ends 0 and 1 make
// the curve compute in float and return a fraction.
template <class Curve>
float Run(const Curve& curve, float t) {
    return curve.run(t, 0.0f, 1.0f);
}
}  // namespace

float EaseCurve(Ease ease, float t) {
    // The curves do not all meet their ends exactly (the exponential ones stop short), so the ends
    // are fixed here and a finished tween lands on its target.
    if (!(t > 0.0f)) return 0.0f;
    // A NaN fails the comparison above and has already returned 0, so it never reaches a curve.
    if (t >= 1.0f) return 1.0f;
    using E = tweeny::easing;
    switch (ease) {
        case Ease::Linear: return Run(E::linear, t);
        case Ease::InSine: return Run(E::sinusoidalIn, t);
        case Ease::OutSine: return Run(E::sinusoidalOut, t);
        case Ease::InOutSine: return Run(E::sinusoidalInOut, t);
        // At t = 0.5 this gives 0.5 * 0.5 = 0.25, and OutQuad mirrors it with 0.75.
        case Ease::InQuad: return Run(E::quadraticIn, t);
        case Ease::OutQuad: return Run(E::quadraticOut, t);
        case Ease::InOutQuad: return Run(E::quadraticInOut, t);
        case Ease::InCubic: return Run(E::cubicIn, t);
        case Ease::OutCubic: return Run(E::cubicOut, t);
        case Ease::InOutCubic: return Run(E::cubicInOut, t);
        case Ease::InQuart: return Run(E::quarticIn, t);
        case Ease::OutQuart: return Run(E::quarticOut, t);
        case Ease::InOutQuart: return Run(E::quarticInOut, t);
        case Ease::InQuint: return Run(E::quinticIn, t);
        case Ease::OutQuint: return Run(E::quinticOut, t);
        case Ease::InOutQuint: return Run(E::quinticInOut, t);
        case Ease::InCirc: return Run(E::circularIn, t);
        case Ease::OutCirc: return Run(E::circularOut, t);
        case Ease::InOutCirc: return Run(E::circularInOut, t);
        case Ease::InExpo: return Run(E::exponentialIn, t);
        case Ease::OutExpo: return Run(E::exponentialOut, t);
        case Ease::InOutExpo: return Run(E::exponentialInOut, t);
        // The result is not clamped: at t = 0.5 this curve is about -0.09.
        case Ease::InBack: return Run(E::backIn, t);
        case Ease::OutBack: return Run(E::backOut, t);
        case Ease::InOutBack: return Run(E::backInOut, t);
        case Ease::InElastic: return Run(E::elasticIn, t);
        case Ease::OutElastic: return Run(E::elasticOut, t);
        case Ease::InOutElastic: return Run(E::elasticInOut, t);
        case Ease::InBounce: return Run(E::bounceIn, t);
        case Ease::OutBounce: return Run(E::bounceOut, t);
        case Ease::InOutBounce: return Run(E::bounceInOut, t);
    }
    // Reached only by a value that names no enumerator, such as a cast integer, which then eases
    // linearly.
    return t;
}

}  // namespace engine
