// The play screen headless: the real start-up over a copy of the scene folder, shown straight on
// the play screen with a stepped clock; taps, drags and pinches arrive as platform events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Atlas.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/PlatformSources.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"
#include "engine/SceneTemplate.h"
#include "engine/Sprite3D.h"
#include "engine/Stage.h"
#include "engine/TextLayout.h"
#include "engine/TweenManager.h"
#include "frame/TavrinLocalizer.h"
#include "game/ColumnGeometry.h"
#include "game/GameConsts.h"
#include "net/TavrinLoginManager.h"
#include "platform/NullAudioDevice.h"
#include "platform/Pictures.h"
#include "platform/PreferencesStore.h"
#include "platform/SdlRenderer.h"
#include "game/SoloGames.h"
#include "screens/GenericPopups.h"
#include "screens/LettrixApplication.h"
#include "screens/LettrixScenes.h"
#include "screens/PlayScene.h"
#include "screens/RootScene.h"
#include "support/HeadlessLoop.h"
#include "support/OfflineApplication.h"
#include "support/TempFolder.h"

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

namespace {

// Preferences in memory that count the writes of each key (every write of the real store reaches the disk).
class CountingPreferences : public platform::MemoryPreferences {
public:
    void SetString(const std::string& key, const std::string& value) override {
        ++_writes[key];
        platform::MemoryPreferences::SetString(key, value);
    }
    int Writes(const std::string& key) const {
        const auto it = _writes.find(key);
        return it == _writes.end() ? 0 : it->second;
    }

private:
    std::map<std::string, int> _writes;
};

class PlayScreen : public TempFolderTest {
protected:
    PlayScreen() : TempFolderTest("play") {
        loop.Attach(&stage, &tweens, &audio);
        static bool registered = [] {
            RegisterLettrixScenes(engine::SceneRegistry::Global());
            return true;
        }();
        (void)registered;
        // The real assets, the play and report screens included.
        for (const auto& entry : std::filesystem::directory_iterator(engine::Resources::Root() / "scenes"))
            if (entry.path().extension() == ".json" && entry.path().filename() != "SceneSet.json")
                std::filesystem::copy_file(entry.path(), folder / entry.path().filename());
        std::ofstream(folder / "SceneSet.json")
            << R"({"scenes": ["RootScene", "IntroScene", "MainScene", "PlayScene", "ReportScene", "InfoPopupScene", "YesNoPopupScene", "InvitePopupScene"]})";
        preferences.SetString("TermsHasAccepted", "B:True");
    }
    ~PlayScreen() override { ClearStageAndApplication(); }
    // The scenes go before the application they refer to, as in the program.
    void ClearStageAndApplication() {
        while (stage.Root().ChildCount() > 0) stage.Root().RemoveChild(stage.Root().Child(0));
        RunSeconds(0.1);  // the games of gone screens let go of them a frame later
        application.reset();
        TavrinLocalizer::Reset();
    }

    // Runs the start-up straight into the play screen with `arguments` (none: no arguments at all).
    void Open(std::optional<std::vector<std::string>> arguments) {
        RootSceneEnvironment environment;
        environment.CreateApplication = [this]() -> LettrixApplication& {
            application.emplace(preferences);
            application->ProfileFolder = profileFolder;
            application->SetDeployment(LettrixDeployment::LoadDefault());
            return *application;
        };
        environment.Stage = &stage;
        environment.SceneHost.SceneFolder = folder;
        environment.Audio = &audio;
        environment.FirstScene = "PlayScene";
        if (arguments) environment.FirstSceneArguments = TavrinSceneArguments::FromCommandLine(*arguments);
        auto& object = stage.Root().AddChild(engine::SceneTemplate::Load("RootScene").Instantiate());
        object.AddComponent<RootScene>(std::move(environment));
        RunSeconds(3.5);
    }
    // Opens a game of `style` against `rival` and waits until its board is up.
    void Play(const std::string& style = "Paced", const std::string& rival = "Solo") {
        Open(std::vector<std::string>{"Style=" + style, "Rival=" + rival});
        ASSERT_EQ(Manager().ActiveSceneName(), "PlayScene");
        WaitUntilStarted();
    }
    void WaitUntilStarted() {
        for (int i = 0; i < 300 && !(Scene().IsStarted() && Manager().IsInputEnabled()); ++i) Frame();
        ASSERT_TRUE(Scene().IsStarted());
        ASSERT_NE(Scene().CurrentGame(), nullptr);
        ASSERT_TRUE(application->unhandled.empty()) << application->unhandled.front();
    }

    // One frame; `input` delivers this frame's platform events.
    void Frame(const std::vector<platform::Event>& input = {}) {
        for (const auto& event : input) loop.frames.Post(event);
        loop.RunFrames(1);
    }
    void RunSeconds(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) Frame();
    }
    // Runs frames until the scene manager takes input again (at most five seconds).
    void RunUntilInputEnabled() {
        for (int i = 0; i < 300 && !Manager().IsInputEnabled(); ++i) Frame();
        ASSERT_TRUE(Manager().IsInputEnabled());
    }
    // A press and release at `screen` in two frames, then the frames until input is accepted again.
    void Tap(glm::vec2 screen) {
        Frame({platform::PointerDown{0, screen.x, screen.y}});
        Frame({platform::PointerUp{0, screen.x, screen.y}});
        RunUntilInputEnabled();
    }

    // The quit question QUIT opened, once it has slid in; null when none opened.
    YesNoPopupScene* QuitQuestion() {
        for (int i = 0; i < 60 && !dynamic_cast<YesNoPopupScene*>(Manager().ActivePopup()); ++i) Frame();
        auto* popup = dynamic_cast<YesNoPopupScene*>(Manager().ActivePopup());
        if (popup) RunSeconds(YesNoPopupScene::SlideSeconds + 0.1);
        return popup;
    }
    // Taps QUIT, then the question's Yes (or No).
    void TapQuit(bool yes = true) {
        engine::DisplayObject* quit = Scene().Owner().FindInChildren("Button - Quit", true);
        ASSERT_NE(quit, nullptr);
        Tap(CentreOf(*quit));
        YesNoPopupScene* question = QuitQuestion();
        ASSERT_NE(question, nullptr) << "QUIT asks first";
        engine::Text* answer = yes ? question->YesText : question->NoText;
        ASSERT_NE(answer, nullptr);
        Tap(CentreOf(answer->Owner()));
    }

    TavrinSceneManager& Manager() { return application->SceneManager(); }
    PlayScene& Scene() {
        auto* scene = dynamic_cast<PlayScene*>(Manager().ActiveScene());
        if (!scene) throw std::runtime_error("the play screen is not shown");
        return *scene;
    }
    Game& CurrentGame() { return *Scene().CurrentGame(); }
    engine::Transform3D& TransformOf(engine::DisplayObject& object) {
        auto* transform = object.GetComponent<engine::Transform3D>();
        if (!transform) throw std::runtime_error(object.Name() + " has no Transform3D");
        return *transform;
    }
    // The plate objects the screen built, in plate order.
    std::vector<engine::DisplayObject*> PlateObjects() {
        std::vector<engine::DisplayObject*> plates;
        engine::DisplayObject& container = *Scene().PlatesObject;
        for (std::size_t i = 0; i < container.ChildCount(); ++i)
            if (container.Child(i).GetComponent<PlateView>()) plates.push_back(&container.Child(i));
        return plates;
    }
    // The centre of a screen element in output pixels.
    glm::vec2 CentreOf(engine::DisplayObject& object) {
        const engine::Rect rect = object.Rect().WorldRect();
        return stage.CanvasToScreen({rect.X + rect.Width / 2, rect.Y + rect.Height / 2});
    }
    // The column picture's rectangle in output pixels: lower-left and upper-right corners (y down).
    std::pair<glm::vec2, glm::vec2> ColumnPictureCorners() {
        const engine::Rect rect = Scene().ColumnRawImage->Owner().Rect().WorldRect();
        return {stage.CanvasToScreen({rect.X, rect.Y}), stage.CanvasToScreen({rect.X + rect.Width, rect.Y + rect.Height})};
    }
    // The button that carries the right lower text.
    engine::Button* RightLowerButton() {
        for (engine::DisplayObject* o = &Scene().RightText2->Owner(); o; o = o->Parent())
            if (auto* button = o->GetComponent<engine::Button>()) return button;
        return nullptr;
    }

    HeadlessLoop loop;
    engine::TweenManager tweens;
    engine::TweenManager::Scope tweenScope{tweens};
    engine::Stage stage;
    CountingPreferences preferences;
    platform::NullAudioDevice audio;
    std::optional<OfflineApplication> application;
    // Where the profile is kept; none keeps it in memory.
    std::optional<std::filesystem::path> profileFolder;
};

// --- the column ---

