// Developer tool: composes the how-to-play pictures from screenshots of the game's own screens.
// tools/make_tutorial_pictures.sh takes the screenshots (and the on-screen bounds of the controls
// they explain) with the UI scripts under tests/scripts/tutorial/, then runs this tool, which lays
// them side by side under the topic's title, draws the taps, highlights and step numbers over
// them and writes the numbered steps below, one PNG per topic and language.
//
// The output depends only on the recipe, the screenshots and the font files: the same inputs give
// the same bytes, which is what the committed pictures' record relies on.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "platform/Font.h"
#include "platform/Pictures.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

struct Rgb {
    // Channels default to black, and there is no alpha: Fill writes full opacity itself, while
    // Tint takes the opacity from the text coverage.
    std::uint8_t R = 0, G = 0, B = 0;
};

constexpr Rgb Navy{0x1E, 0x24, 0x33};
constexpr Rgb NavyDeep{0x14, 0x18, 0x23};
constexpr Rgb Light{0xF4, 0xF6, 0xFA};
// The SVG overlays take colours as text, the pixel code as Rgb. NavySvg spells the same colour as
// Navy, so the two have to change together.
constexpr const char* AmberSvg = "#E8A33D";
constexpr const char* NavySvg = "#1E2433";

// Where a screenshot lands in the picture and how its pixels map there.
struct Placement {
    int X = 0, Y = 0, W = 0, H = 0;
    // One factor serves both axes. A 1140 pixel wide screenshot shown 380 wide has Scale 1/3, so
    // with X = 47 a control at screenshot x = 300 lands at 47 + 100 = 147.
    double Scale = 1;
    double PX(double sx) const { return X + sx * Scale; }
    double PY(double sy) const { return Y + sy * Scale; }
};

// A control's bounds in screenshot pixels, as the UI script recorded them.
struct Bounds {
    // A zero W and H stands for a single point rather than a box; Mark places the step number
    // differently for it.
    double X = 0, Y = 0, W = 0, H = 0;
};

// Throwing ends the whole run through the handler in main, before any picture has been written.
// The attribute tells the compiler that callers need no code path after it.
[[noreturn]] void Fail(const std::string& why) { throw base::Exception(why); }

std::string Num(double v) {
    // The fixed two decimals guarantee a point in the text of a finite number, so the trimming
    // below stops there and cannot eat the zeros of a whole number: "100.00" ends as "100".
    std::string s = fmt::format("{:.2f}", v);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s == "-0" || s.empty() ? "0" : s;
}

std::uint8_t Mix(std::uint8_t below, std::uint8_t above, unsigned alpha) {
    // Adding 127 before the division rounds to nearest instead of down. Alpha 0 gives `below` and
    // 255 gives `above` exactly; Mix(0, 255, 128) is (32640 + 127) / 255 = 128. Alpha must stay
    // within 0 to 255, or `255 - alpha` wraps round as an unsigned value.
    return static_cast<std::uint8_t>((above * alpha + below * (255 - alpha) + 127) / 255);
}

void Fill(platform::PixelBuffer& canvas, int x0, int y0, int w, int h, Rgb color) {
    // The rectangle is clipped to the canvas, so it may hang over an edge or miss the canvas
    // entirely, in which case nothing is drawn.
    for (int y = std::max(0, y0); y < std::min(canvas.Height, y0 + h); ++y)
        for (int x = std::max(0, x0); x < std::min(canvas.Width, x0 + w); ++x) {
            auto* p = &canvas.Pixels[(static_cast<std::size_t>(y) * canvas.Width + x) * 4];
            // Alpha is set here and nowhere else on the canvas, since Over blends only the three
            // colours. A canvas therefore has to be filled before layers go on it, or it stays
            // transparent.
            p[0] = color.R, p[1] = color.G, p[2] = color.B, p[3] = 255;
        }
}

// Lays `layer` (straight alpha) over `canvas` with its top-left corner at (x0, y0); `mask`, when
// given, is a canvas-sized coverage picture whose alpha also limits the layer.
void Over(platform::PixelBuffer& canvas, const platform::PixelBuffer& layer, int x0, int y0,
          const platform::PixelBuffer* mask = nullptr) {
    for (int y = 0; y < layer.Height; ++y) {
        const int cy = y0 + y;
        // Rows and columns outside the canvas are skipped, so a layer may start at a negative
        // position or run past the far edge.
        if (cy < 0 || cy >= canvas.Height) continue;
        for (int x = 0; x < layer.Width; ++x) {
            const int cx = x0 + x;
            if (cx < 0 || cx >= canvas.Width) continue;
            const std::size_t at = (static_cast<std::size_t>(cy) * canvas.Width + cx) * 4;
            const auto* s = &layer.Pixels[(static_cast<std::size_t>(y) * layer.Width + x) * 4];
            // The alpha is unsigned int rather than a byte so that the product with the mask's
            // coverage does not overflow.
            unsigned alpha = s[3];
            if (mask) alpha = (alpha * mask->Pixels[at + 3] + 127) / 255;
            if (alpha == 0) continue;
            auto* d = &canvas.Pixels[at];
            for (int c = 0; c < 3; ++c) d[c] = Mix(d[c], s[c], alpha);
        }
    }
}

