// The play screen drawn the way a window draws it (every frame that changes the picture, headless
// software renderer): the column's picture is drawn again only when the column turned or a plate
// changed, and a plate that changes shows in the very next frame.

#include <gtest/gtest.h>

#include "base/Scheduler.h"

#include <cstdint>
#include <memory>

#include "engine/PlatformSources.h"
#include "engine/UiRenderer.h"
#include "platform/Backend.h"
#include "screens/PlayScene.h"
#include "support/DrawnScreenFixture.h"

namespace {

constexpr int Width = 540, Height = 960;

class DrawnColumn : public DrawnScreenFixture {
protected:
    DrawnColumn() : DrawnScreenFixture(Width, Height, true) {}

    // A Casual game (no clock) whose column has been stopped by a key press and has settled.
    void OpenStill() {
        Open("PlayScene", {"Style=Casual", "Rival=Solo"});
        ASSERT_TRUE(RunUntil([&] { return Scene<PlayScene>().CurrentGame() != nullptr; }));
        RunSeconds(1.5);
        Frame({platform::KeyEvent{platform::Key::Right, 0, true, false}});
        Frame({platform::KeyEvent{platform::Key::Right, 0, false, false}});
        RunSeconds(1.0);
    }

    // The sum of the output's pixels in a small square around `centre`.
    std::uint64_t Around(const platform::PixelBuffer& shot, glm::vec2 centre) {
        std::uint64_t sum = 0;
        for (int y = static_cast<int>(centre.y) - 4; y <= static_cast<int>(centre.y) + 4; ++y)
            for (int x = static_cast<int>(centre.x) - 4; x <= static_cast<int>(centre.x) + 4; ++x)
                for (int c = 0; c < 3; ++c)
                    sum += shot.Pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(shot.Width) +
                                        static_cast<std::size_t>(x)) * 4 + static_cast<std::size_t>(c)];
        return sum;
    }

};

TEST_F(DrawnColumn, AColumnAtRestIsNotDrawnAgainAndATurnDrawsItOnce) {
    OpenStill();
    PlayScene& scene = Scene<PlayScene>();
    const float angle = scene.ColumnAngle();
    const auto draws = ui->CameraDraws();
    RunSeconds(0.5);
    EXPECT_EQ(scene.ColumnAngle(), angle);
    EXPECT_EQ(ui->CameraDraws(), draws) << "frames at rest drew the column";
    // Half a second of the held key: one column picture a frame.
    Frame({platform::KeyEvent{platform::Key::Right, 0, true, false}});
    RunSeconds(0.5);
    Frame({platform::KeyEvent{platform::Key::Right, 0, false, false}});
    EXPECT_NE(scene.ColumnAngle(), angle);
    EXPECT_EQ(ui->CameraDraws(), draws + 31);
    RunSeconds(0.2);
    EXPECT_EQ(ui->CameraDraws(), draws + 31);
}

TEST_F(DrawnColumn, ARevealedPlateIsDrawnInTheNextFrame) {
    OpenStill();
    PlayScene& scene = Scene<PlayScene>();
    const auto plate = scene.CatchPlate();
    ASSERT_TRUE(plate);
    scene.BringToFront(*plate);
    RunSeconds(0.5);
    const glm::vec2 at = scene.PlateScreenPosition(*plate);
    ASSERT_EQ(scene.PlateAt(at), plate);
    ASSERT_TRUE(Manager().IsInputEnabled());
    const std::uint64_t before = Around(loop.frames.Screenshot(), at);
    const auto draws = ui->CameraDraws();
    Frame({platform::PointerDown{0, at.x, at.y}});
    EXPECT_EQ(ui->CameraDraws(), draws) << "a press alone changes no plate";
    Frame({platform::PointerUp{0, at.x, at.y}});
    // The word is revealed plate by plate in the frames after the tap: each frame that reveals the
    // plate draws the column (at the latest in the frame after).
    const Game& game = *scene.CurrentGame();
    const auto revealed = [&] { return game.Plates[static_cast<std::size_t>(*plate)].Revealed(); };
    auto beforeFrame = ui->CameraDraws();
    for (int i = 0; i < 120 && !revealed(); ++i) {
        beforeFrame = ui->CameraDraws();
        Frame();
    }
    ASSERT_TRUE(revealed());
    if (ui->CameraDraws() == beforeFrame) Frame();
    EXPECT_GT(ui->CameraDraws(), beforeFrame) << "the frame that revealed the plate did not draw the column";
    EXPECT_EQ(scene.PlateViewOf(*plate).Image->Sprite, scene.RevealedSprite);
    EXPECT_NE(Around(loop.frames.Screenshot(), at), before)
        << "the plate still looks as before it was caught";
}

TEST_F(DrawnColumn, AnUntouchedMainMenuComesToRestAndATouchWakesIt) {
    loop.frames.SetCalmAfter(engine::FrameLoop::WindowCalmSeconds);
    Open();
    // Its heart shakes and its gold glows until the calm; their loops then end at their first pose.
    RunSeconds(1.0);
    const auto early = loop.frames.DrawCount();
    RunSeconds(0.5);
    EXPECT_GT(loop.frames.DrawCount(), early + 20) << "the menu's decoration moves";
    RunSeconds(engine::FrameLoop::WindowCalmSeconds + 2.5);
    ASSERT_TRUE(tweens.IsCalm());
    const auto still = loop.frames.DrawCount();
    RunSeconds(1.0);
    EXPECT_EQ(loop.frames.DrawCount(), still) << "the calm menu still draws";
    EXPECT_FALSE(tweens.IsAnimating());
    EXPECT_GT(base::Scheduler::Current().SecondsUntilWork(1, 1), 0.0) << "a task wants every frame";
    EXPECT_GT(loop.frames.IdleSeconds(), 0.0);
    // A touch anywhere ends the calm: the decoration moves again at once.
    Frame({platform::PointerMove{0, 10, 10}});
    EXPECT_FALSE(tweens.IsCalm());
    RunSeconds(0.5);
    EXPECT_GT(loop.frames.DrawCount(), still + 20);
}

TEST_F(DrawnColumn, WithReducedMotionTheMenusDecorationRestsWithoutACalmAndATouchKeepsItStill) {
    preferences.SetString("ReducedMotion", "B:True");
    Open();
    ASSERT_TRUE(tweens.IsStill());
    // Each decoration loop finishes the cycle it is in and rests at its first pose.
    RunSeconds(3.0);
    EXPECT_FALSE(tweens.IsCalm()) << "no calm in this loop: stillness alone";
    EXPECT_FALSE(tweens.IsAnimating());
    const auto still = loop.frames.DrawCount();
    RunSeconds(1.0);
    EXPECT_EQ(loop.frames.DrawCount(), still) << "the still menu draws";
    Frame({platform::PointerMove{0, 10, 10}});
    RunSeconds(0.5);
    EXPECT_FALSE(tweens.IsAnimating()) << "a touch woke the decoration";
}

TEST_F(DrawnColumn, AStillMenuIsNotPresentedAgain) {
    Open("SettingsScene");
    RunSeconds(1.0);
    const auto drawn = loop.frames.DrawCount();
    RunSeconds(0.5);
    EXPECT_EQ(loop.frames.DrawCount(), drawn) << "a screen where nothing moves drew frames";
    EXPECT_FALSE(loop.frames.LastFrameDrew());
}

}  // namespace
