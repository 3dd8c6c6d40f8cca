// The UI driver on the gallery scene: taps through the real pointer path, names by handler and
// by scene field, typing and keys.

#include <gtest/gtest.h>

#include "GalleryScene.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/UiDriver.h"

using namespace engine;

namespace {

// SetUp registers the scene type before the template is instantiated, so that GetComponent can
// find it on the new root. The pointer it stores belongs to the object tree under the stage and
// lasts only as long as that tree does.
struct Driver : ::testing::Test {
    // The stage must stand before the driver: members are built in this order and the driver is
    // made from the stage.
    Stage stage{540, 960};
    UiDriver ui{stage};
    EngineGalleryScene* scene = nullptr;
    void SetUp() override {
        EngineGalleryScene::Register();
        auto& root = stage.Root().AddChild(SceneTemplate::Load("EngineGallery").Instantiate());
        scene = root.GetComponent<EngineGalleryScene>();
        ui.Frames(1);
    }
};

TEST_F(Driver, TapsButtonsNamedByHandlerOrPath) {
    ui.Tap("@OnPlayClick");
    ui.Tap("Panel/List/Content/Row 1");
    // Both names reached their buttons, and the calls are logged in the order of the taps.
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"Play", "Row1"}));
    EXPECT_EQ(ui.ReadText("Text - Play"), "PLAY");
    EXPECT_TRUE(ui.IsActive("EngineGallery.Title"));
    EXPECT_FALSE(ui.IsActive("No such thing"));
    EXPECT_THROW(ui.Tap("No such thing"), base::ArgumentException);
}

TEST_F(Driver, ScreenBoundsFrameTheObjectInOutputPixels) {
    // The vector holds x and y of the near corner in its first two parts, width in z and height in
    // w, so x + z / 2 is the middle.
    const glm::vec4 bounds = ui.ScreenBounds("@OnPlayClick");
    const glm::vec2 centre = ui.ScreenCenter("@OnPlayClick");
    EXPECT_GT(bounds.z, 0);
    EXPECT_GT(bounds.w, 0);
    EXPECT_NEAR(bounds.x + bounds.z / 2, centre.x, 0.5f);
    EXPECT_NEAR(bounds.y + bounds.w / 2, centre.y, 0.5f);
    EXPECT_GE(bounds.x, 0);
    EXPECT_GE(bounds.y, 0);
    // Half a pixel of slack beyond the 540 x 960 stage leaves room for rounding.
    EXPECT_LE(bounds.x + bounds.z, 540.5f);
    EXPECT_LE(bounds.y + bounds.w, 960.5f);
    // Turned a quarter, the bounds swap sides around the same centre.
    auto& rect = ui.Require("@OnPlayClick").Rect();
    rect.SetLocalEulerAngles(glm::vec3(0, 0, 90));
    const glm::vec4 turned = ui.ScreenBounds("@OnPlayClick");
    EXPECT_NEAR(turned.z, bounds.w, 1.0f);
    EXPECT_NEAR(turned.w, bounds.z, 1.0f);
    EXPECT_THROW(ui.ScreenBounds("No such thing"), base::ArgumentException);
}

TEST_F(Driver, PathsAndFieldsPreferTheLiveCopyOverAHiddenTemplate) {
    // A hidden copy of the screen stands before the live one, as loaded templates do.
    auto& hidden = stage.Root().InsertChild(0, SceneTemplate::Load("EngineGallery").Instantiate());
    hidden.SetActive(false);
    ui.Frames(1);
    // Four steps up from the row: Content, List, Panel, then the screen's own root. The hidden
    // copy has the same path, so only the root tells which one was found.
    EXPECT_EQ(ui.Require("Panel/List/Content/Row 1").Parent()->Parent()->Parent()->Parent(),
              &scene->Owner()) << "a path";
    EXPECT_TRUE(ui.IsActive("EngineGallery.Title")) << "a scene field";
    hidden.Destroy();
}

TEST_F(Driver, BlockedInputAndCoveringObjectsStopTaps) {
    stage.Input().BlockInput();
    // A blocked tap does nothing and raises no error, unlike a tap on a name that is not found.
    ui.Tap("@OnPlayClick");
    stage.Input().UnblockInput();
    EXPECT_TRUE(scene->Calls.empty());
    ui.Find("@OnPlayClick")->SetActive(false);
    // The path still finds the inactive button, or this would throw; the tap just has no effect.
    ui.Tap("Panel/Button - Play");
    EXPECT_TRUE(scene->Calls.empty()) << "an inactive button takes no tap";
}

TEST_F(Driver, TypesIntoTheFocusedFieldAndEndsWithReturnOrEscape) {
    ui.Tap("EngineGallery.NameField");
    // The text has 22 characters. The field keeps the first 16, and Backspace then leaves the 15
    // of "Ada Lovelace th".
    ui.Type("Ada Lovelace the first");
    EXPECT_EQ(ui.ReadText("EngineGallery.NameField"), "Ada Lovelace the") << "16 characters at most";
    ui.Press(platform::Key::Backspace);
    ui.Press(platform::Key::Return);
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"Done:Ada Lovelace th"}));
    ui.Tap("EngineGallery.NameField");
    ui.Type("X");
    ui.Press(platform::Key::Escape);
    EXPECT_EQ(scene->Calls.back(), "Cancel:Ada Lovelace th") << "Escape puts the text back";
    EXPECT_EQ(ui.ReadText("Panel/Name/Text"), "Ada Lovelace th");
    ui.Tap("EngineGallery.NameField");
    ui.Tap("@OnPlayClick");
    EXPECT_EQ(scene->Calls.back(), "Play");
    // The edit ends before the button's handler runs, so Done comes just ahead of Play.
    EXPECT_EQ(scene->Calls[scene->Calls.size() - 2], "Done:Ada Lovelace th") << "a tap elsewhere ends the edit";
}

TEST_F(Driver, DragsScrollTheListAndAreNotTaps) {
    float before = scene->List->Content->Rect().AnchoredPosition().y;
    // Screen y grows downwards here: -60 drags up and makes the content's anchored y larger.
    ui.Drag("Panel/List/Content/Row 0", {0, -60});
    EXPECT_TRUE(scene->Calls.empty()) << "the row under the drag is not tapped";
    float scrolled = scene->List->Content->Rect().AnchoredPosition().y;
    EXPECT_GT(scrolled, before + 60) << "dragged up: 60 pixels are 120 canvas units, less the threshold";
    ui.Seconds(2);
    EXPECT_GE(scene->List->Content->Rect().AnchoredPosition().y, scrolled) << "coasting on, never back";
    ui.Drag("Panel/List", {0, 400});  // Row 0 has scrolled out of the mask: press the list itself
    EXPECT_LT(scene->List->Content->Rect().AnchoredPosition().y, before) << "pulled past the start, rubber-banded";
    ui.Seconds(2);
    EXPECT_NEAR(scene->List->Content->Rect().AnchoredPosition().y, before, 0.5f) << "pulled back into range";
}

TEST_F(Driver, ColumnFrameGetsPressDragAndTapHandlers) {
    ui.Tap("EngineGallery.Column");
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"ColumnDown", "ColumnClick"}));
    scene->Calls.clear();
    // With 2 as the last argument the handler hears two drags after the press, and no click
    // follows.
    ui.Drag("EngineGallery.Column", {40, 0}, 2);
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"ColumnDown", "ColumnDrag", "ColumnDrag"}));
}

}  // namespace
