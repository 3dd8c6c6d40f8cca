#pragma once
// A colour with float channels in [0, 1] and straight alpha, as components and tweens use it.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/Renderer.h"

namespace engine {

// An RGBA colour, channels 0..1; values outside are clamped only when converted to bytes.
struct Color {
    float R = 1, G = 1, B = 1, A = 1;

    // Opaque white.
    static constexpr Color White() { return {1, 1, 1, 1}; }
    // Opaque black.
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    // Fully transparent black.
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // From 8-bit channels.
    static constexpr Color FromBytes(int r, int g, int b, int a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }

    // Channel-wise product (tinting).
    friend constexpr Color operator*(Color a, Color b) { return {a.R * b.R, a.G * b.G, a.B * b.B, a.A * b.A}; }
    friend bool operator==(const Color&, const Color&) = default;

    // The same colour with alpha `alpha`.
    constexpr Color WithAlpha(float alpha) const { return {R, G, B, alpha}; }
    // Straight interpolation from `a` to `b` by `t` (unclamped).
    static constexpr Color Lerp(Color a, Color b, float t) {
        return {a.R + (b.R - a.R) * t, a.G + (b.G - a.G) * t, a.B + (b.B - a.B) * t, a.A + (b.A - a.A) * t};
    }
    // As 8-bit channels, clamped and rounded.
    platform::Rgba8 ToRgba8() const {
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        return {byte(R), byte(G), byte(B), byte(A)};
    }
};

}  // namespace engine