TEST_F(PlayScreen, BuildsOneTurnedPlatePerRingPositionAroundTheColumn) {
    Play();
    Game& game = CurrentGame();
    PlayScene& scene = Scene();
    const int expectedRings =
        game.WordCountTarget > 8
            ? std::min(15, static_cast<int>(std::ceil((game.WordCountTarget - 8) / 5.0 + 10)))
            : 10;
    EXPECT_EQ(game.Perimeters, 36);
    EXPECT_EQ(game.Stacks, expectedRings);
    ASSERT_EQ(game.Plates.size(), static_cast<std::size_t>(expectedRings * 36));
    const auto plates = PlateObjects();
    ASSERT_EQ(plates.size(), game.Plates.size());
    EXPECT_FALSE(scene.PlateTemplate->ActiveSelf());

    // The layout from the plate picture's size.
    auto* templateSprite = scene.PlateTemplate->FindInChildren("Image", true)->GetComponent<engine::Sprite3D>();
    const auto picture = platform::LoadPicture(*engine::Resources::FindPicture(templateSprite->Sprite));
    const PlateExtent size = ColumnGeometry::PlateSize(picture.Width, picture.Height);
    const double radius = ColumnGeometry::Radius(size.Width, 36);
    const double pitch = ColumnGeometry::Pitch(size.Height);
    const double height = ColumnGeometry::ColumnHeight(pitch, game.Stacks);
    const glm::vec3 origin = TransformOf(*scene.PlatesObject).LocalPosition;
    const ColumnVector holder = ColumnGeometry::HolderPosition(origin.x, origin.y, radius, height);
    const glm::vec3 column = TransformOf(*scene.ColumnObject).LocalPosition;
    EXPECT_NEAR(column.x, holder.X, 1e-4);
    EXPECT_NEAR(column.y, holder.Y, 1e-4);
    EXPECT_NEAR(column.z, holder.Z, 1e-3);

    struct Edge {
        int ring, position;
        double degrees;
    };
    const int top = game.Stacks - 1;
    for (const Edge edge : {Edge{0, 0, 0}, Edge{0, 1, 10}, Edge{1, 0, 5}, Edge{1, 1, 15}, Edge{0, 35, 350},
                            Edge{top, 35, 350 + 5.0 * top}}) {
        SCOPED_TRACE("ring " + std::to_string(edge.ring) + " position " + std::to_string(edge.position));
        const int index = edge.ring * 36 + edge.position;
        engine::DisplayObject& plate = *plates[static_cast<std::size_t>(index)];
        EXPECT_EQ(plate.GetComponent<PlateView>()->Index, index);
        EXPECT_EQ(game.Plates[static_cast<std::size_t>(index)].Index, index);
        const engine::Transform3D& transform = TransformOf(plate);
        EXPECT_NEAR(transform.LocalEulerAngles.y, edge.degrees, 1e-4);
        const PlatePlacement place =
            ColumnGeometry::Place(edge.ring, edge.position, 36, game.Stacks, radius, pitch, origin.x, origin.y);
        EXPECT_NEAR(place.AngleDegrees, edge.degrees, 1e-9);
        EXPECT_NEAR(transform.LocalPosition.x, place.Position.X - origin.x, 1e-4);
        EXPECT_NEAR(transform.LocalPosition.y, place.Position.Y - origin.y, 1e-4);
        EXPECT_NEAR(transform.LocalPosition.z, place.Position.Z, 1e-4);
        // Every plate sits on the ring's circle, centred on the column's axis.
        EXPECT_NEAR(std::hypot(transform.LocalPosition.x, transform.LocalPosition.z), radius, 1e-3);
    }
    // The plate at angle 0 stands between the axis and the camera.
    EXPECT_NEAR(TransformOf(*plates[0]).LocalPosition.z, -radius, 1e-3);
}

TEST_F(PlayScreen, TheColumnCameraDrawsIntoThePictureTheScreenShows) {
    Play();
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    engine::Camera3D& camera = *scene.ColumnCamera;
    EXPECT_FLOAT_EQ(camera.FieldOfView, 25.0f);
    EXPECT_EQ(scene.ColumnRawImage->SourceCamera, &camera);
    ASSERT_GT(camera.TargetWidth, 0);
    ASSERT_GT(camera.TargetHeight, 0);
    EXPECT_FLOAT_EQ(camera.Aspect, static_cast<float>(camera.TargetWidth) / static_cast<float>(camera.TargetHeight));

    // The target's height is that of the box (from the screen origin) around the plates' screen
    // positions with the column unturned, as it stood when it was built.
    engine::Transform3D& plates = TransformOf(*scene.PlatesObject);
    const float turned = plates.LocalEulerAngles.y;
    plates.LocalEulerAngles.y = 0;
    float high = 0;
    for (engine::DisplayObject* plate : PlateObjects())
        high = std::max(high, camera.WorldToViewportPoint(TransformOf(*plate).WorldPosition()).y *
                                  static_cast<float>(stage.OutputHeight()));
    plates.LocalEulerAngles.y = turned;
    auto* templateSprite = scene.PlateTemplate->FindInChildren("Image", true)->GetComponent<engine::Sprite3D>();
    const auto picture = platform::LoadPicture(*engine::Resources::FindPicture(templateSprite->Sprite));
    const PlateExtent size = ColumnGeometry::PlateSize(picture.Width, picture.Height);
    const double radius = ColumnGeometry::Radius(size.Width, 36);
    const double height = ColumnGeometry::ColumnHeight(ColumnGeometry::Pitch(size.Height), game.Stacks);
    RenderTargetExtent target = ColumnGeometry::RenderTargetSize(radius, height, high);
    ASSERT_GT(target.Height, 0);
    // Widened by the side room the plates seen edge-on at the sides need.
    const glm::vec3 eye = TransformOf(scene.ColumnCamera->Owner()).WorldPosition(), axis = plates.WorldPosition();
    const double distance = glm::length(glm::vec2(axis.x - eye.x, axis.z - eye.z));
    target.Width = static_cast<int>(std::ceil(
        target.Width * PlayScene::SideRoom(radius, size.Width, distance, 25, static_cast<double>(target.Width) / target.Height)));
    ASSERT_GT(target.Width, 0);
    ASSERT_GT(target.Height, 0);
    // Drawn in proportion, no larger than one texture holds nor than the frame shows on screen.
    const engine::Rect frame = scene.ColumnRawImage->Owner().Parent()->Rect().WorldRect();
    const double fit = std::min({1.0, 2048.0 / std::max(target.Width, target.Height),
                                 static_cast<double>(frame.Width * stage.Scale()) / target.Width,
                                 static_cast<double>(frame.Height * stage.Scale()) / target.Height});
    EXPECT_NEAR(camera.TargetWidth, target.Width * fit, 1);
    EXPECT_NEAR(camera.TargetHeight, target.Height * fit, 1);
    EXPECT_LE(camera.TargetWidth, 2048);
    EXPECT_LE(camera.TargetHeight, 2048);
    EXPECT_NEAR(static_cast<double>(camera.TargetWidth) / camera.TargetHeight,
                static_cast<double>(target.Width) / target.Height, 0.01);
}

// --- picks through the ray ---

TEST_F(PlayScreen, ARayThroughAFrontPlatesCentreHitsThatPlate) {
    Play();
    PlayScene& scene = Scene();
    const int last = static_cast<int>(CurrentGame().Plates.size()) - 1;
    std::vector<int> plates{0, 1, 36, 37, 5 * 36 + 17, last - 35, last};
    if (auto catchPlate = scene.CatchPlate()) plates.push_back(*catchPlate);
    for (int plate : plates) {
        SCOPED_TRACE("plate " + std::to_string(plate));
        scene.BringToFront(plate);
        Frame();
        const glm::vec2 position = scene.PlateScreenPosition(plate);
        const auto [lowerLeft, upperRight] = ColumnPictureCorners();
        EXPECT_GT(position.x, lowerLeft.x);
        EXPECT_LT(position.x, upperRight.x);
        EXPECT_LT(position.y, lowerLeft.y);
        EXPECT_GT(position.y, upperRight.y);
        EXPECT_EQ(scene.PlateAt(position), plate);
        // The front plate is at the picture's horizontal centre.
        EXPECT_NEAR(position.x, (lowerLeft.x + upperRight.x) / 2, 2.0f);
    }
}

TEST_F(PlayScreen, PointsOffThePlatesHitNone) {
    Play();
    PlayScene& scene = Scene();
    scene.BringToFront(0);
    Frame();
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    // Outside the column picture: above it, below it, left and right of it.
    const float middleX = (lowerLeft.x + upperRight.x) / 2, middleY = (lowerLeft.y + upperRight.y) / 2;
    for (const glm::vec2 outside : {glm::vec2(middleX, upperRight.y - 5), glm::vec2(middleX, lowerLeft.y + 5),
                                    glm::vec2(lowerLeft.x - 5, middleY), glm::vec2(upperRight.x + 5, middleY),
                                    glm::vec2(-10, -10), glm::vec2(5000, 5000)}) {
        SCOPED_TRACE("at " + std::to_string(outside.x) + ", " + std::to_string(outside.y));
        EXPECT_EQ(scene.PlateAt(outside), std::nullopt);
    }
    // Inside the picture, beside the top ring: the column's top edge curves away from the corners.
    for (const glm::vec2 corner : {glm::vec2(lowerLeft.x + 3, upperRight.y + 3), glm::vec2(upperRight.x - 3, upperRight.y + 3),
                                   glm::vec2(lowerLeft.x + 3, lowerLeft.y - 3), glm::vec2(upperRight.x - 3, lowerLeft.y - 3)}) {
        SCOPED_TRACE("at " + std::to_string(corner.x) + ", " + std::to_string(corner.y));
        EXPECT_EQ(scene.PlateAt(corner), std::nullopt);
    }
    // A tap there does nothing.
    Tap({lowerLeft.x + 3, upperRight.y + 3});
    EXPECT_EQ(CurrentGame().TryCount, 0);
    EXPECT_EQ(CurrentGame().WordCatches, 0);
}