// Coverage (alpha) of `text` drawn in `color` over the canvas at (x, top).
void Tint(platform::PixelBuffer& canvas, const platform::PixelBuffer& coverage, int x0, int y0, Rgb color) {
    // Works on a copy because the coverage is the caller's. Only the colour bytes are replaced;
    // the alpha keeps the soft edges of the letters, and Over blends by it.
    platform::PixelBuffer layer = coverage;
    for (std::size_t i = 0; i + 3 < layer.Pixels.size(); i += 4)
        layer.Pixels[i] = color.R, layer.Pixels[i + 1] = color.G, layer.Pixels[i + 2] = color.B;
    Over(canvas, layer, x0, y0);
}

// `source` shrunk to w x h, each output pixel the average of the source area it covers.
platform::PixelBuffer Shrink(const platform::PixelBuffer& source, int w, int h) {
    // Averaging an area can be done one axis at a time, so the same weights function serves
    // columns and rows. This costs far less than visiting the full source rectangle for each
    // output pixel.
    const auto axis = [](int from, int to) {
        // For every output index: the source indices it covers and each one's share.
        std::vector<std::vector<std::pair<int, double>>> weights(static_cast<std::size_t>(to));
        // Shrinking 5 pixels to 2 gives a step of 2.5. Output 0 takes sources 0 and 1 with share
        // 0.4 each and source 2 with 0.2; output 1 takes the other 0.2 of source 2 and 0.4 each of
        // 3 and 4.
        const double step = static_cast<double>(from) / to;
        for (int o = 0; o < to; ++o) {
            const double start = o * step, end = start + step;
            // The bound by `from` keeps a rounding error in `end` from reaching one index past the
            // source.
            for (int i = static_cast<int>(std::floor(start)); i < std::min(from, static_cast<int>(std::ceil(end))); ++i) {
                const double share = std::min(end, i + 1.0) - std::max(start, static_cast<double>(i));
                // Dividing by the step makes the shares of one output index add up to 1, so a flat
                // colour keeps its value.
                if (share > 0) weights[static_cast<std::size_t>(o)].emplace_back(i, share / step);
            }
        }
        return weights;
    };
    const auto across = axis(source.Width, w), down = axis(source.Height, h);
    // The intermediate picture has the new width but still the source height. It is held in
    // doubles so that rounding to bytes happens just once, after the second pass.
    std::vector<double> rows(static_cast<std::size_t>(w) * source.Height * 4, 0.0);
    for (int y = 0; y < source.Height; ++y)
        for (int x = 0; x < w; ++x)
            for (auto [i, share] : across[static_cast<std::size_t>(x)])
                for (int c = 0; c < 4; ++c)
                    rows[(static_cast<std::size_t>(y) * w + x) * 4 + c] +=
                        share * source.Pixels[(static_cast<std::size_t>(y) * source.Width + i) * 4 + c];
    platform::PixelBuffer out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (auto [j, share] : down[static_cast<std::size_t>(y)])
                    sum += share * rows[(static_cast<std::size_t>(j) * w + x) * 4 + c];
                // The clamp catches sums that floating point error could push just outside the
                // byte range before the cast would wrap them.
                out.Pixels[(static_cast<std::size_t>(y) * w + x) * 4 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(sum), 0L, 255L));
            }
    return out;
}

