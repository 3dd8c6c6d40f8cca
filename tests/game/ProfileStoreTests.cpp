// The profile store on its own: repairing a stored document, replacing it, saving atomically.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "game/ProfileStore.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// `levels` nested `count` deep: {"a": {"a": ... 1}}.
Json Nested(std::size_t count) {
    Json value = 1;
    for (std::size_t i = 0; i < count; ++i) value = Json::object({{"a", std::move(value)}});
    return value;
}

class Store : public TempFolderTest {
protected:
    Store() : TempFolderTest("store") {}
    fs::path File() const { return folder / "Profile.json"; }
    // The default profile with `member` set to `value` (a JSON text), as a stored file.
    void StoreDefaultWith(const std::string& member, const std::string& value) {
        Json document = ProfileStore(std::nullopt).DefaultProfile();
        document[member] = Json::parse(value);
        WriteFile(File(), document.dump());
    }
};

TEST_F(Store, AStoredDocumentIsCompletedMemberByMember) {
    struct Case {
        const char* Path;          // a JSON pointer into the loaded document
        std::string Stored;        // the stored file
        Json Expected;             // the value read at Path after loading
    };
    const ProfileStore reference(std::nullopt);
    const Json& d = reference.DefaultProfile();
    const std::vector<Case> cases{
        {"/friends", R"({"version": 1})", d["friends"]},
        {"/user", R"({"version": 1, "user": "someone"})", d["user"]},
        {"/user/levels/pro", R"({"version": 1, "user": {"levels": {"paced": 3}}})", 0},
        {"/user/levels/paced", R"({"version": 1, "user": {"levels": {"paced": 3}}})", 3},
        {"/user/gold", R"({"version": 1, "user": {"gold": 12.5}})", 12.5},
        {"/user/gold", R"({"version": 1, "user": {"gold": true}})", d["user"]["gold"]},
        {"/avatars", R"({"version": 1, "avatars": {"Owl": true}})", d["avatars"]},
        {"/ads", R"({"version": 1, "ads": [1, {"b": 2}]})", Json::parse(R"([1, {"b": 2}])")},
        {"/extra", R"({"version": 1, "extra": {"kept": true}})", Json::parse(R"({"kept": true})")},
        {"/version", R"({"version": 1.0})", 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Path) + " from " + c.Stored);
        WriteFile(File(), c.Stored);
        ProfileStore store(folder);
        EXPECT_EQ(store.Document().at(Json::json_pointer(c.Path)), c.Expected);
        for (auto member = d.begin(); member != d.end(); ++member)
            EXPECT_TRUE(store.Document().contains(member.key())) << member.key();
        EXPECT_FALSE(fs::exists(folder / "Profile.json.bad"));
    }
}

TEST_F(Store, TooDeepAFileIsSetAsideAndTooDeepAReplacementRefused) {
    StoreDefaultWith("ads", Nested(ProfileStore::MaximumDepth + 1).dump());
    ProfileStore store(folder);
    EXPECT_EQ(store.Document(), store.DefaultProfile());
    EXPECT_TRUE(fs::exists(folder / "Profile.json.bad"));

    StoreDefaultWith("ads", Nested(ProfileStore::MaximumDepth - 2).dump());
    ProfileStore deepEnough(folder);
    EXPECT_EQ(deepEnough.Document()["ads"], Nested(ProfileStore::MaximumDepth - 2)) << "within the limit it loads";
}

TEST_F(Store, AReplacementIsCompletedOrRefusedWhole) {
    ProfileStore store(folder);
    ASSERT_TRUE(store.Update("$.user.gold", 70));
    const Json before = store.Document();
    for (const Json& bad : {Json::array({1}), Json("profile"), Json(nullptr),
                            Json::object({{"user", Nested(ProfileStore::MaximumDepth + 1)}})}) {
        SCOPED_TRACE(bad.dump().substr(0, 40));
        EXPECT_THROW(store.Replace(bad), base::FormatException);
        EXPECT_EQ(store.Document(), before) << "the document stays as it was";
    }

    store.Replace(Json::parse(R"({"user": {"gold": 5, "title": "Sir"}, "friends": "none"})"));
    EXPECT_EQ(store.Document()["user"]["gold"], 5);
    EXPECT_EQ(store.Document()["user"]["title"], "Sir");
    EXPECT_EQ(store.Document()["user"]["life"], store.DefaultProfile()["user"]["life"]);
    EXPECT_EQ(store.Document()["friends"], Json::array()) << "a mistyped member takes the default";
    EXPECT_TRUE(store.Update("$.user.life", 2)) << "every member the operations update is there again";
}

TEST_F(Store, ASaveWritesTheWholeDocumentAtOnce) {
    ProfileStore store(folder);
    store.Update("$.user.displayName", "Ada");
    store.Document()["ads"] = Json::object({{"seen", 3}});
    auto save = store.Save();
    ASSERT_TRUE(save.IsCompleted()) << "the write does not wait";
    save.Result();

    const std::string bytes = ReadFile(File());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(Json::parse(bytes.substr(3)), store.Document());
    EXPECT_EQ(bytes.substr(3), store.Document().dump()) << "compact, in member order";
    EXPECT_FALSE(fs::exists(folder / "Profile.json.tmp"));
    ProfileStore again(folder);
    EXPECT_EQ(again.Document(), store.Document());
}

TEST_F(Store, AFailedSaveKeepsThePreviousFileAndTheDocument) {
    ProfileStore store(folder);
    store.Update("$.user.gold", 10);
    store.Save().Result();
    const std::string before = ReadFile(File());

    store.Update("$.user.gold", 20);
    fs::create_directories(folder / "Profile.json.tmp" / "blocked");
    auto save = store.Save();
    ASSERT_TRUE(save.IsFaulted());
    EXPECT_THROW(save.Result(), base::Exception);
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_EQ(store.Document()["user"]["gold"], 20) << "the next save can still write it";

    fs::remove_all(folder / "Profile.json.tmp");
    store.Save().Result();
    EXPECT_EQ(ProfileStore(folder).Document()["user"]["gold"], 20);
}

TEST_F(Store, TextThatIsNotUtf8IsSavedWithReplacementCharacters) {
    ProfileStore store(folder);
    store.Update("$.user.displayName", std::string("A\xff" "B"));
    store.Save().Result();
    EXPECT_EQ(ProfileStore(folder).Document()["user"]["displayName"], "A\xEF\xBF\xBD" "B");
}

TEST_F(Store, InMemoryNothingTouchesTheDisk) {
    ProfileStore store(std::nullopt);
    EXPECT_FALSE(store.Filename());
    store.Update("$.user.gold", 3);
    store.Save().Result();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(store.Document()["user"]["gold"], 3);
}

}  // namespace