// Flat plates set on the ring's circle leave a thin slit between neighbours (their edges stand a
// little outside the circle, 0.02 degrees short of meeting). A ray through the slit of two front
// plates goes on through the column and meets a plate on its far side, which faces away from the
// player: such a hit must not count as a pick.
TEST_F(PlayScreen, ATapInTheSlitBetweenTwoFrontPlatesPicksNoPlate) {
    Play();
    PlayScene& scene = Scene();
    // A ring at the camera's height, where a ray through the front meets the far side too.
    const int first = CurrentGame().Stacks / 2 * 36;
    scene.BringToFront(first);
    Frame();
    engine::Transform3D& plates = TransformOf(*scene.PlatesObject);
    const engine::Transform3D& plate = TransformOf(*PlateObjects()[static_cast<std::size_t>(first)]);
    const float radius = std::hypot(plate.LocalPosition.x, plate.LocalPosition.z);
    const float half = radius * std::sin(glm::radians(5.0f));  // half a plate's width
    // The plate's left edge stands just short of 5 degrees from its centre; the next plate's
    // right edge as far short of it from the other side.
    const float edge = std::hypot(radius, half);
    ASSERT_LT(glm::degrees(std::atan2(half, radius)), 5.0f);
    const float slit = glm::radians(plate.LocalEulerAngles.y + 5.0f);
    const glm::vec3 local{-edge * std::sin(slit), plate.LocalPosition.y, -edge * std::cos(slit)};
    const glm::vec3 world = glm::vec3(plates.WorldMatrix() * glm::vec4(local, 1));
    const glm::vec3 viewport = scene.ColumnCamera->WorldToViewportPoint(world);
    const engine::Rect rect = scene.ColumnRawImage->Owner().Rect().WorldRect();
    const glm::vec2 screen = stage.CanvasToScreen({rect.X + viewport.x * rect.Width, rect.Y + viewport.y * rect.Height});
    // Either side of the slit is a front plate.
    EXPECT_EQ(scene.PlateAt(screen + glm::vec2(2, 0)), first);
    EXPECT_EQ(scene.PlateAt(screen - glm::vec2(2, 0)), first + 1);
    const auto hit = scene.PlateAt(screen);
    if (hit) {
        const float axis = TransformOf(*scene.ColumnObject).WorldPosition().z;
        EXPECT_LT(TransformOf(*PlateObjects()[static_cast<std::size_t>(*hit)]).WorldPosition().z, axis)
            << "plate " << *hit << " on the column's far side was picked through the slit";
    }
    EXPECT_EQ(hit, std::nullopt);
}

TEST_F(PlayScreen, ATapOnTheCatchWordCatchesIt) {
    Play();
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    const auto plate = scene.CatchPlate();
    ASSERT_TRUE(plate);
    const std::size_t wordsLeft = game.Words.size();
    const std::u32string word = game.CatchWord();
    scene.BringToFront(*plate);
    Frame();
    Tap(scene.PlateScreenPosition(*plate));
    EXPECT_EQ(game.WordCatches, 1);
    EXPECT_EQ(game.TryCount, 1);
    EXPECT_EQ(game.Words.size(), wordsLeft - 1);
    EXPECT_NE(game.CatchWord(), word);
    EXPECT_TRUE(game.Plates[static_cast<std::size_t>(*plate)].Revealed());
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(PlayScreen, ATapAtTheEndOfADragIsNoPick) {
    Play();
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    const auto plate = scene.CatchPlate();
    ASSERT_TRUE(plate);
    scene.BringToFront(*plate);
    Frame();
    const glm::vec2 at = scene.PlateScreenPosition(*plate);
    Frame({platform::PointerDown{0, at.x, at.y}});
    Frame({platform::PointerMove{0, at.x + 40, at.y}});
    Frame({platform::PointerUp{0, at.x + 40, at.y}});
    RunSeconds(1.5);
    EXPECT_EQ(game.WordCatches, 0);
    EXPECT_EQ(game.TryCount, 0);
    EXPECT_FALSE(game.Plates[static_cast<std::size_t>(*plate)].Revealed());

    // The screen itself refuses a click that ends a drag, wherever it lands.
    scene.BringToFront(*plate);
    Frame();
    engine::PointerEvent click;
    click.PressPosition = stage.ScreenToCanvas(scene.PlateScreenPosition(*plate));
    click.Position = click.PressPosition;
    click.ScreenPosition = scene.PlateScreenPosition(*plate);
    scene.OnPlateClick(click);
    RunSeconds(1.5);
    EXPECT_EQ(game.WordCatches, 0);
    EXPECT_EQ(game.TryCount, 0);
}

// --- turning ---

TEST_F(PlayScreen, TheColumnSpinsSlowlyUntilTheFirstDrag) {
    Play();
    PlayScene& scene = Scene();
    const float before = scene.ColumnAngle();
    RunSeconds(1);
    EXPECT_NEAR(scene.ColumnAngle() - before, 1.8f, 1e-3f);
    RunSeconds(2);
    EXPECT_NEAR(scene.ColumnAngle() - before, 5.4f, 1e-3f);

    // Pressing on the column stops the spin for good.
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 middle = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerDown{0, middle.x, middle.y}});
    Frame({platform::PointerUp{0, middle.x, middle.y}});
    RunUntilInputEnabled();
    // The tap may have been a miss, whose turn to the help plate takes 0.7 s.
    RunSeconds(1);
    const float stopped = scene.ColumnAngle();
    RunSeconds(1);
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), stopped);
}

TEST_F(PlayScreen, ATenPixelDragTurnsTheColumnByPointEightDegreesThenItCoastsToAStop) {
    preferences.SetString("RotationSpeed", "I:2");
    Play();
    PlayScene& scene = Scene();
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 at = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerDown{0, at.x, at.y}});  // the press ends the self-rotation
    const float pressed = scene.ColumnAngle();
    Frame();
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), pressed);  // held still: no turn

    // To the right: the front plates follow the finger, towards smaller angles.
    Frame({platform::PointerMove{0, at.x + 10, at.y}});
    EXPECT_NEAR(scene.ColumnAngle() - pressed, -0.8f, 1e-4f);
    float angle = scene.ColumnAngle();

    // Released at once: each frame turns a little less the same way, then the column stands still.
    Frame({platform::PointerUp{0, at.x + 10, at.y}});
    float step = scene.ColumnAngle() - angle;
    EXPECT_NEAR(step, -0.8f * (1 - 5.0f / 60), 1e-4f);
    int coasting = 1;
    for (angle = scene.ColumnAngle(); coasting < 120; ++coasting) {
        Frame();
        const float next = scene.ColumnAngle() - angle;
        angle = scene.ColumnAngle();
        if (next == 0) break;
        EXPECT_LT(next, 0);
        EXPECT_LT(std::abs(next), std::abs(step));
        EXPECT_GE(std::abs(next), 0.05f);
        step = next;
    }
    EXPECT_LT(coasting, 120);
    RunSeconds(1);
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), angle);

    // To the left it turns the other way, by the option's speed.
    Frame({platform::PointerDown{0, at.x, at.y}});
    angle = scene.ColumnAngle();
    Frame({platform::PointerMove{0, at.x - 20, at.y}});
    EXPECT_NEAR(scene.ColumnAngle() - angle, 1.6f, 1e-4f);
    // A finger held still after moving stops the column: nothing is left to coast.
    angle = scene.ColumnAngle();
    Frame();
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), angle);
    Frame({platform::PointerUp{0, at.x - 20, at.y}});
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), angle);
}

TEST_F(PlayScreen, TheRotationSpeedOptionScalesTheDrag) {
    preferences.SetString("RotationSpeed", "I:5");
    Play();
    PlayScene& scene = Scene();
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 at = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerDown{0, at.x, at.y}});
    const float pressed = scene.ColumnAngle();
    Frame({platform::PointerMove{0, at.x + 10, at.y}});
    EXPECT_NEAR(scene.ColumnAngle() - pressed, -2.0f, 1e-4f);
    Frame({platform::PointerUp{0, at.x + 10, at.y}});
}

struct DragCase {
    float pixels;
    int speedOption;
    float degrees;
};

TEST(PlaySceneDrag, DegreesPerFrame) {
    for (const DragCase c : {DragCase{10, 2, 0.8f}, DragCase{-10, 2, 0.8f}, DragCase{0, 2, 0}, DragCase{25, 1, 1},
                             DragCase{5, 4, 0.8f}, DragCase{50, 5, 10}}) {
        SCOPED_TRACE(std::to_string(c.pixels) + " px at speed " + std::to_string(c.speedOption));
        EXPECT_NEAR(PlayScene::DragDegrees(c.pixels, c.speedOption), c.degrees, 1e-5f);
    }
}

struct CoastCase {
    float speed, deltaTime, expected;
};