// `picture` (opaque) reduced to at most 256 colours by median cut over 5-bit channels, each pixel
// mapped to the nearest palette colour: a palette PNG of a screen picture is a third of the RGBA one.
platform::IndexedPicture Reduce(const platform::PixelBuffer& picture) {
    constexpr int Bins = 32 * 32 * 32;
    // Packs the top five bits of each channel into one 15-bit number. The pixel (232, 163, 61) has
    // the parts 29, 20 and 7 and goes to bin 29 * 1024 + 20 * 32 + 7 = 30343.
    const auto bin = [&](std::size_t at) {
        const auto* p = &picture.Pixels[at];
        return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3);
    };
    // The sums keep the full 8-bit values of the pixels in a bin, so the palette colours come from
    // real averages and not from the coarse bin positions.
    struct Tally {
        std::uint64_t Count = 0, R = 0, G = 0, B = 0;
    };
    std::vector<Tally> tallies(Bins);
    for (std::size_t at = 0; at + 3 < picture.Pixels.size(); at += 4) {
        Tally& t = tallies[static_cast<std::size_t>(bin(at))];
        ++t.Count, t.R += picture.Pixels[at], t.G += picture.Pixels[at + 1], t.B += picture.Pixels[at + 2];
    }
    // Undoes the packing: axis 0 is red, 1 green, 2 blue. For bin 30343 it returns 29, 20 and 7.
    const auto channel = [](int b, int axis) { return (b >> (10 - 5 * axis)) & 31; };
    // A box is a list of occupied bins. All start in one box, and each round below cuts one box in
    // two, so no bin is ever in two boxes.
    std::vector<std::vector<int>> boxes(1);
    for (int b = 0; b < Bins; ++b)
        if (tallies[static_cast<std::size_t>(b)].Count) boxes[0].push_back(b);
    while (boxes.size() < 256) {
        // Split the box whose longest side, weighted by its pixels, is the largest.
        std::size_t best = boxes.size();
        int bestAxis = 0;
        double bestScore = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // A box with a single bin cannot be cut. When just such boxes are left the loop ends
            // early, so a picture with 256 or fewer occupied bins gets one palette entry for each.
            if (boxes[i].size() < 2) continue;
            std::uint64_t count = 0;
            for (int axis = 0; axis < 3; ++axis) {
                int low = 31, high = 0;
                for (int b : boxes[i]) low = std::min(low, channel(b, axis)), high = std::max(high, channel(b, axis));
                // The pixel count is the same for the three axes, so it is added up on the first
                // one only.
                if (axis == 0)
                    for (int b : boxes[i]) count += tallies[static_cast<std::size_t>(b)].Count;
                const double score = static_cast<double>(high - low) * static_cast<double>(count);
                // The strict comparison settles ties in favour of the earlier box and the lower
                // axis, which keeps the result repeatable.
                if (score > bestScore) bestScore = score, best = i, bestAxis = axis;
            }
        }
        if (best == boxes.size()) break;
        std::vector<int>& box = boxes[best];
        std::sort(box.begin(), box.end(), [&](int a, int b) {
            const int ca = channel(a, bestAxis), cb = channel(b, bestAxis);
            // Equal channel values fall back to the bin number. Bins are distinct, so the order is
            // fully determined, although std::sort promises nothing about equal elements.
            return ca != cb ? ca < cb : a < b;
        });
        std::uint64_t total = 0, half = 0;
        for (int b : box) total += tallies[static_cast<std::size_t>(b)].Count;
        // The lower part takes bins while it holds at most half the pixels. Counts of 5, 1 and 4
        // have a half of 5, so the cut comes after the first bin. The `cut + 1` test leaves at
        // least one bin for the upper part.
        std::size_t cut = 0;
        while (cut + 1 < box.size() && half + tallies[static_cast<std::size_t>(box[cut])].Count <= total / 2)
            half += tallies[static_cast<std::size_t>(box[cut++])].Count;
        // When the first bin alone holds more than half, as with counts of 90 and 10, the loop
        // takes nothing. Moving the cut to 1 keeps the lower part from being empty.
        cut = std::max<std::size_t>(cut, 1);
        std::vector<int> upper(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end());
        box.resize(cut);
        // Appending may reallocate `boxes` and leave the reference `box` dangling, so this has to
        // stay the last step of the round.
        boxes.push_back(std::move(upper));
    }
    platform::IndexedPicture out{picture.Width, picture.Height, {}, {}};
    struct Mean {
        double R, G, B;
    };
    std::vector<Mean> means;
    for (const auto& box : boxes) {
        Tally sum;
        for (int b : box) {
            const Tally& t = tallies[static_cast<std::size_t>(b)];
            sum.Count += t.Count, sum.R += t.R, sum.G += t.G, sum.B += t.B;
        }
        // The minimum of 1 avoids a division by zero for the one empty box that a picture without
        // pixels leaves.
        const double n = static_cast<double>(std::max<std::uint64_t>(sum.Count, 1));
        const Mean m{sum.R / n, sum.G / n, sum.B / n};
        means.push_back(m);
        out.Palette.push_back({static_cast<std::uint8_t>(std::lround(m.R)), static_cast<std::uint8_t>(std::lround(m.G)),
                               static_cast<std::uint8_t>(std::lround(m.B)), 255});
    }
    // The nearest colour is worked out once per bin rather than per pixel, so all pixels of a bin
    // share an index. At most 256 boxes exist, so the index fits a byte.
    std::vector<std::uint8_t> nearest(Bins, 0);
    for (int b = 0; b < Bins; ++b) {
        const Tally& t = tallies[static_cast<std::size_t>(b)];
        if (!t.Count) continue;
        // A bin is compared by its own mean colour with every palette entry, because the entry of
        // a neighbouring box can be closer than that of the box the bin was sorted into.
        const double n = static_cast<double>(t.Count), r = t.R / n, g = t.G / n, bl = t.B / n;
        double bestDistance = 1e30;
        for (std::size_t i = 0; i < out.Palette.size(); ++i) {
            const double p = out.Palette[i].R - r, q = out.Palette[i].G - g, s = out.Palette[i].B - bl;
            const double distance = p * p + q * q + s * s;
            if (distance < bestDistance) bestDistance = distance, nearest[static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(i);
        }
    }
    out.Indices.reserve(static_cast<std::size_t>(picture.Width) * picture.Height);
    // Indices follow the pixel order of the picture, row by row from the top left.
    for (std::size_t at = 0; at + 3 < picture.Pixels.size(); at += 4) out.Indices.push_back(nearest[static_cast<std::size_t>(bin(at))]);
    return out;
}

