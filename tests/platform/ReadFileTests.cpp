// Whole-file reads: the exact bytes of any regular file, none for what is not one.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/ReadFile.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

class ReadFileFolder : public TempFolderTest {
protected:
    ReadFileFolder() : TempFolderTest("readfile") {}

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const auto path = folder / name;
        // The length is passed explicitly, so zero bytes are written too. The temporary stream
        // closes with this statement, before the path is returned.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
};

TEST_F(ReadFileFolder, GivesEveryByteOfAnyRegularFile) {
    // The odd 17 bytes keep the size from being a multiple of a usual buffer size, so the last
    // block read is a partial one.
    std::string large(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) >> 3);
    // Seven bytes counted by hand; without the length the string would end at its first zero byte.
    const std::string withNuls("a\0b\r\n\xff\0", 7);
    for (const auto& bytes : {std::string(), std::string("x"), withNuls, large}) {
        const auto read = ReadFile(Write("file.bin", bytes));
        // Tests that there is a result, not that it has content: an empty file must give an empty
        // string, unlike a missing one.
        ASSERT_TRUE(read) << bytes.size() << " bytes";
        EXPECT_EQ(*read, bytes) << bytes.size() << " bytes";
    }
}

TEST_F(ReadFileFolder, NothingForWhatIsNoReadableFile) {
    EXPECT_FALSE(ReadFile(folder / "missing"));
    EXPECT_FALSE(ReadFile(folder));
    EXPECT_FALSE(ReadFile(""));
    const auto locked = Write("locked", "secret");
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Root reads any file, so only a refused open must come back as none.
    if (std::ifstream(locked).is_open()) EXPECT_EQ(ReadFile(locked), "secret");
    else EXPECT_FALSE(ReadFile(locked));
}

TEST(ReadFile, KernelFilesThatReportNoSizeAreReadToTheirEnd) {
    // Files under /proc report a size of 0, so a reader that trusted the size would return
    // nothing.
    const auto status = ReadFile("/proc/self/status");
    ASSERT_TRUE(status);
    // Searching backwards from position 0 can match only at the very start.
    EXPECT_EQ(status->rfind("Name:", 0), 0u) << *status;
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
}

}  // namespace
