// Scene assets: the gallery parses and instances with bound handlers and fields; malformed
// assets fail with a message naming the asset and the problem.

#include <gtest/gtest.h>

#include <algorithm>

#include "GalleryScene.h"
#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/Resources.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"

using namespace engine;

namespace {

// Two instances of one template are alive at once, so a field or handler bound to the prototype or
// to the other instance would show up here.
TEST(SceneAsset, GalleryInstancesBindToTheirOwnObjects) {
    // The asset names a scene class, and parsing fails for a class that is not registered, so this
    // comes before Load. Several tests do the same in one process, so registering again has to be
    // harmless.
    EngineGalleryScene::Register();
    auto gallery = SceneTemplate::Load("EngineGallery");
    EXPECT_EQ(gallery.SceneClassName(), "EngineGallery");
    auto first = gallery.Instantiate();
    auto second = gallery.Instantiate();
    auto* scene1 = first->GetComponent<EngineGalleryScene>();
    auto* scene2 = second->GetComponent<EngineGalleryScene>();
    // The pointers are dereferenced from here on, so a missing component ends the test instead of
    // crashing it.
    ASSERT_TRUE(scene1 && scene2);
    EXPECT_EQ(first->Components().front().get(), scene1) << "the scene component comes first";
    ASSERT_TRUE(scene1->Title && scene1->NameField && scene1->List && scene1->Column);
    EXPECT_TRUE(scene1->Title->Owner().IsDescendantOf(*first));
    EXPECT_TRUE(scene2->Title->Owner().IsDescendantOf(*second)) << "a copy binds to its own objects";
    // Compares addresses: the scroll view's content, given in the asset as a path, must have been
    // resolved to the object inside this very instance.
    EXPECT_EQ(scene1->List->Content, first->Find("Panel/List/Content"));
    EXPECT_EQ(first->Find("Panel/Button - Play/Text - Play")->Name(), "Text - Play");

    // The tree belongs to no stage yet, so Click has to be ignored. The same call after AddChild
    // is the one that counts.
    first->Find("Panel/Button - Play")->GetComponent<Button>()->Click();
    EXPECT_TRUE(scene1->Calls.empty()) << "a button of a tree that is not live takes no click";

    Stage stage;
    // The stage takes over the tree and first is empty afterwards, so later lookups go through
    // live. The raw pointer scene1 is still used below, which relies on the move keeping the
    // component where it is.
    auto& live = stage.Root().AddChild(std::move(first));
    live.Find("Panel/Button - Play")->GetComponent<Button>()->Click();
    // Invokes the event directly instead of through Click, so this step tests only the binding of
    // the row's handler.
    live.Find("Panel/List/Content/Row 2")->GetComponent<Button>()->OnClick.Invoke({});
    // The exact list also proves that the click made before the tree went live was dropped and not
    // delivered late.
    EXPECT_EQ(scene1->Calls, (std::vector<std::string>{"Play", "Row2"}));
    EXPECT_TRUE(scene2->Calls.empty()) << "the other copy's handlers are its own";
}

// Values are read back from the instantiated components, so this covers parsing as well as the
// copy from the prototype into an instance.
TEST(SceneAsset, ReadsPropertiesOntoComponents) {
    EngineGalleryScene::Register();
    auto tree = SceneTemplate::Load("EngineGallery").Instantiate();
    auto* panel = tree->Find("Panel")->GetComponent<Image>();
    EXPECT_EQ(panel->Sprite, "UI/Panel");
    EXPECT_EQ(panel->Type, Image::DrawType::Sliced);
    // The one-argument constructor sets all four components, so each side of the border is 32.
    EXPECT_EQ(panel->Border, glm::vec4(32));
    EXPECT_EQ(tree->Find("Panel")->Rect().OffsetMin(), glm::vec2(60, 400));
    auto* title = tree->Find("Panel/Title")->GetComponent<Text>();
    EXPECT_EQ(title->FontSize, 64);
    EXPECT_EQ(title->Alignment, TextAlignment::UpperCenter);
    EXPECT_NE(tree->Find("Panel/Title")->GetComponent<Outline>(), nullptr);
}

struct BadCase {
    const char* name;
    const char* json;
    const char* expected;  // a piece of the message
};

class MalformedAsset : public ::testing::TestWithParam<BadCase> {};

// The exception is caught by hand because its text matters. The message has to name the asset,
// here always Broken, and contain the piece given by the case. An exception of another type is not
// caught here and fails the test through the framework.
TEST_P(MalformedAsset, FailsWithAClearMessage) {
    EngineGalleryScene::Register();
    try {
        (void)SceneTemplate::Parse("Broken", GetParam().json);
        // Reached only when Parse accepts the asset. FAIL returns from the test, so a missing
        // error cannot pass unnoticed.
        FAIL() << "no error";
    } catch (const base::FormatException& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("Scene asset 'Broken'"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
    }
}

// Each asset is kept as small as its fault allows, so that the expected message is the first one
// met. Cases about fields and handlers name the registered class, since an unknown class would be
// reported instead. In unknownProperty only the spelling is wrong: the key is colour where
// badColour uses color. In badType the message also says where the fault lies, object R and
// component Text.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedAsset,
    ::testing::Values(
        BadCase{"badJson", R"({"root": )", "bad JSON"},
        BadCase{"noRoot", R"({"class": "EngineGallery"})", "missing \"root\""},
        BadCase{"unknownClass", R"({"class": "Nope", "root": {"name": "R"}})", "unknown scene class \"Nope\""},
        BadCase{"unknownComponent", R"({"root": {"name": "R", "components": [{"type": "Sprite"}]}})",
                "unknown component type \"Sprite\""},
        BadCase{"badType", R"({"root": {"name": "R", "components": [{"type": "Text", "fontSize": "big"}]}})",
                "R Text: \"fontSize\" must be an integer"},
        BadCase{"badColour", R"({"root": {"name": "R", "components": [{"type": "Image", "color": "red"}]}})",
                "\"color\" must be a colour"},
        BadCase{"unknownProperty", R"({"root": {"name": "R", "components": [{"type": "Image", "colour": "#FFFFFF"}]}})",
                "unknown property \"colour\""},
        BadCase{"missingFieldPath", R"({"class": "EngineGallery", "fields": {"Title": "Nowhere"}, "root": {"name": "R"}})",
                "field 'Title': no object at path 'Nowhere'"},
        BadCase{"fieldOfWrongType", R"({"class": "EngineGallery", "fields": {"Title": "A"}, "root": {"name": "R", "children": [{"name": "A"}]}})",
                "has no component of the field's type"},
        BadCase{"unknownField", R"({"class": "EngineGallery", "fields": {"Nope": "."}, "root": {"name": "R"}})",
                "'Nope' is not a field of EngineGallery"},
        BadCase{"unknownHandler", R"({"class": "EngineGallery", "root": {"name": "R", "components": [{"type": "Button", "onClick": "OnNope"}]}})",
                "\"OnNope\" is not a handler of EngineGallery"},
        BadCase{"handlerWithoutClass", R"({"root": {"name": "R", "components": [{"type": "Button", "onClick": "OnPlayClick"}]}})",
                "needs a scene \"class\""},
        BadCase{"missingReference", R"({"root": {"name": "R", "components": [{"type": "ScrollView", "content": "C"}]}})",
                "no object at path 'C'"},
        BadCase{"nameless", R"({"root": {"children": []}})", "needs a non-empty \"name\""},
        BadCase{"badRect", R"({"root": {"name": "R", "rect": {"pivot": [1]}}})", "\"pivot\" must be an array of 2 numbers"}),
    [](const auto& info) { return std::string(info.param.name); });

// A name without an asset has to raise the same exception type as a malformed one, so callers need
// only one handler for both.
TEST(SceneAsset, MissingAssetIsNamed) {
    try {
        (void)SceneTemplate::Load("NoSuchScene");
        FAIL();
    } catch (const base::FormatException& e) {
        EXPECT_NE(std::string(e.what()).find("Scene asset 'NoSuchScene': not found"), std::string::npos) << e.what();
    }
    // A name that climbs out of the asset folder ends in that same exception type and yields no
    // template.
    EXPECT_THROW((void)SceneTemplate::Load("../etc/passwd"), base::FormatException);
}

}  // namespace

