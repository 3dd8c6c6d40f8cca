// The catch word drawn for real (headless software renderer, 720 x 1280) on every backdrop, at the
// outline pulse's weakest moment and at three points of the backdrop's drift: the letters reach a
// WCAG contrast of at least 4.5:1 against what lies right around them. Also the large-letters and
// colour-blind options as the play screen applies them.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/PlatformSources.h"
#include "engine/Sprite3D.h"
#include "engine/Text.h"
#include "engine/UiRenderer.h"
#include "game/GameConsts.h"
#include "platform/Backend.h"
#include "screens/ColourMeasures.h"
#include "screens/PlayScene.h"
#include "support/DrawnScreenFixture.h"

using namespace colours;

namespace {

constexpr int Width = 720, Height = 1280;
// Output pixels around a letter's edge that count as what the letter is read against.
constexpr int Surround = 2;
constexpr double MinContrast = 4.5;

class DrawnPlayScreen : public DrawnScreenFixture {
protected:
    DrawnPlayScreen() : DrawnScreenFixture(Width, Height, false) {}

    void OpenGame(int backdrop, bool largeLetters = false, bool colorBlind = false) {
        preferences.SetString("Backdrop", "I:" + std::to_string(backdrop));
        preferences.SetString("LargeLetters", largeLetters ? "B:True" : "B:False");
        preferences.SetString("ColorBlindPalette", colorBlind ? "B:True" : "B:False");
        Open("PlayScene", {"Style=Pro", "Rival=Solo"});
        ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().CurrentGame() && !Word().GetText().empty(); }));
        RunSeconds(1.0);  // the word has slid in
    }

    engine::Text& Word() { return *Scene<PlayScene>().CatchWordText; }
};

struct Reading {
    double worst = 21;      // the lowest contrast of a letter pixel's colour against its surround
    double letter = 0;      // luminance of the letters
    int letterPixels = 0;
    int surroundPixels = 0;
};

// Contrast of the letters against the pixels within `Surround` of their edge. The letters' own
// pixels are found by drawing the same moment once more with them in magenta.
Reading Read(engine::FrameLoop& frames, engine::Text& word) {
    const platform::PixelBuffer shown = frames.Screenshot();
    const engine::Color tint = word.Tint;
    word.Tint = engine::Color{1, 0, 1, tint.A};
    const platform::PixelBuffer marked = frames.Screenshot();
    word.Tint = tint;

    const int w = shown.Width, h = shown.Height;
    std::vector<double> coverage(static_cast<std::size_t>(w) * h, 0);
    for (std::size_t i = 0; i < coverage.size(); ++i)
        coverage[i] = std::max(0, int(shown.Pixels[i * 4 + 1]) - int(marked.Pixels[i * 4 + 1])) / 255.0;
    Reading reading;
    Rgb sum;
    for (std::size_t i = 0; i < coverage.size(); ++i)
        if (coverage[i] > 0.98) {
            const Rgb c{double(shown.Pixels[i * 4]), double(shown.Pixels[i * 4 + 1]), double(shown.Pixels[i * 4 + 2])};
            sum.R += c.R, sum.G += c.G, sum.B += c.B;
            ++reading.letterPixels;
        }
    if (reading.letterPixels == 0) return reading;
    const Rgb letter{sum.R / reading.letterPixels, sum.G / reading.letterPixels, sum.B / reading.letterPixels};
    reading.letter = Luminance(letter);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (coverage[i] > 0) continue;
            bool near = false;
            for (int dy = -Surround; dy <= Surround && !near; ++dy)
                for (int dx = -Surround; dx <= Surround && !near; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    near = nx >= 0 && ny >= 0 && nx < w && ny < h &&
                           coverage[static_cast<std::size_t>(ny) * w + nx] > 0.98;
                }
            if (!near) continue;
            const Rgb c{double(shown.Pixels[i * 4]), double(shown.Pixels[i * 4 + 1]), double(shown.Pixels[i * 4 + 2])};
            reading.worst = std::min(reading.worst, Contrast(letter, c));
            ++reading.surroundPixels;
        }
    return reading;
}

}  // namespace

class CatchWordOnBackdrop : public DrawnPlayScreen, public ::testing::WithParamInterface<int> {};