platform::PixelBuffer DrawSvg(const std::string& body, int w, int h) {
    // The view box has the same size as the output, so one SVG unit is one pixel and shapes can be
    // given directly in canvas coordinates.
    const std::string svg = fmt::format(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="{}" height="{}" viewBox="0 0 {} {}">{}</svg>)~",
                                        w, h, w, h, body);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(svg.data());
    // The bytes are passed as a view into `svg`, which therefore has to live until the call
    // returns.
    return platform::DecodePicture({bytes, svg.size()}, {w, h}, "the overlay");
}

// The fonts of one picture, opened once.
struct Fonts {
    platform::Font Title = platform::Font::Default(46, platform::FontStyle::Bold);
    platform::Font Step = platform::Font::Default(33);
    platform::Font Badge = platform::Font::Default(27, platform::FontStyle::Bold);
};

// Lines of `text` no wider than `width` (explicit line breaks kept).
std::vector<std::string> Wrap(const platform::Font& font, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::istringstream paragraphs(text);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string word, line;
        while (words >> word) {
            const std::string trial = line.empty() ? word : line + " " + word;
            // A word is added as long as the line still fits. The check for an empty line lets a
            // word wider than `width` stand on a line of its own instead of pushing out an empty
            // line first; words are never split.
            if (!line.empty() && font.TextWidth(trial) > width) {
                lines.push_back(line);
                line = word;
            } else {
                line = trial;
            }
        }
        // Runs once per paragraph even if it has no words, so a blank line in the text is kept as
        // an empty line. Empty text as a whole gives no lines.
        lines.push_back(line);
    }
    return lines;
}

void Centered(platform::PixelBuffer& canvas, const platform::Font& font, const std::string& text, double cx, double cy,
              Rgb color) {
    const platform::PixelBuffer coverage = font.RenderText(text);
    // The middle is taken from the rendered picture's own size and rounded to whole pixels.
    Tint(canvas, coverage, static_cast<int>(std::lround(cx - coverage.Width / 2.0)),
         static_cast<int>(std::lround(cy - coverage.Height / 2.0)), color);
}

