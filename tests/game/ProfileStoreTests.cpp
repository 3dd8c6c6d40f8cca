// The profile store on its own: repairing a stored document, replacing it, saving atomically.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "base/Exceptions.h"
#include "game/ProfileStore.h"
#include "platform/KeptCopies.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Binary mode keeps the byte order mark and line ends as stored, so results can be compared byte
// for byte. A file that cannot be opened reads as an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The stream closes on return, so the bytes are written out before a
// store opens the file.
void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// `levels` nested `count` deep: {"a": {"a": ... 1}}.
Json Nested(std::size_t count) {
    // A count of 0 gives the bare 1, and a count of 2 gives {"a": {"a": 1}}, so count is the
    // number of objects around the number.
    Json value = 1;
    for (std::size_t i = 0; i < count; ++i) value = Json::object({{"a", std::move(value)}});
    return value;
}

// Gives each test a folder of its own through the base class. Constructing a ProfileStore on that
// folder loads and repairs File(), so tests write the file first and construct afterwards.
class Store : public TempFolderTest {
protected:
    Store() : TempFolderTest("store") {}
    fs::path File() const { return folder / "Profile.json"; }
    // The copies of the profile kept aside, oldest first.
    std::vector<fs::path> Copies() const { return platform::KeptCopies(File()); }
    // Whether the folder holds a temporary file.
    bool AnyTemporary() const {
        // Looks at the folder's own entries only, not into subfolders.
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".tmp") return true;
        return false;
    }
    // The default profile with `member` set to `value` (a JSON text), as a stored file.
    void StoreDefaultWith(const std::string& member, const std::string& value) {
        // Starting from a complete profile leaves the one replaced member as the only thing that
        // loading can object to.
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
    // Absent members are filled in at any level: with only "paced" stored, "pro" reads 0 and
    // "paced" stays 3. A value of another kind gives way to the default, as true does for gold,
    // while 12.5 and a version of 1.0 pass as numbers. Unknown members and the mixed list in "ads"
    // are kept.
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
        // Walks the top-level members only; nested ones are covered by the paths in the cases.
        for (auto member = d.begin(); member != d.end(); ++member)
            EXPECT_TRUE(store.Document().contains(member.key())) << member.key();
        // Copies pile up over the loop, and two neighbouring cases store the same text, which need
        // not give a second copy. So the newest copy's bytes are checked and not the number of
        // copies.
        ASSERT_FALSE(Copies().empty());
        EXPECT_EQ(ReadFile(Copies().back()), c.Stored) << "the file as it was is kept aside before the repair";
        EXPECT_EQ(ReadFile(File()), c.Stored) << "copied, not moved: the next save replaces it";
    }
}

TEST_F(Store, AFileThatNeedsNoRepairIsReadAsItIsWithoutACopy) {
    Json document = ProfileStore(std::nullopt).DefaultProfile();
    document["user"]["gold"] = 1234;
    document["extra"] = "kept";
    // The leading bytes are the UTF-8 byte order mark, which a save writes too, so it must not
    // count as damage. Neither must the unknown member "extra".
    WriteFile(File(), "\xEF\xBB\xBF" + document.dump());
    ProfileStore store(folder);
    EXPECT_EQ(store.Document(), document);
    EXPECT_TRUE(Copies().empty());
}

