// Shared scene templates: an unchanged asset is parsed once per process under the program's
// registry; a changed text, a new registration or another registry parse afresh.

#include <gtest/gtest.h>

#include "GalleryScene.h"
#include "base/Exceptions.h"
#include "engine/SceneTemplate.h"

using namespace engine;

namespace {

// Builds an asset with one child that starts inactive, so a test can tell a fresh child from one
// it has switched on. The name is pasted in without escaping and must therefore contain no quotes
// or backslashes.
std::string Asset(const std::string& childName) {
    return R"({"root": {"name": "Root", "children": [{"name": ")" + childName + R"(", "active": false}]}})";
}

TEST(SharedSceneTemplate, AnUnchangedAssetIsParsedOnceAndStillInstancesFreshTrees) {
    const auto first = SceneTemplate::ParseShared("Sharing.Unchanged", Asset("Child"));
    const auto second = SceneTemplate::ParseShared("Sharing.Unchanged", Asset("Child"));
    // Sharing is observed through the address: both templates must refer to one prototype object.
    EXPECT_EQ(&first.Prototype(), &second.Prototype());

    auto one = second.Instantiate();
    ASSERT_NE(one->Find("Child"), nullptr);
    // The changes go to an instance of second and the check uses an instance of first. As both
    // share a prototype, a leak into it would reach the new tree.
    one->Find("Child")->SetActive(true);
    one->Find("Child")->SetName("Renamed");
    auto two = first.Instantiate();
    ASSERT_NE(two->Find("Child"), nullptr) << "an instance's changes stay its own";
    EXPECT_FALSE(two->Find("Child")->ActiveSelf());
}

TEST(SharedSceneTemplate, AChangedTextOrANewRegistrationParsesAgain) {
    const auto before = SceneTemplate::ParseShared("Sharing.Changed", Asset("Before"));
    const auto after = SceneTemplate::ParseShared("Sharing.Changed", Asset("After"));
    // Both templates are still held, so the two addresses cannot be equal or different merely
    // because freed memory was reused.
    EXPECT_NE(&before.Prototype(), &after.Prototype());
    EXPECT_NE(after.Prototype().Find("After"), nullptr);
    EXPECT_EQ(after.Prototype().Find("Before"), nullptr);

    // This goes into the program's own registry and stays there for the rest of the process. No
    // asset here uses the component, so the mere act of registering must make the stored parse
    // stale.
    SceneRegistry::Global().RegisterComponent("SharingProbe", [](DisplayObject&, const nlohmann::ordered_json&, SceneReadContext&) {});
    const auto registered = SceneTemplate::ParseShared("Sharing.Changed", Asset("After"));
    EXPECT_NE(&registered.Prototype(), &after.Prototype()) << "a registration may change what an asset means";
    // With no further registration, the newly parsed prototype is shared again.
    EXPECT_EQ(&SceneTemplate::ParseShared("Sharing.Changed", Asset("After")).Prototype(), &registered.Prototype());
}

// The registry is a local object, and even the same registry, name and text must give two separate
// prototypes.
TEST(SharedSceneTemplate, OtherRegistriesParseEveryTime) {
    SceneRegistry registry;
    const auto first = SceneTemplate::ParseShared("Sharing.Local", Asset("Child"), registry);
    const auto second = SceneTemplate::ParseShared("Sharing.Local", Asset("Child"), registry);
    EXPECT_NE(&first.Prototype(), &second.Prototype());
}

// The second attempt shows that a failure is not remembered as a result. The last check shows that
// it does not push out the good parse stored under the same name.
TEST(SharedSceneTemplate, ABrokenAssetFailsEveryTimeAndLeavesNothingBehind) {
    const auto good = SceneTemplate::ParseShared("Sharing.Broken", Asset("Child"));
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_THROW((void)SceneTemplate::ParseShared("Sharing.Broken", R"({"root": {"name": ""}})"), base::FormatException);
    EXPECT_EQ(&SceneTemplate::ParseShared("Sharing.Broken", Asset("Child")).Prototype(), &good.Prototype());
}

// Covers the same sharing through Load, where the text comes from the asset itself and not from
// the caller.
TEST(SharedSceneTemplate, LoadingByNameShares) {
    EngineGalleryScene::Register();
    const auto first = SceneTemplate::Load("EngineGallery");
    const auto second = SceneTemplate::Load("EngineGallery");
    EXPECT_EQ(&first.Prototype(), &second.Prototype());
    EXPECT_EQ(second.SceneClassName(), "EngineGallery");
}

}  // namespace