// A pointing hand whose fingertip touches (x, y): a dark outline pass, then the white fill.
std::string Hand(double x, double y, double k) {
    struct Part {
        double X, Y, W, H, R;
    };
    // Rounded rectangles in the hand's own coordinates. The first one, the pointing finger, spans
    // x from -9 to 9 and starts at y = 0, so the origin is the fingertip.
    static const Part parts[] = {{-9, 0, 18, 58, 9}, {-13, 34, 52, 56, 17}, {8, 30, 14, 30, 7}, {21, 34, 14, 28, 7},
                                 {33, 40, 12, 24, 6}};
    // The ring and the dot below mark the spot being touched. They are drawn first and outside the
    // group, so the hand covers part of them and its rotation does not apply.
    std::string out = fmt::format(R"~(<circle cx="{}" cy="{}" r="{}" fill="none" stroke="{}" stroke-width="{}" opacity="0.9"/>)~",
                                  Num(x), Num(y), Num(24 * k), AmberSvg, Num(5 * k));
    out += fmt::format(R"~(<circle cx="{}" cy="{}" r="{}" fill="{}" opacity="0.55"/>)~", Num(x), Num(y), Num(12 * k), AmberSvg);
    // SVG applies these from right to left: the hand is scaled and turned about the fingertip,
    // then moved. The fingertip therefore lands exactly on (x, y) at any size, with the hand
    // reaching down to the right.
    out += fmt::format(R"~(<g transform="translate({},{}) rotate(-24) scale({})">)~", Num(x), Num(y), Num(k));
    // All parts are drawn with the dark stroke before any is filled white. The white then covers
    // the strokes where parts overlap, leaving one outline round the whole hand; painting part by
    // part would show the seams.
    for (const bool outline : {true, false}) {
        const std::string paint = outline ? fmt::format(R"~(fill="{}" stroke="{}" stroke-width="7" stroke-linejoin="round")~",
                                                        NavySvg, NavySvg)
                                          : std::string(R"~(fill="#FFFFFF")~");
        for (const Part& p : parts)
            out += fmt::format(R"~(<rect x="{}" y="{}" width="{}" height="{}" rx="{}" ry="{}" {}/>)~", Num(p.X), Num(p.Y),
                               Num(p.W), Num(p.H), Num(p.R), Num(p.R), paint);
        out += fmt::format(R"~(<ellipse cx="0" cy="0" rx="9" ry="18" {} transform="translate(-14,58) rotate(-32)"/>)~", paint);
    }
    return out + "</g>";
}

class Composer {
public:
    Composer(Json recipe, fs::path shots, std::map<std::string, Json> localization)
        : _recipe(std::move(recipe)), _shots(std::move(shots)), _localization(std::move(localization)) {
        // Read from the member, because the parameter of the same content has already been moved
        // from.
        _width = _recipe.value("width", 900);
        _height = _recipe.value("height", 1350);
    }

    platform::PixelBuffer Compose(const Json& picture, const std::string& language) {
        const std::string where = fmt::format("picture '{}' ({})", picture.value("name", "?"), language);
        platform::PixelBuffer canvas{_width, _height, std::vector<std::uint8_t>(static_cast<std::size_t>(_width) * _height * 4)};
        Fill(canvas, 0, 0, _width, _height, Navy);
        Fill(canvas, 0, 0, _width, TitleHeight, NavyDeep);

        // The title: the topic's own words in the list, in this language.
        const std::string title = Localize(picture.at("title").get<std::string>(), language);
        std::vector<std::string> titleLines = Wrap(_fonts.Title, title, _width - 2 * Margin);
        const int titleSkip = _fonts.Title.LineSkip();
        // The middle of the first line, chosen so that the block of lines is centred in the title
        // band. Two lines with a skip of 56 are centred at 75 - 28 = 47 and 103.
        double ty = TitleHeight / 2.0 - titleSkip * (static_cast<double>(titleLines.size()) - 1) / 2.0;
        for (const auto& line : titleLines) {
            Centered(canvas, _fonts.Title, line, _width / 2.0, ty, Light);
            ty += titleSkip;
        }

        // The screens in a row, each in a rounded frame.
        const Json& screens = picture.at("screens");
        const int count = static_cast<int>(screens.size());
        if (count < 1 || count > 3) Fail(where + ": needs one to three screens");
        // Screens share the space between the margins, up to the maximum width. At a width of 900,
        // three get (840 - 92) / 3 = 249 pixels each, while two could have 397 and are held to
        // 380.
        const int sw = std::min(MaxScreenWidth, (_width - 2 * Margin - (count - 1) * Gap) / count);
        std::vector<Placement> places;
        std::string frames, marks, mask;
        std::vector<std::tuple<int, double, double>> badges;
        const int rowWidth = count * sw + (count - 1) * Gap;
        for (int i = 0; i < count; ++i) {
            const Json& screen = screens[static_cast<std::size_t>(i)];
            const std::string shot = screen.at("shot").get<std::string>();
            const fs::path file = _shots / language / (shot + ".png");
            const platform::PixelBuffer full = platform::LoadPicture(file);
            Placement place;
            place.W = sw;
            place.H = static_cast<int>(std::lround(sw * static_cast<double>(full.Height) / full.Width));
            // The row as a whole is centred: two screens of 380 with a gap of 46 make 806, so the
            // first starts at (900 - 806) / 2 = 47 and the second at 473.
            place.X = (_width - rowWidth) / 2 + i * (sw + Gap);
            place.Y = TitleHeight + 34;
            place.Scale = static_cast<double>(sw) / full.Width;
            Over(canvas, Shrink(full, place.W, place.H), place.X, place.Y);
            places.push_back(place);
            // The 8 pixel stroke is centred 3 pixels outside the screenshot, so it reaches 7
            // pixels out and 1 pixel in, covering the picture's edge.
            frames += fmt::format(R"~(<rect x="{}" y="{}" width="{}" height="{}" rx="18" ry="18" fill="none" stroke="#0B0E15" stroke-width="8"/>)~",
                                  Num(place.X - 3), Num(place.Y - 3), Num(place.W + 6), Num(place.H + 6));
            mask += fmt::format(R"~(<rect x="{}" y="{}" width="{}" height="{}" rx="14" ry="14" fill="#FFFFFF"/>)~",
                                place.X, place.Y, place.W, place.H);
            // Every screen but the first gets an arrowhead pointing right in the middle of the gap
            // before it, at half its own height.
            if (i > 0) {
                const double ax = place.X - Gap / 2.0, ay = place.Y + place.H / 2.0;
                frames += fmt::format(R"~(<path d="M{} {}L{} {}L{} {}Z" fill="{}"/>)~", Num(ax - 9), Num(ay - 16), Num(ax + 11),
                                      Num(ay), Num(ax - 9), Num(ay + 16), AmberSvg);
            }
            const auto bounds = ReadBounds(_shots / language / (shot + ".rects"));
            for (const Json& mark : screen.value("marks", Json::array())) {
                // A mark may name a different control in each language (the row of that language's dictionary).
                const Json& at = mark.at("at");
                // `at` is either one name for all languages or an object with a name per language.
                // In the second form a language without an entry throws.
                const std::string key = at.is_object() ? at.at(language).get<std::string>() : at.get<std::string>();
                const auto found = bounds.find(key);
                if (found == bounds.end()) Fail(fmt::format("{}: the screenshot '{}' recorded no '{}'", where, shot, key));
                Mark(mark, found->second, place, marks, badges);
            }
        }
        // Corners of the screenshots are rounded off by painting the navy back outside the frames' mask.
        const platform::PixelBuffer inside = DrawSvg(mask, _width, _height);
        for (std::size_t at = 0; at + 3 < canvas.Pixels.size(); at += 4) {
            const unsigned keep = inside.Pixels[at + 3];
            const std::size_t pixel = at / 4;
            // The title band has its own darker colour and no coverage in the mask, so without
            // this test it would be repainted in plain navy.
            const bool inRow = static_cast<int>(pixel / _width) >= TitleHeight;
            if (!inRow || keep == 255) continue;
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t back = c == 0 ? Navy.R : c == 1 ? Navy.G : Navy.B;
                // Coverage between 0 and 255 occurs along the rounded edges and blends the
                // screenshot smoothly into the background.
                canvas.Pixels[at + c] = Mix(back, canvas.Pixels[at + c], keep);
            }
        }
        // Frames, marks and badges come after the corner repaint, which would otherwise wipe
        // whatever reaches beyond a screenshot. Marks follow the frames in the SVG and so lie over
        // them, and the badges go on last so that no hand covers a number.
        Over(canvas, DrawSvg(frames + marks, _width, _height), 0, 0);
        for (const auto& [number, x, y] : badges) Badge(canvas, number, x, y);

        // The numbered steps, a little below the screens when there is room to spare.
        const Json& steps = picture.at("steps").at(language);
        const int stepSkip = _fonts.Step.LineSkip() + 2;
        const int textLeft = Margin + 2 * BadgeRadius + 22;
        std::vector<std::vector<std::string>> blocks;
        int total = 0;
        for (const Json& step : steps) {
            // With a width of 900 the text starts at 30 + 44 + 22 = 96, which leaves 774 pixels
            // per line before the right margin.
            blocks.push_back(Wrap(_fonts.Step, step.get<std::string>(), _width - textLeft - Margin));
            total += static_cast<int>(blocks.back().size()) * stepSkip + StepGap;
        }
        // The loop adds a gap after each step, the last one included, which is taken off here.
        // Steps of one and two lines with a skip of 44 need 44 + 22 + 88 = 154 pixels.
        total -= StepGap;
        const int top = places.front().Y + places.front().H + 40;
        const int room = _height - Margin - top;
        if (total > room) Fail(where + ": the steps do not fit; shorten them");
        // A third of the spare height goes above the steps and the rest below: 180 spare pixels
        // put the text 60 lower. The check above ensures the spare height is not negative.
        int y = top + (room - total) / 3;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            // Numbers come from the position in the list, starting at 1, so the `step` values of
            // the marks have to follow the same order. The badge is level with the first line of
            // its step.
            Badge(canvas, static_cast<int>(i) + 1, Margin + BadgeRadius, y + stepSkip / 2.0);
            for (std::size_t l = 0; l < blocks[i].size(); ++l) {
                const platform::PixelBuffer coverage = _fonts.Step.RenderText(blocks[i][l]);
                Tint(canvas, coverage, textLeft, y + static_cast<int>(l) * stepSkip + (stepSkip - coverage.Height) / 2, Light);
            }
            y += static_cast<int>(blocks[i].size()) * stepSkip + StepGap;
        }
        return canvas;
    }

