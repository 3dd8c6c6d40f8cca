// Copies kept aside before a data file is repaired or replaced: fresh names, bounded in number.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "platform/KeptCopies.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class Copies : public TempFolderTest {
protected:
    Copies() : TempFolderTest("copies") {}
    fs::path File() const { return folder / "data.json"; }
    static std::string Read(const fs::path& path) {
        // Binary mode keeps line endings untranslated, so the comparison is byte for byte.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The temporary stream is destroyed at the end of the statement, so the text is flushed and
    // the file closed before the next step reads or moves it.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::vector<std::string> Contents() const {
        std::vector<std::string> contents;
        // The order is the one KeptCopies returns, which the tests expect to be oldest first.
        for (const auto& copy : platform::KeptCopies(File())) contents.push_back(Read(copy));
        return contents;
    }
};

}  // namespace

TEST_F(Copies, EachCopyGetsAFreshNameAndOnlyTheNewestStay) {
    for (const auto mode : {platform::AsideMode::Copy, platform::AsideMode::Move}) {
        SCOPED_TRACE(mode == platform::AsideMode::Copy ? "copy" : "move");
        // The copies of the previous mode are removed so that numbering starts again at 1.
        for (const auto& copy : platform::KeptCopies(File())) fs::remove(copy);
        std::vector<std::string> written;
        for (int i = 1; i <= 8; ++i) {
            written.push_back("version " + std::to_string(i));
            Write(File(), written.back());
            const fs::path aside = platform::KeepAside(File(), mode);
            EXPECT_EQ(aside, folder / ("data.json.bad." + std::to_string(i)));
            EXPECT_EQ(Read(aside), written.back());
            // Move takes the data file away, Copy leaves it; the Write at the top of each round
            // puts it back either way.
            EXPECT_EQ(fs::exists(File()), mode == platform::AsideMode::Copy);
            if (i == 2) {
                EXPECT_EQ(Contents(), (std::vector<std::string>{"version 1", "version 2"})) << "two in a row, two kept";
            }
        }
        EXPECT_EQ(platform::KeptCopyLimit, 5u);
        // Numbers keep rising while old copies go: after eight rounds 4 to 8 remain, holding
        // "version 4" to "version 8", and number 3 is gone.
        EXPECT_EQ(Contents(), std::vector<std::string>(written.end() - 5, written.end())) << "the newest five, oldest first";
        EXPECT_FALSE(fs::exists(folder / "data.json.bad.3"));
    }
}

TEST_F(Copies, NothingKeptEarlierIsOverwrittenOrTakenForACopy) {
    // Names of other kinds stay as they are, and the next number follows the highest kept.
    const std::vector<std::pair<std::string, std::string>> others{
        {"data.json.bad", "a copy an older build made"}, {"data.json.bad.07", "not one of ours"},
        {"data.json.bad.x", "nor this"},                 {"other.json.bad.9", "another file's"},
    };
    for (const auto& [name, text] : others) Write(folder / name, text);
    Write(folder / "data.json.bad.4", "kept before");
    Write(File(), "now");
    // The next number is 5, after the kept 4. Counting "07" would have given 8, and counting the
    // other file's 9 would have given 10.
    EXPECT_EQ(platform::KeepAside(File(), platform::AsideMode::Copy), folder / "data.json.bad.5");
    EXPECT_EQ(Read(folder / "data.json.bad.4"), "kept before");
    for (const auto& [name, text] : others) EXPECT_EQ(Read(folder / name), text) << name;
    EXPECT_EQ(Contents(), (std::vector<std::string>{"kept before", "now"}));

    // The same bytes again (a start that never saved) reuse their copy rather than push out older ones.
    EXPECT_EQ(platform::KeepAside(File(), platform::AsideMode::Copy), folder / "data.json.bad.5");
    // These bytes match the older copy and not the newest, so the search for an equal copy must
    // cover more than the last one.
    Write(File(), "kept before");
    EXPECT_EQ(platform::KeepAside(File(), platform::AsideMode::Copy), folder / "data.json.bad.4");
    // Three further calls changed nothing in number: copies 4 and 5 are still the only ones.
    EXPECT_EQ(platform::KeptCopies(File()).size(), 2u);
}

TEST_F(Copies, AFileThatIsNotThereCannotBeKept) {
    for (const auto mode : {platform::AsideMode::Copy, platform::AsideMode::Move})
        EXPECT_THROW(platform::KeepAside(File(), mode), base::Exception);
    EXPECT_TRUE(platform::KeptCopies(File()).empty());
    // A failed attempt must leave nothing behind, not even an empty copy that would take up a
    // number.
    EXPECT_TRUE(fs::is_empty(folder));
}