namespace {

// Names keep their folder prefix but lose the extension, so a name from LoadAll has the form that
// FindPicture takes.
TEST(SceneAsset, PicturesAreFoundByNameWithoutExtension) {
    const auto pictures = Resources::LoadAll("UI");
    for (const char* name : {"UI/Button", "UI/Panel", "UI/RoundedRect"})
        EXPECT_NE(std::find(pictures.begin(), pictures.end(), name), pictures.end()) << name;
    // Sorted order makes the listing independent of the order in which the file system returns
    // entries.
    EXPECT_TRUE(std::is_sorted(pictures.begin(), pictures.end()));
    auto panel = Resources::FindPicture("UI/Panel");
    ASSERT_TRUE(panel);
    // The lookup is by bare name, yet the result is the path of the real file, extension included.
    EXPECT_EQ(panel->extension(), ".svg");
    EXPECT_FALSE(Resources::FindPicture("UI/Nope"));
    EXPECT_FALSE(Resources::FindPicture("../UI/Panel"));
    // An unknown folder gives an empty list, not an error.
    EXPECT_TRUE(Resources::LoadAll("NoSuchFolder").empty());
    auto scenes = SceneTemplate::AssetNames();
    EXPECT_NE(std::find(scenes.begin(), scenes.end(), "EngineGallery"), scenes.end());
    EXPECT_TRUE(std::is_sorted(scenes.begin(), scenes.end()));
}

// Copies a tree that is already on a stage, a different route from instantiating the template.
// Fields and handlers have to be bound anew, or the copy would drive the scene component of its
// source.
TEST(SceneAsset, CopyOfALiveInstanceBindsToItself) {
    EngineGalleryScene::Register();
    Stage stage;
    auto& live = stage.Root().AddChild(SceneTemplate::Load("EngineGallery").Instantiate());
    // The copy is created directly under the stage's root, so it is live at once and its button
    // takes the click below.
    auto& copy = live.Instantiate(stage.Root());
    auto* scene = copy.GetComponent<EngineGalleryScene>();
    ASSERT_TRUE(scene && scene->Title);
    EXPECT_TRUE(scene->Title->Owner().IsDescendantOf(copy));
    copy.Find("Panel/Button - Play")->GetComponent<Button>()->Click();
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"Play"}));
    // If the copy had kept the source's handler, the Play call would be recorded here instead.
    EXPECT_TRUE(live.GetComponent<EngineGalleryScene>()->Calls.empty());
}

}  // namespace
