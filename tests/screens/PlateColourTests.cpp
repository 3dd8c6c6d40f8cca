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
// Share of the help plate that differs from any plate by a contrast of 3:1 or more.
constexpr double MinHelpLightnessShare = 0.12;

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
        for (const PlateColor& plate : palette) {
            const Rgb face = FaceOf(plate.Sprite);
            for (int b = 0; b < GameConsts::BackdropCount(); ++b)
                for (const Dominant& d : backdrops[static_cast<std::size_t>(b)])
                    EXPECT_GE(Distance(face, d.Color), MinBackdropDistance)
                        << plate.Sprite << " " << HexOf(face) << " on " << GameConsts::GetBackdropSprite(b) << "'s "
                        << HexOf(d.Color) << " (" << int(d.Share * 100) << "% of it)";
        }
    }
}

TEST(PlateColours, TheColourBlindPaletteStaysApartForEverySight) {
    const auto& palette = GameConsts::PlatePalette(true);
    std::vector<Rgb> faces;
    for (const PlateColor& plate : palette) faces.push_back(FaceOf(plate.Sprite));
    for (Sight sight : Sights)
        for (std::size_t a = 0; a < faces.size(); ++a)
            for (std::size_t b = a + 1; b < faces.size(); ++b)
                EXPECT_GE(Distance(faces[a], faces[b], sight), MinSafePaletteDistance)
                    << palette[a].Sprite << " and " << palette[b].Sprite << ", " << SightName(sight) << " sight";
}

TEST(PlateColours, TheHelpPlateDiffersFromEveryPlateInLightnessAlone) {
    // Compared as grey pictures: the help plate's border, ring and sparkles must show without hue.
    constexpr int Size = 64;
    const auto help = Picture("Plates/Help", {Size, Size});
    for (const bool colorBlind : {false, true})
        for (const PlateColor& plate : GameConsts::PlatePalette(colorBlind)) {
            const auto pixels = Picture(plate.Sprite, {Size, Size});
            int opaque = 0, apart = 0;
            // Both seen over a neutral grey, as the plates' soft outer edges are partly see-through.
            const auto over = [](platform::Rgba8 c) {
                const double a = c.A / 255.0;
                return Rgb{c.R * a + 128 * (1 - a), c.G * a + 128 * (1 - a), c.B * a + 128 * (1 - a)};
            };
            for (int y = 0; y < Size; ++y)
                for (int x = 0; x < Size; ++x) {
                    const auto h = At(help, x, y), p = At(pixels, x, y);
                    if (h.A < 128 && p.A < 128) continue;
                    ++opaque;
                    if (Contrast(over(h), over(p)) >= 3.0) ++apart;
                }
            ASSERT_GT(opaque, Size * Size / 2);
            // The dark border all round is about an eighth of the picture; with the sparkles it must
            // stand at 3:1 or more against whatever plate lies there.
            EXPECT_GE(double(apart) / opaque, MinHelpLightnessShare) << plate.Sprite;
        }
}

TEST(PlateColours, PalettesInTheCatalogueAreChecked) {
    // Every entry names a picture that exists and a letter colour the scene can read.
    for (const bool colorBlind : {false, true})
        for (const PlateColor& plate : GameConsts::PlatePalette(colorBlind)) {
            EXPECT_TRUE(engine::Resources::FindPicture(plate.Sprite)) << plate.Sprite;
            EXPECT_EQ(plate.LetterColor.size(), 7u) << plate.Sprite;
        }
}
