// One program per data folder, and saves that never share a temporary file.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "base/Exceptions.h"
#include "platform/DataFolderLock.h"
#include "platform/PreferencesStore.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class Folder : public TempFolderTest {
protected:
    Folder() : TempFolderTest("folder-lock") {}
    // The stream stays on the file it opened even if another one is renamed over the path
    // meanwhile, so a read during an atomic replacement still gives one whole version.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// Whether a DataFolderLock on `folder` is refused as in use.
bool Refused(const fs::path& folder) {
    // A lock granted here is released again on return, so asking does not change the answer.
    // Exceptions other than DataFolderInUse pass through to the caller instead of counting as a
    // refusal.
    try {
        platform::DataFolderLock lock(folder);
        return false;
    } catch (const platform::DataFolderInUse&) {
        return true;
    }
}

// Runs `child` in a forked process and answers its exit status (-1 when it did not exit).
template <class F>
int InChild(F child) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Stays 2 when child throws, which keeps an exception apart from the 0 and 1 that a child
        // returns itself. The _exit below ends the process without running destructors or exit
        // handlers copied from the parent, and without returning into the test runner.
        int code = 2;
        try {
            code = child();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Folder, ASecondHolderIsRefusedUntilTheFirstLetsGo) {
    {
        platform::DataFolderLock first(folder);
        try {
            platform::DataFolderLock second(folder);
            ADD_FAILURE() << "a second lock in the same process was granted";
        } catch (const platform::DataFolderInUse& e) {
            EXPECT_EQ(e.Folder(), folder);
            EXPECT_EQ(e.Holder(), ::getpid());
            // rfind with position 0 can match only at the very start, so this checks how the
            // message begins and leaves its ending free.
            EXPECT_EQ(std::string(e.what()).rfind("Another Lettrix is already using the data folder " + folder.string(), 0),
                      0u)
                << e.what();
        }
        // The child starts as a copy of this process, first included, and must be refused all the
        // same. It exits with 0 when refused, 1 when granted and 2 on another exception.
        EXPECT_EQ(InChild([&] { return Refused(folder) ? 0 : 1; }), 0) << "another process is refused too";
        platform::DataFolderLock moved(std::move(first));
        EXPECT_TRUE(Refused(folder)) << "a moved lock still holds";
    }
    // Both moved and the emptied first have been destroyed by now, so this also shows that the
    // lock went with moved and was let go.
    platform::DataFolderLock again(folder);
    EXPECT_TRUE(fs::exists(folder / "Lettrix.lock")) << "the lock file stays, only the lock goes";
}

TEST_F(Folder, AKilledHolderLeavesTheFolderFree) {
    // The pipe tells the parent when the child holds the lock; without it the parent could try
    // first and be granted the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(ready[0]);
        // The child stays in the loop below, so this object's destructor does not run. Only the
        // death of the process can free the lock.
        platform::DataFolderLock lock(folder);
        [[maybe_unused]] const ssize_t told = ::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Blocks until the child has written. The parent closed its own write end first, so a child
    // that dies early gives end of file and a result of 0, not a wait without end.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child took the lock";
    ::close(ready[0]);
    try {
        platform::DataFolderLock refused(folder);
        ADD_FAILURE() << "the lock was granted while the child held it";
    } catch (const platform::DataFolderInUse& e) {
        EXPECT_EQ(e.Holder(), holder) << "the message can name the holder";
    }
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // waitpid has returned, so the child is really gone. Right after kill alone it might still be
    // alive and holding the lock.
    EXPECT_FALSE(Refused(folder));
}

TEST_F(Folder, ALockFileThatCannotBeOpenedIsAClearFailure) {
    // A folder stands where the lock file belongs, and it is not empty, so a plain remove would
    // not clear it out of the way either.
    fs::create_directories(folder / "Lettrix.lock" / "inside");
    try {
        platform::DataFolderLock lock(folder);
        ADD_FAILURE() << "locked through a folder";
    } catch (const platform::DataFolderInUse&) {
        // Handlers are tried in order, so this one stands before base::Exception to tell an in-use
        // report from any other failure.
        ADD_FAILURE() << "a lock file that cannot be opened is no other holder";
    } catch (const base::Exception& e) {
        EXPECT_NE(std::string(e.what()).find(folder.string()), std::string::npos) << e.what();
    }
}