TEST(PlaySceneCoast, SlowsDownAndStops) {
    for (const CoastCase c : {
             CoastCase{0.8f, 1.0f / 60, 0.8f * (1 - 5.0f / 60)},  // a frame takes a twelfth away
             CoastCase{1.0f, 0.1f, 0.5f},
             CoastCase{0.8f, 0.2f, 0.0f},  // factor exactly 1
             CoastCase{0.8f, 0.5f, 0.0f},  // factor above 1 counts as 1: never reverses
             CoastCase{0.06f, 1.0f / 60, 0.055f},
             CoastCase{0.054f, 1.0f / 60, 0.0f},  // 0.0495 is below 0.05
             CoastCase{0.05f, 0.0f, 0.05f},       // exactly 0.05 keeps turning
             CoastCase{0.0499f, 0.0f, 0.0f},
             CoastCase{0.0f, 1.0f / 60, 0.0f},
         }) {
        SCOPED_TRACE(std::to_string(c.speed) + " after " + std::to_string(c.deltaTime) + " s");
        EXPECT_NEAR(PlayScene::Coast(c.speed, c.deltaTime), c.expected, 1e-6f);
    }
}

// --- zoom ---

struct PinchCase {
    float current, previous, scale, expected;
};

TEST(PlayScenePinch, ScaleFollowsTheFingersWithinBounds) {
    for (const PinchCase c : {PinchCase{0.50f, 0.45f, 0.90f, 0.95f}, PinchCase{0.45f, 0.50f, 0.90f, 0.85f},
                              PinchCase{0.30f, 0.30f, 0.85f, 0.85f}, PinchCase{0.90f, 0.10f, 0.90f, 1.00f},
                              PinchCase{0.10f, 0.90f, 0.90f, 0.80f}, PinchCase{0.40f, 0.30f, 1.00f, 1.00f},
                              PinchCase{0.30f, 0.40f, 0.80f, 0.80f}, PinchCase{0.30f, 0.30f, 1.50f, 1.00f}}) {
        SCOPED_TRACE(std::to_string(c.current) + " from " + std::to_string(c.previous) + " at " +
                     std::to_string(c.scale));
        EXPECT_NEAR(PlayScene::PinchScale(c.current, c.previous, c.scale), c.expected, 1e-6f);
    }
}

// The desktop's own controls: the held arrow keys turn the column at the option's speed (Right as a
// drag to the right), and each notch of the wheel over the column turns it by a fixed step.
TEST_F(PlayScreen, ArrowKeysAndTheWheelTurnTheColumn) {
    preferences.SetString("RotationSpeed", "I:2");
    Play();
    PlayScene& scene = Scene();
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;
    const auto key = [](platform::Key code, bool down) { return platform::KeyEvent{code, 0, down, false}; };
    const float perSecond = PlayScene::KeyDegreesPerSecond * 2;

    struct Hold {
        const char* what;
        std::vector<platform::Key> keys;
        float degreesPerSecond;
    };
    const Hold holds[] = {
        {"Right", {platform::Key::Right}, -perSecond},
        {"Left", {platform::Key::Left}, perSecond},
        {"both cancel out", {platform::Key::Left, platform::Key::Right}, 0},
        {"Up turns nothing", {platform::Key::Up}, 0},
    };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.what);
        std::vector<platform::Event> down, up;
        for (const auto code : h.keys) {
            down.push_back(key(code, true));
            up.push_back(key(code, false));
        }
        Frame(down);
        const float start = scene.ColumnAngle();
        RunSeconds(0.5);
        EXPECT_NEAR(scene.ColumnAngle() - start, h.degreesPerSecond * 0.5f, 0.05f);
        Frame(up);
        const float released = scene.ColumnAngle();
        RunSeconds(0.5);
        EXPECT_FLOAT_EQ(scene.ColumnAngle(), released) << "no turn once released, no spin either";
    }

    // The wheel: over the column a notch is a step, either way; away from it nothing turns.
    Frame({platform::PointerMove{0, c.x, c.y}});
    float angle = scene.ColumnAngle();
    Frame({platform::Wheel{1}});
    EXPECT_NEAR(scene.ColumnAngle() - angle, PlayScene::WheelDegrees, 1e-3f);
    angle = scene.ColumnAngle();
    Frame({platform::Wheel{-2}});
    EXPECT_NEAR(scene.ColumnAngle() - angle, -2 * PlayScene::WheelDegrees, 1e-3f);
    Frame({platform::PointerMove{0, 1, 1}});
    angle = scene.ColumnAngle();
    Frame({platform::Wheel{3}});
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), angle);
}

class PlayScreenZoom : public PlayScreen {
protected:
    // Two fingers put down `apart` pixels apart about the column's centre, moved to `to` apart, lifted.
    void Pinch(float apart, float to) {
        const auto [lowerLeft, upperRight] = ColumnPictureCorners();
        const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;
        Frame({platform::PointerDown{1, c.x - apart / 2, c.y}, platform::PointerDown{2, c.x + apart / 2, c.y}});
        Frame({platform::PointerMove{1, c.x - to / 2, c.y}, platform::PointerMove{2, c.x + to / 2, c.y}});
        Frame({platform::PointerUp{1, c.x - to / 2, c.y}, platform::PointerUp{2, c.x + to / 2, c.y}});
    }
    float Stored() { return std::stof(preferences.GetString("ColumnZoom", "none")); }
    // The change of the finger distance as a share of the screen width.
    float Share(float pixels) { return pixels / static_cast<float>(stage.OutputWidth()); }
};

TEST_F(PlayScreenZoom, TwoFingersZoomTheColumnWithinBoundsAndTheZoomIsKept) {
    preferences.SetString("ColumnZoom", "0.85");
    Play();
    PlayScene& scene = Scene();
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), 0.85f);  // restored from the last game

    Pinch(200, 254);  // apart
    EXPECT_NEAR(scene.ColumnZoom(), 0.85f + Share(54), 1e-4f);
    EXPECT_NEAR(Stored(), scene.ColumnZoom(), 1e-4f);
    const glm::vec3 scale = scene.ColumnRawImage->Owner().Rect().LocalScale();
    EXPECT_FLOAT_EQ(scale.y, scale.x);
    EXPECT_FLOAT_EQ(scale.z, scale.x);

    Pinch(300, 246);  // together
    EXPECT_NEAR(scene.ColumnZoom(), 0.85f, 1e-4f);
    EXPECT_NEAR(Stored(), 0.85f, 1e-4f);

    Pinch(100, 700);  // far apart: held at 1
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), 1.0f);
    EXPECT_FLOAT_EQ(Stored(), 1.0f);

    Pinch(800, 100);  // far together: held at 0.8
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), 0.8f);
    EXPECT_FLOAT_EQ(Stored(), 0.8f);

    Pinch(200, 254);
    const float kept = scene.ColumnZoom();
    EXPECT_NEAR(kept, 0.8f + Share(54), 1e-4f);
    // A pinch never counts as a pick.
    EXPECT_EQ(CurrentGame().TryCount, 0);

    // The next game starts with the zoom of this one.
    scene.Quit();
    RunSeconds(1);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    auto again = Manager().Go("PlayScene", TavrinSceneArguments::FromCommandLine({"Style=Casual", "Rival=Solo"}));
    RunSeconds(0.5);
    ASSERT_EQ(Manager().ActiveSceneName(), "PlayScene");
    WaitUntilStarted();
    EXPECT_NE(&Scene(), &scene);
    EXPECT_NEAR(Scene().ColumnZoom(), kept, 1e-4f);
}