TEST_F(Store, ABadFileIsKeptAsideUnderAFreshNameAndWhatCanBeReadIsRead) {
    struct Case {
        const char* Why;
        std::string Stored;                               // the stored file
        // The empty pointer "" means the whole document, so those cases require the complete
        // default profile and nothing from the file.
        std::vector<std::pair<const char*, Json>> Read;   // JSON pointer -> value read
        std::vector<std::string> Logged;                  // pieces of the log line besides the two names
        bool Moved = false;                               // taken away rather than copied
    };
    const Json d = ProfileStore(std::nullopt).DefaultProfile();
    // Numbers written as text are converted only if the whole text is a number: "-5" becomes -5,
    // but "12 coins" and " 3" fall back to the defaults. Text stays text where the default is
    // text, so "42" remains a name. Of repeated members the last wins, gold 7 then 8 reading as 8.
    // A version other than 1 discards the rest, so gold 900 is not read.
    const std::vector<Case> cases{
        {"version as text", R"({"version": "1", "user": {"gold": 900}})", {{"/version", 1}, {"/user/gold", 900}},
         {"version \"1\" was written as text"}},
        {"version as decimal text", R"({"version": "1.0", "user": {"gold": 5}})", {{"/version", 1}, {"/user/gold", 5}},
         {"written as text"}},
        {"another version", R"({"version": 2, "user": {"gold": 900}})", {{"", d}}, {"format version 2 instead of 1"}},
        {"another version as text", R"({"version": "2", "user": {"gold": 900}})", {{"", d}}, {"format version \"2\""}},
        {"no version", R"({"user": {"gold": 900}})", {{"", d}}, {"format version (none)"}},
        {"gold as text", R"({"version": 1, "user": {"gold": "1234", "life": "3"}})",
         {{"/user/gold", 1234}, {"/user/life", 3}}, {"$.user.life, $.user.gold as text"}},
        {"gold as negative and decimal text", R"({"version": 1, "user": {"gold": "-5", "totalPoints": "2.5"}})",
         {{"/user/gold", -5}, {"/user/totalPoints", 2.5}}, {"as text"}},
        {"gold as text that is not wholly a number", R"({"version": 1, "user": {"gold": "12 coins", "life": " 3"}})",
         {{"/user/gold", d["user"]["gold"]}, {"/user/life", d["user"]["life"]}},
         {"$.user.life, $.user.gold as another kind"}},
        {"text where the default holds text", R"({"version": 1, "user": {"displayName": "42"}})",
         {{"/user/displayName", "42"}}, {"lacked"}},
        {"transactions as an object", R"({"version": 1, "transactions": {"type": "EarnGold"}})",
         {{"/transactions", Json::array()}}, {"$.transactions as another kind"}},
        {"user twice", R"({"version": 1, "user": {"gold": 7}, "user": {"gold": 8, "life": 2}})",
         {{"/user/gold", 8}, {"/user/life", 2}}, {"repeats $.user"}},
        {"a nested member twice", R"({"version": 1, "user": {"gold": 7, "levels": {"pro": 1, "pro": 3}, "gold": 9}})",
         {{"/user/gold", 9}, {"/user/levels/pro", 3}}, {"repeats $.user.levels.pro, $.user.gold"}},
        {"not JSON", R"({"version": 1, "user": )", {{"", d}}, {"unreadable"}, true},
        {"not an object", "[1, 2]", {{"", d}}, {"not a JSON object"}, true},
    };
    std::size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        WriteFile(File(), c.Stored);
        // Must exist before the store, because loading happens in the constructor and logs there.
        LogCapture log;
        ProfileStore store(folder);
        for (const auto& [pointer, value] : c.Read) EXPECT_EQ(store.Document().at(Json::json_pointer(pointer)), value) << pointer;
        const auto copies = Copies();
        // Grows by one per case up to the limit and then stays, so a limit of 3 would give 1, 2,
        // 3, 3. This relies on every case storing a different text, since a file already copied is
        // not copied again.
        kept = std::min<std::size_t>(kept + 1, platform::KeptCopyLimit);
        ASSERT_EQ(copies.size(), kept) << "a fresh copy each time, never over an earlier one";
        EXPECT_EQ(ReadFile(copies.back()), c.Stored);
        EXPECT_EQ(fs::exists(File()), !c.Moved);
        std::vector<std::string> pieces = c.Logged;
        // Both names are searched for together with the case's own pieces, so one line must tell
        // what was wrong, with which file, and where its copy went.
        pieces.push_back(File().string());
        pieces.push_back("kept as " + copies.back().string());
        EXPECT_NE(log.LineWith(pieces), "") << "no line like that among:\n" << fmt::format("{}", fmt::join(log.Lines(), "\n"));

        // Saved, the repaired document is what the next start reads, with no further copy.
        store.Save().Result();
        ProfileStore again(folder);
        EXPECT_EQ(again.Document(), store.Document());
        EXPECT_EQ(Copies(), copies);
    }
}

TEST_F(Store, TwoCorruptionsInARowKeepTwoCopies) {
    const std::vector<std::string> bad{R"({"version": 1, "user": {"gold": "lots"}})", "{broken"};
    for (const std::string& text : bad) {
        WriteFile(File(), text);
        ProfileStore store(folder);
        // Saving between the two rounds puts a good file in place, so the second bad text is a new
        // corruption and not a leftover of the first.
        store.Update("$.user.gold", 10);
        store.Save().Result();
    }
    ASSERT_EQ(Copies().size(), 2u);
    EXPECT_EQ(ReadFile(Copies()[0]), bad[0]);
    EXPECT_EQ(ReadFile(Copies()[1]), bad[1]);
    EXPECT_EQ(ProfileStore(folder).Document()["user"]["gold"], 10);

    // A start that never saves finds the same bad file again: its copy is not made twice.
    WriteFile(File(), bad[0]);
    // The text written again equals the older copy and not the newest, so comparing with the
    // newest alone would not recognise it. Each store is gone at once, leaving the file unsaved.
    for (int start = 0; start < 2; ++start) ProfileStore unsaved(folder);
    EXPECT_EQ(Copies().size(), 2u);
}