TEST_F(Folder, WritersOfOneFileNeverShareATemporary) {
    // Four processes replace one file over and over; with one shared temporary name they would
    // truncate and rename each other's half-written files. Every state seen is somebody's whole text.
    const fs::path path = folder / "Profile.json";
    std::vector<std::string> texts;
    // Text 0 is 20000 times 'a', text 1 is 21000 times 'b', up to 23000 times 'd'. With a letter
    // and a length of its own for each, a cut-off or mixed file equals none of them.
    for (int writer = 0; writer < 4; ++writer) texts.push_back(std::string(20000 + 1000 * writer, char('a' + writer)));
    // The file must exist before anyone looks: Read gives an empty string for a missing file, and
    // that would count as torn.
    platform::WriteFileAtomically(path, texts[0]);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 4; ++writer) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // One failed round out of 150 is enough to turn the exit status to 1. The exception is
            // swallowed so that the child goes on and ends in _exit, not in the test runner.
            int code = 0;
            for (int round = 0; round < 150; ++round) {
                try {
                    platform::WriteFileAtomically(path, texts[writer]);
                } catch (...) {
                    code = 1;
                }
            }
            ::_exit(code);
        }
        writers.push_back(pid);
    }
    const std::set<std::string> whole(texts.begin(), texts.end());
    int torn = 0;
    // These looks run while the children are still writing, and each must find one of the four
    // complete texts.
    for (int look = 0; look < 300; ++look)
        if (!whole.count(Read(path))) ++torn;
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every write succeeded";
    }
    EXPECT_EQ(torn, 0);
    EXPECT_TRUE(whole.count(Read(path)));
    // Runs after all writers have ended, so a leftover temporary cannot be one still in use.
    for (const auto& entry : fs::directory_iterator(folder)) EXPECT_EQ(entry.path(), path) << "nothing else is left";
}

TEST_F(Folder, OnlyTheTemporariesOfInterruptedSavesAreCleanedAway) {
    struct Case {
        const char* Name;
        bool Temporary;
    };
    // A temporary is a non-empty name, a dot, exactly six letters or digits, then ".tmp". So
    // "a1B2c" is one short, "a1-2c3" has a hyphen, ".abcdef.tmp" has no name in front, and
    // "x.000000.tmp" passes.
    const std::vector<Case> cases{
        {"Profile.json.a1B2c3.tmp", true},  {"preferences.json.XXXXXX.tmp", true}, {"x.000000.tmp", true},
        {"Profile.json", false},            {"Profile.json.bad.1", false},         {"Profile.json.tmp", false},
        {"notes.tmp", false},               {"Profile.json.a1B2c.tmp", false},     {"Profile.json.a1-2c3.tmp", false},
        {".abcdef.tmp", false},             {"Profile.json.a1B2c3.tmp.x", false},  {"Lettrix.lock", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(platform::IsAtomicWriteTemporary(c.Name), c.Temporary);
        std::ofstream(folder / c.Name) << "left";
    }
    fs::create_directories(folder / "kept.abcdef.tmp");  // a folder is not a file we wrote
    fs::create_directories(folder / "sub");
    std::ofstream(folder / "sub" / "Profile.json.a1B2c3.tmp") << "another folder's";

    // Three for the three rows marked true. The folder "kept.abcdef.tmp" fits the pattern but is
    // no file, and the fitting file in "sub" is out of reach because subfolders are not entered.
    EXPECT_EQ(platform::RemoveStaleTemporaries(folder), 3u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.Name), !c.Temporary) << c.Name;
    EXPECT_TRUE(fs::is_directory(folder / "kept.abcdef.tmp"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "Profile.json.a1B2c3.tmp"));
    // A folder that does not exist counts as nothing to clean and does not throw.
    EXPECT_EQ(platform::RemoveStaleTemporaries(folder / "missing"), 0u);
}