// Captures what the default logger writes while it lives.
class CapturedLog {
public:
    CapturedLog() : _previous(spdlog::default_logger()) {
        spdlog::set_default_logger(
            std::make_shared<spdlog::logger>("captured", std::make_shared<spdlog::sinks::ostream_sink_mt>(_text)));
    }
    ~CapturedLog() { spdlog::set_default_logger(_previous); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;
    std::string Text() const { return _text.str(); }

private:
    std::ostringstream _text;
    std::shared_ptr<spdlog::logger> _previous;
};

struct StoredZoomCase {
    std::optional<std::string> stored;  // none: nothing stored
    float zoom;
    bool logged;
};

TEST(PlaySceneStoredZoom, AStoredZoomThatDoesNotFitIsLoggedAndTheDefaultUsed) {
    const StoredZoomCase cases[] = {
        {std::nullopt, 1.0f, false}, {"0.85", 0.85f, false}, {"0.8", 0.8f, false}, {"1", 1.0f, false},
        {"nan", 1.0f, true},         {"NaN", 1.0f, true},    {"inf", 1.0f, true},  {"-inf", 1.0f, true},
        {"-0.9", 1.0f, true},        {"0.2", 1.0f, true},    {"7", 1.0f, true},    {"1.0001", 1.0f, true},
        {"zoom", 1.0f, true},        {"", 1.0f, true},       {"0.9x", 1.0f, true}, {" 0.9", 1.0f, true},
        {"1e400", 1.0f, true},
    };
    for (const StoredZoomCase& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(none)"));
        platform::MemoryPreferences preferences;
        if (c.stored) preferences.SetString("ColumnZoom", *c.stored);
        CapturedLog log;
        EXPECT_FLOAT_EQ(PlayScene::StoredZoom(preferences), c.zoom);
        const std::string text = log.Text();
        if (c.logged) {
            EXPECT_NE(text.find("\"ColumnZoom\""), std::string::npos) << text;
            EXPECT_NE(text.find("default 1 "), std::string::npos) << text;
            EXPECT_NE(text.find("'" + *c.stored + "'"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
    }
}

// A stored zoom that does not fit (see PlaySceneStoredZoom) gives the default, within the bounds.
TEST_F(PlayScreenZoom, AStoredZoomOutsideTheBoundsOrUnreadableIsHeldInThem) {
    for (const std::string stored : {"nan", "inf", "-0.9", "0.2", "7", "zoom"}) {
        SCOPED_TRACE(stored);
        preferences.SetString("ColumnZoom", stored);
        if (!application) {
            Play();
        } else {
            Scene().Quit();
            RunSeconds(1);
            RunUntilInputEnabled();
            ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
            preferences.SetString("ColumnZoom", stored);
            auto again = Manager().Go("PlayScene", TavrinSceneArguments::FromCommandLine({"Style=Paced", "Rival=Solo"}));
            RunSeconds(0.5);
            WaitUntilStarted();
        }
        EXPECT_FLOAT_EQ(Scene().ColumnZoom(), 1.0f);
        // Held in the zoom's bounds, so a tap finds its plate.
        const auto catchPlate = Scene().CatchPlate();
        ASSERT_TRUE(catchPlate);
        Scene().BringToFront(*catchPlate);
        Frame();
        EXPECT_EQ(Scene().PlateAt(Scene().PlateScreenPosition(*catchPlate)), catchPlate);
    }
}

TEST_F(PlayScreenZoom, ThePinchStoresTheZoomOnceWhenTheGestureEnds) {
    preferences.SetString("ColumnZoom", "0.85");
    Play();
    PlayScene& scene = Scene();
    const int before = preferences.Writes("ColumnZoom");
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;

    struct Gesture {
        const char* what;
        std::vector<float> apart;  // the fingers' distance, frame by frame after they touch
        int writes;
    };
    const Gesture gestures[] = {
        {"apart over many frames", {210, 220, 230, 240, 250, 260, 270, 280}, 1},
        {"together and apart again", {180, 160, 170, 190, 150}, 1},
        {"fingers held still", {200, 200, 200, 200}, 0},
        {"pressed against the upper bound", {400, 600, 800, 900}, 1},
    };
    int expected = before;
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        Frame({platform::PointerDown{1, c.x - 100, c.y}, platform::PointerDown{2, c.x + 100, c.y}});
        for (const float apart : g.apart) {
            Frame({platform::PointerMove{1, c.x - apart / 2, c.y}, platform::PointerMove{2, c.x + apart / 2, c.y}});
            EXPECT_EQ(preferences.Writes("ColumnZoom"), expected) << "written during the gesture";
        }
        const float zoom = scene.ColumnZoom();
        Frame({platform::PointerUp{1, c.x, c.y}, platform::PointerUp{2, c.x, c.y}});
        Frame();
        expected += g.writes;
        EXPECT_EQ(preferences.Writes("ColumnZoom"), expected);
        EXPECT_NEAR(Stored(), zoom, 1e-4f);
    }
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), 1.0f);

    // One finger lifted ends the pinch too; the other going on alone drags and writes nothing.
    Frame({platform::PointerDown{1, c.x - 100, c.y}, platform::PointerDown{2, c.x + 100, c.y}});
    Frame({platform::PointerMove{1, c.x - 50, c.y}, platform::PointerMove{2, c.x + 50, c.y}});
    Frame({platform::PointerUp{2, c.x + 50, c.y}});
    EXPECT_EQ(preferences.Writes("ColumnZoom"), ++expected);
    Frame({platform::PointerMove{1, c.x + 100, c.y}});
    Frame({platform::PointerUp{1, c.x + 100, c.y}});
    EXPECT_EQ(preferences.Writes("ColumnZoom"), expected);
    EXPECT_NEAR(Stored(), scene.ColumnZoom(), 1e-4f);
}

TEST_F(PlayScreenZoom, APinchUnderWayWhenTheGameIsLeftIsStoredOnce) {
    preferences.SetString("ColumnZoom", "0.85");
    Play();
    PlayScene& scene = Scene();
    const int before = preferences.Writes("ColumnZoom");
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerDown{1, c.x - 100, c.y}, platform::PointerDown{2, c.x + 100, c.y}});
    Frame({platform::PointerMove{1, c.x - 110, c.y}, platform::PointerMove{2, c.x + 110, c.y}});
    const float zoom = scene.ColumnZoom();
    ASSERT_GT(zoom, 0.85f);
    // The menu while both fingers are down: the kept screen is hidden before it sees them lifted.
    auto menu = Manager().Go("MainScene");
    RunSeconds(1);
    ASSERT_EQ(Manager().ActiveSceneName(), "MainScene");
    EXPECT_EQ(preferences.Writes("ColumnZoom"), before + 1);
    EXPECT_NEAR(Stored(), zoom, 1e-4f);
    Frame({platform::PointerUp{1, c.x, c.y}, platform::PointerUp{2, c.x, c.y}});
    RunSeconds(0.2);
    EXPECT_EQ(preferences.Writes("ColumnZoom"), before + 1);
}

// With Control held the wheel zooms within the bounds; the zoom is stored once the wheel has rested.
TEST_F(PlayScreenZoom, ControlAndTheWheelZoomAndStoreOnceTheWheelRests) {
    preferences.SetString("ColumnZoom", "0.9");
    Play();
    PlayScene& scene = Scene();
    const int before = preferences.Writes("ColumnZoom");
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerMove{0, c.x, c.y}});
    Frame({platform::Wheel{1}});  // a turn ends the slow spin
    const float angle = scene.ColumnAngle();
    Frame({platform::KeyEvent{platform::Key::LeftControl, 0, true, false}});
    Frame({platform::Wheel{1}});
    Frame({platform::Wheel{1}});
    EXPECT_NEAR(scene.ColumnZoom(), 0.9f + 2 * PlayScene::WheelZoomStep, 1e-4f);
    EXPECT_EQ(preferences.Writes("ColumnZoom"), before) << "stored while the wheel turns";
    RunSeconds(PlayScene::WheelZoomRest + 0.1);
    EXPECT_EQ(preferences.Writes("ColumnZoom"), before + 1);
    EXPECT_NEAR(Stored(), scene.ColumnZoom(), 1e-4f);

    // Far past the lower bound: held there, and stored once more.
    for (int i = 0; i < 20; ++i) Frame({platform::Wheel{-1}});
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), PlayScene::MinZoom);
    RunSeconds(PlayScene::WheelZoomRest + 0.1);
    EXPECT_EQ(preferences.Writes("ColumnZoom"), before + 2);
    EXPECT_NEAR(Stored(), PlayScene::MinZoom, 1e-4f);
    EXPECT_FLOAT_EQ(scene.ColumnAngle(), angle) << "zooming turns nothing";

    // Control released: the wheel turns again.
    Frame({platform::KeyEvent{platform::Key::LeftControl, 0, false, false}});
    const float zoom = scene.ColumnZoom();
    Frame({platform::Wheel{1}});
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), zoom);
}

// Fingers lifted after a pinch, or after two were put down and held still, pick no plate: a try
// would be spent, and the turn to the help plate would swallow the next gesture.
TEST_F(PlayScreenZoom, LiftingTheFingersOfAPinchPicksNoPlate) {
    Play();
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    const auto plate = scene.CatchPlate();
    ASSERT_TRUE(plate);
    scene.BringToFront(*plate);
    Frame();
    // The first finger rests on a plate of the catch word, the second beside it.
    const glm::vec2 p = scene.PlateScreenPosition(*plate);
    struct Lift {
        const char* what;
        float spread;  // how far the second finger moves away before the fingers are lifted
    };
    for (const Lift& lift : {Lift{"held still", 0}, Lift{"pinched", 60}}) {
        SCOPED_TRACE(lift.what);
        Frame({platform::PointerDown{1, p.x, p.y}, platform::PointerDown{2, p.x + 150, p.y}});
        Frame({platform::PointerMove{2, p.x + 150 + lift.spread, p.y}});
        Frame({platform::PointerUp{2, p.x + 150 + lift.spread, p.y}});
        Frame({platform::PointerUp{1, p.x, p.y}});
        RunSeconds(1);
        EXPECT_EQ(game.TryCount, 0);
        EXPECT_EQ(game.WordCatches, 0);
        scene.BringToFront(*plate);
        Frame();
    }
    // A press that starts alone picks again.
    Tap(scene.PlateScreenPosition(*plate));
    EXPECT_EQ(game.WordCatches, 1);
}

TEST_F(PlayScreenZoom, OneFingerDoesNotZoom) {
    preferences.SetString("ColumnZoom", "0.9");
    Play();
    PlayScene& scene = Scene();
    const auto [lowerLeft, upperRight] = ColumnPictureCorners();
    const glm::vec2 c = (lowerLeft + upperRight) / 2.0f;
    Frame({platform::PointerDown{1, c.x, c.y}});
    Frame({platform::PointerMove{1, c.x + 200, c.y}});
    Frame({platform::PointerUp{1, c.x + 200, c.y}});
    EXPECT_FLOAT_EQ(scene.ColumnZoom(), 0.9f);
    EXPECT_EQ(preferences.GetString("ColumnZoom", "none"), "0.9");
}

// --- failed starts ---

struct FailedStartCase {
    const char* name;
    std::optional<std::vector<std::string>> arguments;
    std::string message;
};

class PlayScreenFailure : public PlayScreen, public ::testing::WithParamInterface<FailedStartCase> {};