TEST_F(Store, TooDeepAFileIsSetAsideAndTooDeepAReplacementRefused) {
    // Excess depth in one member costs the whole document, not just "ads": the store is expected
    // to equal the default profile.
    StoreDefaultWith("ads", Nested(ProfileStore::MaximumDepth + 1).dump());
    ProfileStore store(folder);
    EXPECT_EQ(store.Document(), store.DefaultProfile());
    EXPECT_EQ(Copies().size(), 1u);

    // The document itself adds one object around "ads", so MaximumDepth - 2 nested objects make
    // MaximumDepth - 1 in all, with the number below them as the last level.
    StoreDefaultWith("ads", Nested(ProfileStore::MaximumDepth - 2).dump());
    ProfileStore deepEnough(folder);
    EXPECT_EQ(deepEnough.Document()["ads"], Nested(ProfileStore::MaximumDepth - 2)) << "within the limit it loads";
}

TEST_F(Store, AReplacementIsCompletedOrRefusedWhole) {
    ProfileStore store(folder);
    ASSERT_TRUE(store.Update("$.user.gold", 70));
    // A copy and not a reference, as the comparison below would otherwise set the document against
    // itself.
    const Json before = store.Document();
    // Three values that are not objects, and one object that is nested too deep.
    for (const Json& bad : {Json::array({1}), Json("profile"), Json(nullptr),
                            Json::object({{"user", Nested(ProfileStore::MaximumDepth + 1)}})}) {
        SCOPED_TRACE(bad.dump().substr(0, 40));
        EXPECT_THROW(store.Replace(bad), base::FormatException);
        EXPECT_EQ(store.Document(), before) << "the document stays as it was";
    }

    // There is no version here, yet the replacement is accepted, whereas a stored file without one
    // is given up for the defaults. Missing and mistyped members are completed as on loading.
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
    // Document() hands out the live document, so a direct edit is saved just like an Update.
    store.Document()["ads"] = Json::object({{"seen", 3}});
    auto save = store.Save();
    ASSERT_TRUE(save.IsCompleted()) << "the write does not wait";
    save.Result();

    const std::string bytes = ReadFile(File());
    EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(Json::parse(bytes.substr(3)), store.Document());
    // The texts can be compared because ordered_json keeps members in insertion order and dump()
    // without an indent adds no whitespace.
    EXPECT_EQ(bytes.substr(3), store.Document().dump()) << "compact, in member order";
    EXPECT_FALSE(AnyTemporary());
    ProfileStore again(folder);
    EXPECT_EQ(again.Document(), store.Document());
}

TEST_F(Store, AFailedSaveKeepsThePreviousFileAndTheDocument) {
    ProfileStore store(folder);
    store.Update("$.user.gold", 10);
    store.Save().Result();
    const std::string before = ReadFile(File());

    store.Update("$.user.gold", 20);
    // A plain file where the data folder should be: no temporary can be made there.
    const fs::path away = folder.string() + "-away";
    // The real folder is moved away rather than deleted, so the earlier file survives to be
    // compared afterwards.
    fs::rename(folder, away);
    WriteFile(folder, "not a folder");
    // Save() itself does not throw; the failure is held in what it returns, and Result() raises
    // it.
    auto save = store.Save();
    ASSERT_TRUE(save.IsFaulted());
    EXPECT_THROW(save.Result(), base::Exception);
    // The plain file has to go first, because a directory cannot be renamed onto it.
    fs::remove(folder);
    fs::rename(away, folder);
    EXPECT_EQ(ReadFile(File()), before);
    EXPECT_FALSE(AnyTemporary());
    EXPECT_EQ(store.Document()["user"]["gold"], 20) << "the next save can still write it";

    // The same store saves again, showing that one failure does not block later writes: the file
    // goes from gold 10 to 20.
    store.Save().Result();
    EXPECT_EQ(ProfileStore(folder).Document()["user"]["gold"], 20);
}

TEST_F(Store, TextThatIsNotUtf8IsSavedWithReplacementCharacters) {
    ProfileStore store(folder);
    // The byte ff never occurs in UTF-8, and by default dump() throws on it, so saving has to
    // replace it. The literal is split because B would otherwise be read as a further hex digit.
    store.Update("$.user.displayName", std::string("A\xff" "B"));
    store.Save().Result();
    // The three bytes are U+FFFD in UTF-8; the letters on either side survive.
    EXPECT_EQ(ProfileStore(folder).Document()["user"]["displayName"], "A\xEF\xBF\xBD" "B");
}

TEST_F(Store, InMemoryNothingTouchesTheDisk) {
    // Without a folder there is no file name, yet Update works and Save() still gives a result
    // that does not throw, so callers need no special case.
    ProfileStore store(std::nullopt);
    EXPECT_FALSE(store.Filename());
    store.Update("$.user.gold", 3);
    store.Save().Result();
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(store.Document()["user"]["gold"], 3);
}

}  // namespace