private:
    static constexpr int TitleHeight = 150;
    static constexpr int Margin = 30;
    static constexpr int Gap = 46;
    static constexpr int MaxScreenWidth = 380;
    static constexpr int BadgeRadius = 22;
    static constexpr int StepGap = 22;

    std::string Localize(const std::string& key, const std::string& language) const {
        // The English text is itself the key of the table, so English needs no lookup and works
        // even for a title without a row.
        if (language == "en") return key;
        const auto row = _localization.find(key);
        if (row == _localization.end() || !row->second.contains(language))
            Fail(fmt::format("'{}' has no {} translation in the localisation table", key, language));
        return row->second.at(language).get<std::string>();
    }

    static std::map<std::string, Bounds> ReadBounds(const fs::path& file) {
        std::map<std::string, Bounds> bounds;
        std::ifstream in(file);
        // A missing file counts as no controls. That is fine for a screen without marks; a mark
        // that needs a control fails in Compose with the name it looked for.
        if (!in) return bounds;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string key;
            Bounds b;
            // Each line is a name without spaces followed by four numbers. Lines that do not parse
            // are skipped, and a repeated name keeps its last bounds.
            if (words >> key >> b.X >> b.Y >> b.W >> b.H) bounds[key] = b;
        }
        return bounds;
    }

    // Adds the mark's vector parts to `svg` and its step number to `badges`.
    void Mark(const Json& mark, const Bounds& b, const Placement& place, std::string& svg,
              std::vector<std::tuple<int, double, double>>& badges) const {
        const std::string kind = mark.value("kind", "tap");
        const double pad = mark.value("pad", 6.0);
        // The padding is added after scaling, so it is in picture pixels whatever the screenshot's
        // size. A control 300 wide at scale 1/3 with a pad of 6 gets a box 112 wide.
        const double x = place.PX(b.X) - pad, y = place.PY(b.Y) - pad;
        const double w = b.W * place.Scale + 2 * pad, h = b.H * place.Scale + 2 * pad;
        const double cx = x + w / 2, cy = y + h / 2;
        const double k = mark.value("hand", 0.62);
        // A tap is a ring with a hand on top. The kinds `point`, `circle` and `drag` draw their
        // own shapes below, and an unknown kind draws nothing but can still carry a step number.
        if (kind == "ring" || kind == "tap") {
            svg += fmt::format(R"~(<rect x="{}" y="{}" width="{}" height="{}" rx="10" ry="10" fill="{}" fill-opacity="0.18" stroke="{}" stroke-width="5"/>)~",
                               Num(x), Num(y), Num(w), Num(h), AmberSvg, AmberSvg);
        }
        // The fingertip rests low on the right of a control, so its label stays readable.
        if (kind == "tap") svg += Hand(x + w * mark.value("tipX", 0.82), y + h * mark.value("tipY", 0.9), k);
        if (kind == "point") svg += Hand(cx, cy, k);
        if (kind == "circle") {
            svg += fmt::format(R"~(<circle cx="{}" cy="{}" r="{}" fill="{}" fill-opacity="0.18" stroke="{}" stroke-width="5"/>)~",
                               Num(cx), Num(cy), Num(std::max(w, h) / 2), AmberSvg, AmberSvg);
        }
        if (kind == "drag") {
            // The line runs 36 percent of the box width to either side of the middle. Each arrow's
            // tip lies 12 pixels beyond the line's end and its base 12 pixels before it, so the
            // round line end is hidden.
            const double half = w * 0.36;
            svg += fmt::format(R"~(<path d="M{} {}L{} {}" fill="none" stroke="{}" stroke-width="8" stroke-linecap="round"/>)~",
                               Num(cx - half), Num(cy), Num(cx + half), Num(cy), AmberSvg);
            for (const double side : {-1.0, 1.0}) {
                const double tip = cx + side * (half + 12);
                svg += fmt::format(R"~(<path d="M{} {}L{} {}L{} {}Z" fill="{}"/>)~", Num(tip), Num(cy), Num(tip - side * 24),
                                   Num(cy - 17), Num(tip - side * 24), Num(cy + 17), AmberSvg);
            }
            svg += Hand(cx, cy, k);
        }
        if (!mark.contains("step")) return;
        // The number sits outside the mark's top-left corner unless the recipe says otherwise, kept on the screen.
        const std::string side = mark.value("badge", "left");
        // By default the badge's centre is 16 pixels left of and above the corner. The tests below
        // run in order and later ones win, so a `badge` side in the recipe overrides the placement
        // for points and drags. With "right" only the horizontal position changes.
        double bx = x - BadgeRadius + 6, by = y - BadgeRadius + 6;
        // Around a single point (a plate) the number keeps clear of the finger and the plate.
        if (b.W == 0 && b.H == 0) bx = cx - pad - BadgeRadius - 10, by = cy - pad - BadgeRadius - 10;
        if (kind == "drag") bx = cx - w * 0.36, by = cy - BadgeRadius - 22;
        if (side == "right") bx = x + w + BadgeRadius - 6;
        if (side == "above") bx = cx, by = y - BadgeRadius - 4;
        if (side == "below") bx = cx, by = y + h + BadgeRadius + 4;
        if (side == "inside") bx = x + BadgeRadius + 6, by = cy;
        // Keeps the whole badge at least 2 pixels inside its screenshot. std::clamp needs the
        // lower limit not to exceed the upper, so a placed screen has to be at least 48 pixels
        // wide and high.
        bx = std::clamp(bx, place.X + BadgeRadius + 2.0, place.X + place.W - BadgeRadius - 2.0);
        by = std::clamp(by, place.Y + BadgeRadius + 2.0, place.Y + place.H - BadgeRadius - 2.0);
        badges.emplace_back(mark.at("step").get<int>(), bx, by);
    }

    void Badge(platform::PixelBuffer& canvas, int number, double x, double y) {
        const std::string svg =
            fmt::format(R"~(<circle cx="{0}" cy="{1}" r="{2}" fill="{3}" opacity="0.55"/><circle cx="{0}" cy="{1}" r="{4}" fill="{5}" stroke="#FFFFFF" stroke-width="3"/>)~",
                        Num(BadgeRadius + 5), Num(BadgeRadius + 5), Num(BadgeRadius + 4), "#0B0E15", Num(BadgeRadius),
                        AmberSvg);
        // The tile is 54 pixels square with its middle at 27, which holds the dark disc of radius
        // 26 behind the badge. Drawing a small tile avoids rendering an SVG of the full canvas for
        // each number.
        const int size = 2 * BadgeRadius + 10;
        const int left = static_cast<int>(std::lround(x)) - BadgeRadius - 5;
        const int top = static_cast<int>(std::lround(y)) - BadgeRadius - 5;
        Over(canvas, DrawSvg(svg, size, size), left, top);
        // The text is centred on the tile's rounded position rather than on x and y, so number and
        // disc cannot drift apart by a pixel.
        Centered(canvas, _fonts.Badge, std::to_string(number), left + size / 2.0, top + size / 2.0 + 1, Navy);
    }

    Json _recipe;
    // Holds <language>/<shot>.png and, next to it, <shot>.rects with the bounds of the controls.
    fs::path _shots;
    // Rows of the table by their English text, each with the translations under their language
    // codes.
    std::map<std::string, Json> _localization;
    // Opened with the Composer and shared by all the pictures and languages it composes.
    Fonts _fonts;
    int _width = 900;
    int _height = 1350;
};

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Composes the how-to-play pictures from the game's screenshots"};
    std::string recipePath, shots, localizationPath, out;
    cli.add_option("--recipe", recipePath, "The pictures' recipe (JSON)")->required();
    cli.add_option("--shots", shots, "The folder of screenshots, one subfolder per language")->required();
    cli.add_option("--localization", localizationPath, "The localisation table, for the topics' titles")->required();
    cli.add_option("--out", out, "Where to write <language>/NN.png")->required();
    // The macro returns from main by itself on bad arguments or a help request, so nothing below
    // runs then.
    CLI11_PARSE(cli, argc, argv);
    try {
        std::ifstream recipeFile(recipePath);
        if (!recipeFile) throw base::Exception("Cannot read the recipe " + recipePath);
        const Json recipe = Json::parse(recipeFile);
        std::ifstream localizationFile(localizationPath);
        if (!localizationFile) throw base::Exception("Cannot read the localisation table " + localizationPath);
        std::map<std::string, Json> localization;
        // Rows without an English text cannot be looked up and are left out. If two rows have the
        // same English text, the later one replaces the earlier.
        for (const Json& row : Json::parse(localizationFile))
            if (row.is_object() && row.contains("en") && row["en"].is_string()) localization[row["en"].get<std::string>()] = row;
        Composer composer(recipe, shots, std::move(localization));
        // Every picture is composed before any is written, so bad input leaves no partial set behind.
        const auto& pictures = recipe.at("pictures");
        std::vector<std::pair<fs::path, platform::IndexedPicture>> composed;
        for (const Json& language : recipe.at("languages")) {
            const std::string code = language.get<std::string>();
            // The file name is the picture's position in the recipe, starting at 00.png, so
            // reordering the recipe renames the pictures. Reducing each one at once means the
            // waiting set takes about one byte per pixel instead of four.
            for (std::size_t i = 0; i < pictures.size(); ++i)
                composed.emplace_back(fs::path(out) / code / fmt::format("{:02}.png", i),
                                      Reduce(composer.Compose(pictures[i], code)));
        }
        for (const auto& [file, picture] : composed) {
            // Called for each picture, although many share a folder; a folder that already exists
            // is not an error.
            fs::create_directories(file.parent_path());
            platform::SavePng(picture, file);
        }
        std::cout << fmt::format("{} pictures in {}\n", composed.size(), out);
    } catch (const std::exception& e) {
        std::cerr << "make tutorial pictures: " << e.what() << "\n";
        // The non-zero status lets the calling script see that the run failed.
        return 1;
    }
    return 0;
}