TEST_P(PlayScreenFailure, TheStartFailsWithAClearMessage) {
    const FailedStartCase& c = GetParam();
    Open(c.arguments);
    ASSERT_EQ(application->unhandled.size(), 1u);
    EXPECT_EQ(application->unhandled.front(), c.message);
    auto* scene = dynamic_cast<PlayScene*>(Manager().ActiveScene());
    ASSERT_NE(scene, nullptr);
    EXPECT_FALSE(scene->IsStarted());
    EXPECT_EQ(scene->CurrentGame(), nullptr);
    // The failed screen gets no frames and fails no further.
    RunSeconds(1);
    EXPECT_EQ(application->unhandled.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    PlayScreen, PlayScreenFailure,
    ::testing::Values(
        FailedStartCase{"MatchAlone", std::vector<std::string>{"Style=Match", "Rival=Solo"}, "Unsupported game rival"},
        FailedStartCase{"NoArguments", std::nullopt, "The play screen needs the arguments Style and Rival"},
        FailedStartCase{"NoRival", std::vector<std::string>{"Style=Paced"},
                        "The play screen needs the arguments Style and Rival"},
        FailedStartCase{"NoStyle", std::vector<std::string>{"Rival=Solo"},
                        "The play screen needs the arguments Style and Rival"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayScreen, AStyleAboveMatchIsUnsupported) {
    Play();
    Scene().Quit();
    RunSeconds(1);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    auto go = Manager().Go("PlayScene", TavrinSceneArguments{{"Style", static_cast<GameStyle>(6)}, {"Rival", GameRival::Solo}});
    RunSeconds(0.5);
    ASSERT_EQ(application->unhandled.size(), 1u);
    EXPECT_EQ(application->unhandled.front(), "Unsupported game style");
}

// --- refused games ---

// The profile file's place is taken by a folder: the profile loads as the default and no save succeeds.
void BlockProfileSaves(const std::filesystem::path& folder) {
    std::filesystem::remove(folder / "Profile.json");
    std::filesystem::create_directories(folder / "Profile.json" / "blocked");
}

const std::string SaveFailedMessage = "Your progress could not be saved,\nso nothing was changed.";

TEST_F(PlayScreen, AStartThatCannotBeSavedShowsTheMenuWithTheReasonWhenNothingCameBefore) {
    profileFolder = folder / "data";
    BlockProfileSaves(*profileFolder);
    Open(std::vector<std::string>{"Style=Paced", "Rival=Solo"});
    for (int i = 0; i < 300 && !Manager().ActivePopup(); ++i) Frame();
    EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
    ASSERT_NE(Manager().ActivePopup(), nullptr);
    EXPECT_EQ(Manager().ActivePopup()->SceneName(), "InfoPopupScene");
    EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"), SaveFailedMessage);
    EXPECT_EQ(application->Service().LocalProfile().Transactions().Size(), 0u);
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

// A finish that cannot be saved keeps neither gold, level nor record and opens no report: the player
// goes back (here to the menu: nothing came before) and is told why.
TEST_F(PlayScreen, AFinishThatCannotBeSavedKeepsNothingAndGoesBackWithTheReason) {
    for (const bool won : {true, false}) {
        SCOPED_TRACE(won ? "won" : "quit");
        profileFolder = folder / (won ? "won" : "quit");
        Play("Casual");
        LettrixService& service = application->Service();
        const nlohmann::ordered_json before = service.Profile();
        BlockProfileSaves(*profileFolder);
        if (won) {
            const int words = CurrentGame().WordCountActual;
            int caught = 0;
            for (; caught < words + 5 && Manager().ActiveSceneName() == "PlayScene"; ++caught) {
                const auto plate = Scene().CatchPlate();
                if (!plate) break;
                Scene().BringToFront(*plate);
                Frame();
                Tap(Scene().PlateScreenPosition(*plate));
            }
            EXPECT_EQ(caught, words) << "every word caught with one tap each";
        } else {
            Scene().Quit();
        }
        for (int i = 0; i < 600 && !Manager().ActivePopup(); ++i) Frame();
        EXPECT_EQ(Manager().ActiveSceneName(), "MainScene");
        ASSERT_NE(Manager().ActivePopup(), nullptr);
        EXPECT_EQ(Manager().ActivePopup()->Arguments().GetValue<std::string>("Message"), SaveFailedMessage);
        EXPECT_EQ(service.Profile(), before);
        EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
        EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
        // The next test case starts afresh.
        ClearStageAndApplication();
    }
}

// --- the game's fields ---

TEST_F(PlayScreen, TheGameIsFilledFromTheArgumentsAndOptions) {
    preferences.SetString("Dictionary", "I:3");
    preferences.SetString("Colors", "I:5");
    Play("Casual");
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    EXPECT_EQ(game.Type, "CasualGame");
    EXPECT_EQ(game.Style, GameStyle::Casual);
    EXPECT_EQ(game.Rival, GameRival::Solo);
    ASSERT_EQ(game.Id.size(), 32u);
    EXPECT_TRUE(std::all_of(game.Id.begin(), game.Id.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        << game.Id;
    EXPECT_EQ(game.DictionaryId, 3);
    EXPECT_EQ(game.ColorVariation, 5);
    EXPECT_EQ(game.Scene, static_cast<GameScreen*>(&scene));
    EXPECT_TRUE(scene.KeepInMemory());
    EXPECT_FALSE(scene.ShowNoNetworkIndicator());
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), &scene);
    // Solo styles lead back to the menu through the right lower button.
    ASSERT_NE(RightLowerButton(), nullptr);
    EXPECT_TRUE(RightLowerButton()->Interactable);
}

TEST_F(PlayScreen, TwoGamesGetDifferentIds) {
    Play();
    const std::string first = CurrentGame().Id;
    Scene().Quit();
    RunSeconds(1);
    RunUntilInputEnabled();
    auto again = Manager().Go("PlayScene", TavrinSceneArguments::FromCommandLine({"Style=Paced", "Rival=Solo"}));
    RunSeconds(0.5);
    WaitUntilStarted();
    EXPECT_EQ(CurrentGame().Id.size(), 32u);
    EXPECT_NE(CurrentGame().Id, first);
}

TEST_F(PlayScreen, AWordBotMatchHasNoMenuButton) {
    Play("Match", "WordBot");
    Game& game = CurrentGame();
    EXPECT_EQ(game.Type, "WordBotMatchGame");
    EXPECT_EQ(game.Style, GameStyle::Match);
    EXPECT_EQ(game.Rival, GameRival::WordBot);
    engine::Button* button = RightLowerButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->Interactable);
    EXPECT_FALSE(button->IsInteractable());
    RunSeconds(1);
    EXPECT_FALSE(button->Interactable);
}

TEST_F(PlayScreen, BackdropOptionPicksTheBackdrop) {
    ASSERT_GE(GameConsts::BackdropCount(), 3);
    preferences.SetString("Backdrop", "I:3");
    Play();
    auto* backdrop = Scene().Owner().FindInChildren("Backdrop", true)->GetComponent<engine::Image>();
    ASSERT_NE(backdrop, nullptr);
    EXPECT_EQ(backdrop->Sprite, GameConsts::GetBackdropSprite(2));
    EXPECT_EQ(backdrop->Sprite.rfind("Backdrops/", 0), 0u);
}

TEST_F(PlayScreen, BackdropOptionZeroPicksOneOfTheBackdrops) {
    preferences.SetString("Backdrop", "I:0");
    Play();
    engine::DisplayObject& object = *Scene().Owner().FindInChildren("Backdrop", true);
    const std::string sprite = object.GetComponent<engine::Image>()->Sprite;
    std::vector<std::string> all;
    for (int i = 0; i < GameConsts::BackdropCount(); ++i) all.push_back(GameConsts::GetBackdropSprite(i));
    EXPECT_NE(std::find(all.begin(), all.end(), sprite), all.end()) << sprite;
    EXPECT_EQ(sprite.rfind("Backdrops/", 0), 0u);
    // It drifts from -size / 2 towards size / 2.
    const glm::vec2 size = object.Rect().OffsetMax() - object.Rect().OffsetMin();
    ASSERT_GT(size.x, 0);
    const float before = object.Rect().AnchoredPosition().x;
    EXPECT_GE(before, -size.x / 2);
    RunSeconds(10);
    EXPECT_GT(object.Rect().AnchoredPosition().x, before);
    EXPECT_LT(object.Rect().AnchoredPosition().x, size.x / 2);
}

// --- leaving ---

TEST_F(PlayScreen, QuitEndsTheGameAtTheNextFrameThatTakesInputAndOpensTheReport) {
    Play();
    PlayScene& scene = Scene();
    Game& game = CurrentGame();
    Manager().DisableInput();
    scene.Quit();
    EXPECT_TRUE(game.IsQuit);
    RunSeconds(0.5);
    EXPECT_FALSE(game.IsGameOver);  // no end check while input is blocked
    EXPECT_EQ(Manager().ActiveSceneName(), "PlayScene");
    EXPECT_TRUE(scene.KeepInMemory());

    Manager().EnableInput();
    Frame();
    EXPECT_TRUE(game.IsGameOver);
    RunSeconds(1);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    const TavrinSceneArguments& arguments = Manager().ActiveScene()->Arguments();
    EXPECT_FALSE(arguments.GetValue<bool>("IsWon", true));
    EXPECT_EQ(arguments.GetValue<std::string>("Sprite"), "Report/Fail");
    EXPECT_FALSE(arguments.Has("Stats"));
    EXPECT_EQ(arguments.GetValue<GameStyle>("Style"), GameStyle::Paced);
    EXPECT_EQ(arguments.GetValue<GameRival>("Rival"), GameRival::Solo);
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
    EXPECT_TRUE(application->unhandled.empty());
}

TEST_F(PlayScreen, TheQuitButtonEndsTheGameOnceYesIsAnswered) {
    Play();
    TapQuit(true);
    RunSeconds(1);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    EXPECT_FALSE(Manager().ActiveScene()->Arguments().GetValue<bool>("IsWon", true));
    EXPECT_EQ(PlayScene::ActiveSceneInstance(), nullptr);
}

// With advertisements on, QUIT and the column stand clear of the banner, and a tap on QUIT quits
// rather than opening the advertisement.
TEST_F(PlayScreen, WithTheBannerShownQuitIsAboveItAndATapQuits) {
    preferences.SetString("WantsToShowAds", "B:True");
    Play();
    engine::DisplayObject* quit = Scene().Owner().FindInChildren("Button - Quit", true);
    engine::DisplayObject* frame = Scene().Owner().FindInChildren("ColumnFrame", true);
    ASSERT_TRUE(quit && frame && Scene().BannerView);
    ASSERT_TRUE(Scene().BannerView->ActiveSelf());
    const float bannerTop = Scene().BannerView->Rect().WorldRect().Max().y;
    EXPECT_GE(quit->Rect().WorldRect().Min().y, bannerTop);
    EXPECT_GE(frame->Rect().WorldRect().Min().y, bannerTop);
    TapQuit(true);
    RunSeconds(1);
    RunUntilInputEnabled();
    EXPECT_EQ(Manager().ActiveSceneName(), "ReportScene");
}

// --- the layout in every window ---

TEST(PlaySceneSideRoom, WidensThePictureToTheSilhouetteAndNeverNarrowsIt) {
    // A ring of radius 24 at 98 from the camera is seen wider than its radius alone.
    const double radius = 24.33, plate = 4.24, distance = 98.3;
    const double tight = radius / (distance - 2.26) / std::tan(12.5 * std::numbers::pi / 180);
    const double room = PlayScene::SideRoom(radius, plate, distance, 25, tight);
    EXPECT_GT(room, 1.01);
    EXPECT_LT(room, 1.06);
    EXPECT_DOUBLE_EQ(PlayScene::SideRoom(radius, plate, distance, 25, tight * 2), 1.0) << "wide enough already";
    EXPECT_DOUBLE_EQ(PlayScene::SideRoom(radius, plate, 10, 25, tight), 1.0) << "a camera inside the ring";
}

struct WindowCase {
    int Width, Height;
    bool SideBySide;
};

class PlayScreenWindows : public PlayScreen, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(PlayScreenWindows, TheWholeColumnIsInsideItsPictureAndThePictureInsideTheWindow) {
    const WindowCase window = GetParam();
    stage.SetOutputSize(window.Width, window.Height);
    Play("Pro", "Solo");
    RunSeconds(0.2);
    PlayScene& scene = Scene();
    EXPECT_EQ(scene.IsSideBySide(), window.SideBySide);
    const engine::Rect picture = scene.ColumnRawImage->Owner().Rect().WorldRect();
    const glm::vec2 canvas = stage.Root().Rect().Size();
    const float margin = PlayScene::ColumnMargin * 0.9f;
    EXPECT_GE(picture.X, margin);
    EXPECT_LE(picture.Max().x, canvas.x - margin);
    EXPECT_GE(picture.Y, margin);
    EXPECT_LE(picture.Max().y, canvas.y - margin);
    // The column gets most of a wide window's height, not a strip under the bar.
    if (window.SideBySide) {
        EXPECT_GT(picture.Height, canvas.y * 0.75f);
    }
    // Every corner of every plate facing the camera, at several turns, falls inside the picture.
    engine::Camera3D& camera = *scene.ColumnCamera;
    engine::Transform3D& plates = TransformOf(*scene.PlatesObject);
    const glm::vec2 half(0.5f);
    // Within half a pixel of the drawn picture.
    const glm::vec2 pixel(0.5f / static_cast<float>(camera.TargetWidth), 0.5f / static_cast<float>(camera.TargetHeight));
    for (float turn : {0.0f, 2.5f, 5.0f, 90.0f, 177.5f}) {
        plates.LocalEulerAngles.y = turn;
        for (engine::DisplayObject* plate : PlateObjects()) {
            engine::Transform3D& transform = TransformOf(*plate);
            const glm::vec2 extent = plate->GetComponent<engine::QuadCollider>()->Size;
            for (glm::vec2 corner : {glm::vec2(-half.x, -half.y), glm::vec2(half.x, -half.y), glm::vec2(-half.x, half.y),
                                     glm::vec2(half.x, half.y)}) {
                const glm::vec3 world = glm::vec3(transform.WorldMatrix() * glm::vec4(corner * extent, 0, 1));
                const glm::vec3 viewport = camera.WorldToViewportPoint(world);
                ASSERT_GE(viewport.x, -pixel.x) << plate->Name() << " at turn " << turn;
                ASSERT_LE(viewport.x, 1 + pixel.x) << plate->Name() << " at turn " << turn;
                ASSERT_GE(viewport.y, -pixel.y) << plate->Name() << " at turn " << turn;
                ASSERT_LE(viewport.y, 1 + pixel.y) << plate->Name() << " at turn " << turn;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PlayScreenWindows,
                         ::testing::Values(WindowCase{1080, 1920, false}, WindowCase{720, 1280, false},
                                           WindowCase{540, 960, false}, WindowCase{1920, 1080, true}),
                         [](const auto& info) {
                             return std::to_string(info.param.Width) + "x" + std::to_string(info.param.Height);
                         });

struct BarCase {
    std::string Language;
    std::string Rival;
    int Width, Height;
};

class PlayScreenTopBar : public PlayScreen, public ::testing::WithParamInterface<BarCase> {};

// The canvas box of the glyphs `label` lays out with the game's font, or none for an empty text.
std::optional<engine::Rect> InkOf(const engine::Text& label, engine::GlyphAtlas& atlas) {
    if (label.GetText().empty() || !label.Owner().ActiveInHierarchy()) return std::nullopt;
    engine::TextLayoutRequest request;
    request.Runs = {{label.GetText(), {}}};
    request.FontSize = label.FontSize;
    request.Bold = label.Bold;
    request.Alignment = label.Alignment;
    request.Wrap = label.Wrap;
    request.BestFit = label.BestFit;
    request.BestFitMinSize = label.BestFitMinSize;
    request.LineSpacing = label.LineSpacing;
    request.Area = label.Owner().Rect().LocalRect();
    const engine::TextLayoutResult layout = engine::LayoutText(request, atlas);
    if (layout.Glyphs.empty()) return std::nullopt;
    glm::vec2 low(1e9f), high(-1e9f);
    for (const auto& glyph : layout.Glyphs) {
        if (glyph.Max.x <= glyph.Min.x) continue;  // a space or a line break
        for (glm::vec2 p : {glyph.Min, glyph.Max}) {
            const glm::vec2 canvas = label.Owner().Rect().LocalToWorld(p);
            low = glm::min(low, canvas);
            high = glm::max(high, canvas);
        }
    }
    return engine::Rect{low.x, low.y, high.x - low.x, high.y - low.y};
}

TEST_P(PlayScreenTopBar, EveryLabelFitsItsPlaceAndNoneTouchesAnother) {
    const BarCase bar = GetParam();
    preferences.SetString("Language", "S:" + bar.Language);
    stage.SetOutputSize(bar.Width, bar.Height);
    Play(bar.Rival == "Solo" ? "Pro" : "Match", bar.Rival);
    RunSeconds(0.2);
    auto renderer = platform::SdlRenderer::Offscreen(16, 16);
    engine::FontGlyphs glyphs;
    engine::GlyphAtlas atlas(*renderer, glyphs);
    PlayScene& scene = Scene();
    std::vector<std::pair<engine::Text*, engine::Rect>> inks;
    for (engine::Text* label : {scene.LeftPlayerName, scene.LeftText1, scene.LeftText2, scene.RightPlayerName,
                                scene.RightText1, scene.RightText2}) {
        ASSERT_NE(label, nullptr);
        const auto ink = InkOf(*label, atlas);
        if (!ink) continue;
        const engine::Rect place = label->Owner().Rect().WorldRect();
        // A glyph's side bearing may reach a unit or two past the edge.
        EXPECT_GE(ink->X, place.X - 2) << label->GetText() << " runs out of its place";
        EXPECT_LE(ink->Max().x, place.Max().x + 2) << label->GetText() << " runs out of its place";
        for (const auto& [other, otherInk] : inks) {
            const engine::Rect overlap = engine::Rect::Intersect(*ink, otherInk);
            EXPECT_TRUE(overlap.Width <= 0 || overlap.Height <= 0)
                << "'" << label->GetText() << "' touches '" << other->GetText() << "'";
        }
        inks.emplace_back(label, *ink);
    }
    EXPECT_GE(inks.size(), 4u);
    // The four values stand on one line.
    const std::vector<engine::Text*> values{scene.LeftText1, scene.LeftText2, scene.RightText1, scene.RightText2};
    const float line = values.front()->Owner().Rect().WorldRect().Center().y;
    for (engine::Text* value : values) EXPECT_NEAR(value->Owner().Rect().WorldRect().Center().y, line, 12) << value->GetText();
    // The bar stays a bar: as wide as a phone's at the most, inside the window.
    const engine::Rect barRect = scene.Owner().FindInChildren("TopBar", true)->Rect().WorldRect();
    EXPECT_LE(barRect.Width, 1080);
    EXPECT_GE(barRect.X, 0);
    EXPECT_LE(barRect.Max().x, stage.Root().Rect().Size().x);
    // In a match the bot's catch count is a value like the others, not a dimmed button.
    if (bar.Rival == "WordBot") {
        const engine::Image* pill = RightLowerButton()->Owner().GetComponent<engine::Image>();
        EXPECT_TRUE(!pill || !pill->Enabled());
        EXPECT_EQ(scene.RightText2->Bold, scene.RightText1->Bold);
        EXPECT_EQ(scene.RightText2->FontSize, scene.RightText1->FontSize);
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndGames, PlayScreenTopBar,
                         ::testing::Values(BarCase{"en", "Solo", 1080, 1920}, BarCase{"tr", "Solo", 1080, 1920},
                                           BarCase{"en", "WordBot", 1080, 1920}, BarCase{"tr", "WordBot", 1080, 1920},
                                           BarCase{"tr", "Solo", 1920, 1080}, BarCase{"tr", "WordBot", 1920, 1080}),
                         [](const auto& info) {
                             return info.param.Language + "_" + info.param.Rival + "_" + std::to_string(info.param.Width);
                         });

// QUIT asks first: No goes on with the same game (its clock, its picks), Yes quits it.
TEST_F(PlayScreen, QuitAsksFirstAndNoGoesOnWithTheGame) {
    Play();
    Game& game = CurrentGame();
    engine::DisplayObject* quit = Scene().Owner().FindInChildren("Button - Quit", true);
    ASSERT_NE(quit, nullptr);
    Tap(CentreOf(*quit));
    YesNoPopupScene* question = QuitQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->TitleText->GetText(), "QUIT");
    EXPECT_EQ(question->MessageText->GetText(), "Do you want to quit this game?");
    EXPECT_EQ(question->YesText->GetText(), "Yes");
    EXPECT_EQ(question->NoText->GetText(), "No");
    EXPECT_FALSE(game.IsQuit) << "nothing ends before the answer";
    EXPECT_TRUE(Scene().IsQuitAsked());
    auto& paced = dynamic_cast<TimedGame&>(game);
    const float before = paced.TimeLeftToFinish;
    RunSeconds(0.5);
    EXPECT_LT(paced.TimeLeftToFinish, before) << "the game goes on under the question";

    Tap(CentreOf(question->NoText->Owner()));
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActivePopup(), nullptr);
    EXPECT_FALSE(game.IsQuit);
    EXPECT_FALSE(game.IsGameOver);
    EXPECT_FALSE(Scene().IsQuitAsked());
    ASSERT_EQ(Manager().ActiveSceneName(), "PlayScene");
    EXPECT_EQ(Scene().CurrentGame(), &game);
    // The game takes picks again.
    const auto plate = Scene().CatchPlate();
    ASSERT_TRUE(plate);
    Scene().BringToFront(*plate);
    Frame();
    Tap(Scene().PlateScreenPosition(*plate));
    RunSeconds(1);
    EXPECT_EQ(game.WordCatches, 1);

    // The back key answers No too.
    Tap(CentreOf(*quit));
    ASSERT_NE(QuitQuestion(), nullptr);
    Manager().HandlePhysicalBack();
    RunSeconds(0.5);
    EXPECT_EQ(Manager().ActivePopup(), nullptr);
    EXPECT_FALSE(game.IsQuit);
    EXPECT_EQ(Manager().ActiveSceneName(), "PlayScene");

    TapQuit(true);
    RunSeconds(1);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    const TavrinSceneArguments& arguments = Manager().ActiveScene()->Arguments();
    EXPECT_EQ(arguments.GetValue<GameEndReason>("Reason"), GameEndReason::Quit);
    EXPECT_EQ(arguments.GetValue<int>("WordsFound"), 1);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

// A game that ends by itself while the question is open needs no answer: the question goes with it.
TEST_F(PlayScreen, AGameThatEndsUnderTheQuitQuestionClosesItAndReportsItsOwnEnd) {
    Play();
    auto& paced = dynamic_cast<TimedGame&>(CurrentGame());
    engine::DisplayObject* quit = Scene().Owner().FindInChildren("Button - Quit", true);
    ASSERT_NE(quit, nullptr);
    Tap(CentreOf(*quit));
    ASSERT_NE(QuitQuestion(), nullptr);
    paced.TimeLeftToFinish = 0.05f;
    for (int i = 0; i < 300 && Manager().ActiveSceneName() != "ReportScene"; ++i) Frame();
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    EXPECT_EQ(Manager().ActivePopup(), nullptr);
    EXPECT_EQ(Manager().ActiveScene()->Arguments().GetValue<GameEndReason>("Reason"), GameEndReason::TimeUp);
    EXPECT_TRUE(application->unhandled.empty()) << application->unhandled.front();
}

// The report gets the words of the board, the caught ones first, and why the game ended.
TEST_F(PlayScreen, TheReportGetsTheBoardsWordsAndTheEndReason) {
    Play("Casual");
    Game& game = CurrentGame();
    std::string words;
    for (const std::u32string& word : game.BoardWords) words += (words.empty() ? "" : ",") + Game::ToUtf8(word);
    const int count = game.WordCountActual;
    for (int caught = 0; caught < count + 5 && Manager().ActiveSceneName() == "PlayScene"; ++caught) {
        const auto plate = Scene().CatchPlate();
        if (!plate) break;
        Scene().BringToFront(*plate);
        Frame();
        Tap(Scene().PlateScreenPosition(*plate));
    }
    RunSeconds(1.5);
    RunUntilInputEnabled();
    ASSERT_EQ(Manager().ActiveSceneName(), "ReportScene");
    const TavrinSceneArguments& arguments = Manager().ActiveScene()->Arguments();
    EXPECT_EQ(arguments.GetValue<GameEndReason>("Reason"), GameEndReason::AllWordsFound);
    EXPECT_EQ(arguments.GetValue<std::string>("Words"), words);
    EXPECT_EQ(arguments.GetValue<int>("WordsFound"), count);
    EXPECT_EQ(arguments.GetValue<int>("LevelReached"), 1);
    EXPECT_FALSE(arguments.Has("PlayerScore"));
}

// From ten seconds left the clock is red and pulses; with more time it looks as it always did.
TEST_F(PlayScreen, TheClocksLastTenSecondsAreRedAndPulse) {
    Play();
    auto& paced = dynamic_cast<TimedGame&>(CurrentGame());
    engine::Text* clock = Scene().TimeText;
    ASSERT_NE(clock, nullptr);
    ASSERT_TRUE(clock->Owner().ActiveInHierarchy());
    const engine::Color calm = clock->GetColor();
    ASSERT_NE(calm, PlayScene::UrgentTimeColor);

    paced.TimeLeftToFinish = 10.6f;
    RunSeconds(0.25);
    EXPECT_EQ(clock->GetColor(), calm) << "10.3 s left is not urgent yet";
    EXPECT_FLOAT_EQ(clock->Owner().Rect().LocalScale().x, 1.0f);

    RunSeconds(0.5);  // past 10 s
    EXPECT_EQ(clock->GetColor(), PlayScene::UrgentTimeColor);
    float smallest = 10, largest = 0;
    for (int i = 0; i < 60; ++i) {
        Frame();
        const float scale = clock->Owner().Rect().LocalScale().x;
        smallest = std::min(smallest, scale);
        largest = std::max(largest, scale);
    }
    EXPECT_EQ(clock->GetColor(), PlayScene::UrgentTimeColor);
    EXPECT_NEAR(smallest, 1.0f, 0.02f) << "it pulses: back to its size";
    EXPECT_NEAR(largest, 1.0f + PlayScene::UrgentPulse, 0.02f) << "it pulses: grown";

    // More time again (as a test can give): the clock is calm again.
    paced.TimeLeftToFinish = 30.0f;
    Frame();
    EXPECT_EQ(clock->GetColor(), calm);
    EXPECT_FLOAT_EQ(clock->Owner().Rect().LocalScale().x, 1.0f);
}

TEST(PlaySceneUrgentScale, PulsesFromItsSizeToTheLargestAndBack) {
    EXPECT_FLOAT_EQ(PlayScene::UrgentScale(0), 1.0f);
    const float half = 0.5f / PlayScene::UrgentPulsesPerSecond;
    EXPECT_NEAR(PlayScene::UrgentScale(half / 2), 1.0f + PlayScene::UrgentPulse / 2, 1e-4f);
    EXPECT_NEAR(PlayScene::UrgentScale(half), 1.0f + PlayScene::UrgentPulse, 1e-4f);
    EXPECT_NEAR(PlayScene::UrgentScale(2 * half), 1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(PlayScene::UrgentScale(-3), 1.0f);
}

}  // namespace
