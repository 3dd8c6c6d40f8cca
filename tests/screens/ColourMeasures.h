#pragma once
// Colour measures of the readability tests: WCAG relative luminance and contrast, CIELAB distance
// (CIE76) for normal sight and the three full dichromacies, and the dominant colours of a picture.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/Renderer.h"

namespace colours {

struct Rgb {
    double R = 0, G = 0, B = 0;  // 0..255
};

inline Rgb Of(platform::Rgba8 c) { return {double(c.R), double(c.G), double(c.B)}; }

inline double Linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG 2 relative luminance.
inline double Luminance(Rgb c) { return 0.2126 * Linear(c.R) + 0.7152 * Linear(c.G) + 0.0722 * Linear(c.B); }

// WCAG 2 contrast ratio, 1 to 21.
inline double Contrast(Rgb a, Rgb b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

enum class Sight { Normal, Protan, Deutan, Tritan };
inline const char* SightName(Sight s) {
    switch (s) {
        case Sight::Normal: return "normal";
        case Sight::Protan: return "protan";
        case Sight::Deutan: return "deutan";
        case Sight::Tritan: return "tritan";
    }
    return "?";
}
constexpr std::array<Sight, 4> Sights{Sight::Normal, Sight::Protan, Sight::Deutan, Sight::Tritan};

using Lab = std::array<double, 3>;

// CIELAB (D65) of `c` as seen with `sight` (full-severity dichromat simulation on linear RGB, the
// same matrices as tools/make_play_pictures.py).
inline Lab ToLab(Rgb c, Sight sight = Sight::Normal) {
    std::array<double, 3> lin{Linear(c.R), Linear(c.G), Linear(c.B)};
    static const double m[4][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}},
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}},
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}},
    };
    const auto& k = m[static_cast<int>(sight)];
    std::array<double, 3> s{};
    for (int i = 0; i < 3; ++i)
        s[i] = std::clamp(k[i][0] * lin[0] + k[i][1] * lin[1] + k[i][2] * lin[2], 0.0, 1.0);
    const double x = (0.4124 * s[0] + 0.3576 * s[1] + 0.1805 * s[2]) / 0.95047;
    const double y = 0.2126 * s[0] + 0.7152 * s[1] + 0.0722 * s[2];
    const double z = (0.0193 * s[0] + 0.1192 * s[1] + 0.9505 * s[2]) / 1.08883;
    const auto f = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116; };
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

// CIE76 colour difference (about 2.3 is just noticeable; above 20 two colours read as different).
inline double Distance(Rgb a, Rgb b, Sight sight = Sight::Normal) {
    const Lab p = ToLab(a, sight), q = ToLab(b, sight);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]));
}

inline Rgb Hex(const std::string& text) {
    const auto byte = [&](std::size_t at) { return double(std::stoi(text.substr(at, 2), nullptr, 16)); };
    return {byte(1), byte(3), byte(5)};
}

inline std::string HexOf(Rgb c) {
    char out[8];
    std::snprintf(out, sizeof out, "#%02X%02X%02X", int(c.R + 0.5), int(c.G + 0.5), int(c.B + 0.5));
    return out;
}

// A colour that covers at least a share of a picture.
struct Dominant {
    Rgb Color;
    double Share = 0;
};

// The colours covering at least `minShare` of the opaque pixels: pixels are grouped in boxes of
// 32 steps a channel and each box large enough gives its mean colour.
inline std::vector<Dominant> DominantColours(const platform::PixelBuffer& pixels, double minShare) {
    struct Sum {
        double r = 0, g = 0, b = 0;
        int n = 0;
    };
    std::map<int, Sum> boxes;
    int total = 0;
    for (std::size_t i = 0; i + 3 < pixels.Pixels.size(); i += 4) {
        if (pixels.Pixels[i + 3] < 200) continue;
        const int r = pixels.Pixels[i], g = pixels.Pixels[i + 1], b = pixels.Pixels[i + 2];
        Sum& s = boxes[(r / 32) * 64 + (g / 32) * 8 + b / 32];
        s.r += r;
        s.g += g;
        s.b += b;
        ++s.n;
        ++total;
    }
    std::vector<Dominant> out;
    for (const auto& [key, s] : boxes)
        if (total > 0 && double(s.n) / total >= minShare) out.push_back({{s.r / s.n, s.g / s.n, s.b / s.n}, double(s.n) / total});
    std::sort(out.begin(), out.end(), [](const Dominant& a, const Dominant& b) { return a.Share > b.Share; });
    return out;
}

}  // namespace colours
