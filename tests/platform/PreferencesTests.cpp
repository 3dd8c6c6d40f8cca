/*
 * Checks what the program keeps on disk: preferences outlive the store object that wrote them,
 * unreadable files are moved aside, atomic writes replace whole files, and the data folder is
 * created where it was asked for. The fixture supplies a temporary folder and plain read and write
 * helpers, so the tests can damage files behind the store's back and inspect the results. The
 * language test at the end touches no files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "base/Exceptions.h"
#include "platform/DataFolder.h"
#include "platform/KeptCopies.h"
#include "platform/PreferencesStore.h"
#include "platform/SystemLanguage.h"

namespace fs = std::filesystem;

namespace {

class TempFolder : public TempFolderTest {
protected:
    TempFolder() : TempFolderTest("prefs") {}
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::string Read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
};

}  // namespace

TEST_F(TempFolder, PreferencesSurviveARestart) {
    const auto path = folder / "preferences.json";
    {
        // The inner scope destroys this store before the next one opens the path, so the values
        // checked below can come only from the file.
        platform::FilePreferences store(path);
        store.SetString("Music", "E:[\"Lettrix.SoundLevel\",\"High\"]");
        store.SetString("Language", "S:tr");
        store.SetString("Colors", "I:1");
        store.DeleteKey("Colors");
    }
    platform::FilePreferences reopened(path);
    EXPECT_EQ(reopened.GetString("Language"), "S:tr");
    EXPECT_EQ(reopened.GetString("Music"), "E:[\"Lettrix.SoundLevel\",\"High\"]");
    EXPECT_FALSE(reopened.HasKey("Colors"));
    EXPECT_EQ(reopened.GetString("Colors", "fallback"), "fallback");
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << "no temporary file is left behind: " << entry.path();
    // Other users of the machine must not be able to read the preferences.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::none);
}

// The four texts fail in different ways: not JSON, JSON but not an object, an object whose value
// is not a string, and no content at all.
TEST_F(TempFolder, AnUnreadableFileIsKeptAsideAndTheStoreStartsEmpty) {
    // One after another on one folder: each damaged file gets a copy of its own.
    const char* bad[] = {"{not json", "[1, 2]", R"({"Music": 3})", ""};
    const auto path = folder / "preferences.json";
    std::size_t kept = 0;
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        Write(path, text);
        // Capturing has to start before the store is built, since the constructor is what reads
        // the file and logs the move.
        LogCapture log;
        platform::FilePreferences store(path);
        EXPECT_FALSE(store.HasKey("Music"));
        const auto copies = platform::KeptCopies(path);
        // The count grows by one per round, from 1 to 4. The newest copy comes last in the list
        // and the oldest first, which the checks here and after the loop rely on.
        ASSERT_EQ(copies.size(), ++kept) << "an earlier copy is never overwritten";
        EXPECT_EQ(Read(copies.back()), text) << "the damaged file is not lost";
        EXPECT_FALSE(fs::exists(path)) << "moved aside, not copied";
        EXPECT_NE(log.LineWith({path.string(), copies.back().string()}), "") << "the log names the file and its copy";
        store.SetString("Music", "I:1");
        // The first store is still alive when this second one reads the file, so the value must
        // reach the disk during SetString and not at destruction.
        EXPECT_EQ(platform::FilePreferences(path).GetString("Music"), "I:1");
    }
    EXPECT_EQ(Read(platform::KeptCopies(path).front()), bad[0]);
}

TEST_F(TempFolder, AtomicWriteReplacesWholeFilesAndReportsFailure) {
    // The folder "sub" does not exist yet; the first write has to create it.
    const auto path = folder / "sub" / "file.txt";
    platform::WriteFileAtomically(path, "first");
    platform::WriteFileAtomically(path, "second");
    EXPECT_EQ(Read(path), "second");
    Write(folder / "blocker", "a file where a folder is needed");
    // The parent is a regular file, so no folder can be made there and the write must throw.
    EXPECT_THROW(platform::WriteFileAtomically(folder / "blocker" / "x.txt", "data"), base::Exception);
    // What used to be the one fixed temporary, left as a folder, blocks nothing any more.
    fs::create_directories(folder / "sub" / "file.txt.tmp" / "inside");
    platform::WriteFileAtomically(path, "third");
    EXPECT_EQ(Read(path), "third");
}

TEST_F(TempFolder, DataFolderOverrideIsCreatedAndUsed) {
    const auto chosen = folder / "data" / "nested";
    EXPECT_EQ(platform::ResolveDataFolder(chosen), fs::absolute(chosen));
    EXPECT_TRUE(fs::is_directory(chosen));
    Write(folder / "plain", "x");
    // An existing plain file cannot serve as the data folder, so it is refused.
    EXPECT_THROW(platform::ResolveDataFolder(folder / "plain"), base::Exception);
}

TEST(SystemLanguage, CodesMapToThePlatformNumbers) {
    struct Case {
        const char* code;
        int id;
    };
    // Only the part before the underscore decides, and letter case is ignored. An unlisted code
    // such as "ja" and an empty one both fall back to 10, the number for English.
    for (const auto& c : {Case{"tr", 37}, Case{"tr_TR.UTF-8", 37}, Case{"EN", 10}, Case{"nl", 9}, Case{"fr", 14},
                          Case{"de_DE", 15}, Case{"it", 21}, Case{"nb", 26}, Case{"es", 34}, Case{"ja", 10},
                          Case{"", 10}}) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(platform::LanguageIdFromCode(c.code), c.id);
    }
}