TEST_P(CatchWordOnBackdrop, ReadsAtThePulsesWeakestMomentWhereverTheBackdropHasDrifted) {
    const int backdrop = GetParam();
    ASSERT_LE(backdrop, GameConsts::BackdropCount());
    OpenGame(backdrop);
    engine::Text& word = Word();
    // The pulse held at its weakest: the bright outline faded out.
    const auto outlines = word.Owner().GetComponents<engine::Outline>();
    ASSERT_FALSE(outlines.empty());
    tweens.Kill(&word.Owner());
    outlines.front()->EffectColor.A = 0;
    // Three points of the backdrop's slow drift across the screen.
    engine::DisplayObject* drifting = Scene<PlayScene>().Owner().FindInChildren("Backdrop", true);
    ASSERT_NE(drifting, nullptr);
    tweens.Kill(drifting);
    engine::RectTransform& rect = drifting->Rect();
    const glm::vec2 size = rect.OffsetMax() - rect.OffsetMin();
    for (const float t : {0.0f, 0.5f, 1.0f}) {
        SCOPED_TRACE(testing::Message() << "drift " << t);
        rect.SetAnchoredPosition(-size / 2.0f + size * t);
        const Reading reading = Read(loop.frames, word);
        ASSERT_GT(reading.letterPixels, 500) << "the word is drawn";
        ASSERT_GT(reading.surroundPixels, 500);
        EXPECT_GE(reading.worst, MinContrast) << "letters of luminance " << reading.letter;
    }
}

INSTANTIATE_TEST_SUITE_P(Backdrops, CatchWordOnBackdrop, ::testing::Range(1, 9),
                         [](const ::testing::TestParamInfo<int>& info) { return "Backdrop" + std::to_string(info.param); });

class SeeingAids : public ScreenFixture {
protected:
    void OpenGame(bool on) {
        preferences.SetString("LargeLetters", on ? "B:True" : "B:False");
        preferences.SetString("ColorBlindPalette", on ? "B:True" : "B:False");
        Open("PlayScene", {"Style=Pro", "Rival=Solo"});
        ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().CurrentGame() != nullptr; }));
        RunSeconds(0.2);
    }
    // The letter height and picture of the first drawn plate.
    std::pair<float, std::string> FirstPlate() {
        auto& scene = Scene<PlayScene>();
        auto* plate = scene.PlatesObject->FindInChildren("Plate 0", true);
        if (!plate) return {0.0f, ""};
        return {plate->FindInChildren("Text", true)->GetComponent<engine::Sprite3D>()->LabelHeight,
                plate->FindInChildren("Image", true)->GetComponent<engine::Sprite3D>()->Sprite};
    }
};

TEST_F(SeeingAids, OffByDefaultTheStandardPaletteAndLetters) {
    OpenGame(false);
    auto& scene = Scene<PlayScene>();
    EXPECT_EQ(scene.CatchWordText->FontSize, 96);
    const auto [height, sprite] = FirstPlate();
    EXPECT_FLOAT_EQ(height, 0.36f);
    ASSERT_EQ(scene.BackgroundSprites.size(), GameConsts::PlatePalette(false).size());
    for (std::size_t i = 0; i < scene.BackgroundSprites.size(); ++i) {
        EXPECT_EQ(scene.BackgroundSprites[i], GameConsts::PlatePalette(false)[i].Sprite);
        EXPECT_EQ(scene.BackgroundLetterColors[i], GameConsts::PlatePalette(false)[i].LetterColor);
    }
    EXPECT_EQ(sprite.rfind("Plates/Background", 0), 0u) << sprite;
}

TEST_F(SeeingAids, OnTheColourBlindPaletteAndLargerLetters) {
    OpenGame(true);
    auto& scene = Scene<PlayScene>();
    EXPECT_EQ(scene.CatchWordText->FontSize, 128);
    const auto [height, sprite] = FirstPlate();
    EXPECT_FLOAT_EQ(height, 0.48f);
    ASSERT_EQ(scene.BackgroundSprites.size(), GameConsts::PlatePalette(true).size());
    for (std::size_t i = 0; i < scene.BackgroundSprites.size(); ++i) {
        EXPECT_EQ(scene.BackgroundSprites[i], GameConsts::PlatePalette(true)[i].Sprite);
        EXPECT_EQ(scene.BackgroundLetterColors[i], GameConsts::PlatePalette(true)[i].LetterColor);
    }
    EXPECT_EQ(sprite.rfind("Plates/Safe", 0), 0u) << sprite;
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}
