// A resource that cannot be read fails naming its file the way a player sees it, and why, with the
// parser's position for bad JSON.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GalleryScene.h"
#include "engine/Resources.h"
#include "engine/SceneTemplate.h"
#include "support/TempFolder.h"

using namespace engine;

namespace {

// Feeds unreadable input to the resource loaders and checks the exception that comes out: which
// asset it names, the reason, and the full message. Bad JSON is tried both directly as text and
// through a scene file on disk. For the scene files, a fixture points the global resource root at
// a temporary folder and puts the real one back afterwards, so tests that run later still find
// their resources.
TEST(ResourceErrors, BadJsonGivesTheParsersLineAndColumnWithoutTheLibrarysTag) {
    struct Case {
        const char* text;
        const char* position;
    };
    for (const Case& c : {Case{"", "line 1, column 1"}, Case{"{\"a\": [1, 2", "line 1, column 12"},
                          Case{"{\n  \"a\": 1,\n  \"b\": x\n}", "line 3, column 8"}, Case{"[1] x", "line 1, column 5"}}) {
        SCOPED_TRACE(c.text);
        try {
            (void)Resources::ParseJson("Some.json", c.text);
            ADD_FAILURE() << "no error";
        } catch (const ResourceException& e) {
            EXPECT_EQ(e.Asset(), "Some.json");
            EXPECT_TRUE(e.Reason().starts_with("bad JSON: parse error at " + std::string(c.position))) << e.Reason();
            EXPECT_EQ(e.Reason().find("[json.exception"), std::string::npos);
            EXPECT_EQ(std::string(e.what()), "Some.json: " + e.Reason());
        }
    }
    EXPECT_EQ(Resources::ParseJson("Good.json", R"({"b": 1, "a": 2})").begin().key(), "b") << "member order is kept";
}

// Names under the root become relative with forward slashes, ".." steps are resolved, and a path
// outside the root stays whole. For a name without an extension the ending depends on the file
// found, so these checks need the real resource folder in place; ".json" is the fallback.
TEST(ResourceErrors, FilesAreNamedRelativeToTheResourceFolder) {
    EXPECT_EQ(Resources::DisplayName(Resources::Root() / "scenes" / "ShopScene.json"), "scenes/ShopScene.json");
    EXPECT_EQ(Resources::DisplayName(Resources::Root() / "scenes" / ".." / "GameConsts.json"), "GameConsts.json");
    EXPECT_EQ(Resources::DisplayName("/elsewhere/Thing.json"), "/elsewhere/Thing.json");
    EXPECT_EQ(Resources::DisplayNameOfText("GameConsts"), "GameConsts.json");
    EXPECT_EQ(Resources::DisplayNameOfText("Dictionary/English"), "Dictionary/English.txt");
    EXPECT_EQ(Resources::DisplayNameOfText("NoSuchThing"), "NoSuchThing.json") << "a missing one too";
}

// The real root is read in the initialiser list, before the body replaces it. The root is shared
// by the whole process, so the destructor must restore it even when a test fails.
class BrokenSceneFiles : public TempFolderTest {
protected:
    BrokenSceneFiles() : TempFolderTest("scene-files"), _realRoot(Resources::Root()) {
        std::filesystem::create_directories(folder / "scenes");
        Resources::SetRoot(folder);
    }
    ~BrokenSceneFiles() override { Resources::SetRoot(_realRoot); }

private:
    std::filesystem::path _realRoot;
};

TEST_F(BrokenSceneFiles, ALoadedSceneAssetNamesItsFileAndKeepsItsMessage) {
    EngineGalleryScene::Register();
    struct Case {
        const char* text;  // null: missing
        const char* reason;
    };
    // Positions count from 1 and point just past the text where the input ends early: the second
    // line here has 14 characters, so the error is at column 15. The last case is valid JSON and
    // fails later, when the component type is looked up.
    for (const Case& c : {Case{nullptr, "not found"},
                          Case{"{\"root\": {\"name\": \"R\",\n \"children\": [", "bad JSON: parse error at line 2, column 15"},
                          Case{"\"just a text\"", "the asset must be a JSON object"},
                          Case{R"({"root": {"name": "R", "components": [{"type": "Sprite"}]}})", "unknown component type \"Sprite\""}}) {
        SCOPED_TRACE(c.reason);
        // Clears the previous round's file, so a case with null text really finds nothing.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(folder / "scenes" / "Broken.json");
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the load. Binary mode keeps newlines as written.
        if (c.text) std::ofstream(folder / "scenes" / "Broken.json", std::ios::binary) << c.text;
        try {
            (void)SceneTemplate::Load("Broken");
            ADD_FAILURE() << "no error";
        } catch (const ResourceException& e) {
            EXPECT_EQ(e.Asset(), "scenes/Broken.json");
            EXPECT_NE(e.Reason().find(c.reason), std::string::npos) << e.Reason();
            // The message opens with the scene's name as it was passed to Load, while Asset()
            // gives the file's path below the root.
            EXPECT_TRUE(std::string(e.what()).starts_with("Scene asset 'Broken': ")) << e.what();
        }
    }
}

}  // namespace
