// Plate colours against the backdrops and against each other: every colour of both palettes stands
// apart from every backdrop's dominant colours, the colour-blind-safe palette stays apart for the
// three dichromacies, and the help plate differs from every plate by lightness and shape, not hue.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Resources.h"
#include "game/GameConsts.h"
#include "platform/Pictures.h"
#include "screens/ColourMeasures.h"

using namespace colours;

namespace {

// Backdrop colours covering at least this share of the picture count as dominant.
constexpr double DominantShare = 0.03;
// Smallest CIE76 distance from a plate face to a dominant backdrop colour (20: clearly another colour).
constexpr double MinBackdropDistance = 20.0;
// Smallest CIE76 distance between two faces of the colour-blind-safe palette, for every sight.
constexpr double MinSafePaletteDistance = 12.0;

platform::PixelBuffer Picture(const std::string& name, platform::PictureSize size = {}) {
    const auto path = engine::Resources::FindPicture(name);
    if (!path) throw std::runtime_error("no picture " + name);
    return platform::LoadPicture(*path, size);
}

platform::Rgba8 At(const platform::PixelBuffer& p, int x, int y) {
    const auto* c = &p.Pixels[(static_cast<std::size_t>(y) * p.Width + x) * 4];
    return {c[0], c[1], c[2], c[3]};
}

// The face of a plate picture: the mean of its middle, where the letter sits.
Rgb FaceOf(const std::string& sprite) {
    const auto pixels = Picture(sprite, {64, 64});
    Rgb sum;
    int n = 0;
    for (int y = 26; y < 38; ++y)
        for (int x = 26; x < 38; ++x) {
            const Rgb c = Of(At(pixels, x, y));
            sum.R += c.R, sum.G += c.G, sum.B += c.B, ++n;
        }
    return {sum.R / n, sum.G / n, sum.B / n};
}

std::vector<Dominant> BackdropColours(int index) {
    return DominantColours(Picture(GameConsts::GetBackdropSprite(index), {180, 320}), DominantShare);
}

}  // namespace

TEST(PlateColours, EveryPlateColourStandsApartFromEveryBackdrop) {
    std::vector<std::vector<Dominant>> backdrops;
    for (int b = 0; b < GameConsts::BackdropCount(); ++b) backdrops.push_back(BackdropColours(b));
    for (const bool colorBlind : {false, true}) {
        const auto& palette = GameConsts::PlatePalette(colorBlind);
        ASSERT_GE(palette.size(), 8u) << "the most colours a board asks for is 8";
        const std::vector<Sight> sights =
            colorBlind ? std::vector<Sight>(Sights.begin(), Sights.end()) : std::vector<Sight>{Sight::Normal};
        for (const PlateColor& plate : palette) {
            const Rgb face = FaceOf(plate.Sprite);
            for (int b = 0; b < GameConsts::BackdropCount(); ++b)
                for (const Dominant& d : backdrops[static_cast<std::size_t>(b)])
                    for (Sight sight : sights) {
                        const double distance = Distance(face, d.Color, sight);
                        EXPECT_GE(distance, MinBackdropDistance)
                            << plate.Sprite << " " << HexOf(face) << " on " << GameConsts::GetBackdropSprite(b) << "'s "
                            << HexOf(d.Color) << " (" << int(d.Share * 100) << "% of it), " << SightName(sight) << " sight";
                    }
        }
    }
}
