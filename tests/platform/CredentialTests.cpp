/*
 * Checks the credential stores: one that writes a private JSON file, one in memory, and the
 * function that picks a store when no Secret Service answers. Most tests store through one object
 * and then open a second one on the same path, so that a value found there must have come from
 * disk. The file tests share a temporary folder and look straight at the file's mode, its text and
 * the copies set aside. The last file tests change process-wide environment variables and put them
 * back at the end, so they must not run in parallel threads of one process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TempFolder.h"
#include "base/Exceptions.h"
#include "platform/CredentialStore.h"
#include "platform/FileCredentialStore.h"
#include "platform/KeptCopies.h"
#include "platform/MemoryCredentialStore.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The path from file() must match the one OpenCredentialStore(folder) picks for itself, because
// the session bus test checks the mode of file() after storing through that function.
class CredentialFolder : public TempFolderTest {
protected:
    CredentialFolder() : TempFolderTest("credentials") {}
    // The mask drops the file type bits, so a regular file with mode 0100600 compares equal to
    // 0600. When stat fails the test is marked failed and 0 comes back, since info starts zeroed.
    static unsigned Mode(const fs::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }
    // A missing file reads as an empty string, the same as an empty file, so a test that cares
    // about the difference has to check existence too.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path file() const { return folder / "credentials.json"; }
};

}  // namespace

TEST_F(CredentialFolder, SecretsRoundTripThroughAPrivateFile) {
    {
        FileCredentialStore store(file());
        EXPECT_STREQ(store.BackendName(), "file");
        EXPECT_FALSE(store.Get("AccessToken"));
        EXPECT_FALSE(fs::exists(file()));  // nothing written until something is stored
        store.Set("AccessToken", "tok-ğ-123");
        store.Set("InstallationId", "abc");
        EXPECT_EQ(store.Get("AccessToken"), "tok-ğ-123");
    }
    EXPECT_EQ(Mode(file()), 0600u);
    // The first store is gone by now, so this value can only come from the file.
    FileCredentialStore reopened(file());
    EXPECT_EQ(reopened.Get("AccessToken"), "tok-ğ-123");
    reopened.Set("AccessToken", "replaced");
    reopened.Delete("InstallationId");
    reopened.Delete("InstallationId");  // already gone: nothing happens
    EXPECT_EQ(Mode(file()), 0600u);
    FileCredentialStore third(file());
    EXPECT_EQ(third.Get("AccessToken"), "replaced");
    EXPECT_FALSE(third.Get("InstallationId"));
}

TEST_F(CredentialFolder, PermissionsAreNarrowedEvenWithAPermissiveUmask) {
    // With a umask of 0 the system takes no permission bits away, so a result of 0600 has to be
    // the store's own doing. The umask belongs to the whole process and is restored before any
    // check runs.
    const mode_t previous = ::umask(0);
    {
        FileCredentialStore store(file());
        store.Set("AccessToken", "secret");
    }
    ::umask(previous);
    EXPECT_EQ(Mode(file()), 0600u);
    // A file someone made world-readable is narrowed when opened.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    FileCredentialStore store(file());
    // Checked before any Get or Set, so the narrowing must happen in the constructor.
    EXPECT_EQ(Mode(file()), 0600u);
    EXPECT_EQ(store.Get("AccessToken"), "secret");
}

TEST_F(CredentialFolder, CorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    // Text that is no JSON, JSON that is no object, an object whose value is no string, and an
    // empty file.
    const std::string cases[] = {"{not json", "[1, 2]", R"({"AccessToken": 5})", ""};
    std::size_t kept = 0;
    for (const auto& contents : cases) {
        std::ofstream(file()) << contents;
        FileCredentialStore store(file());
        EXPECT_FALSE(store.Get("AccessToken")) << contents;
        EXPECT_FALSE(fs::exists(file())) << contents;
        // Kept, not lost, and beside the earlier copies rather than over them.
        const auto copies = platform::KeptCopies(file());
        // The copies pile up over the rounds: 1, 2, 3, then 4. The next line also relies on
        // KeptCopies listing the newest one last.
        ASSERT_EQ(copies.size(), ++kept) << contents;
        EXPECT_EQ(Read(copies.back()), contents);
        store.Set("AccessToken", "fresh");
        EXPECT_EQ(FileCredentialStore(file()).Get("AccessToken"), "fresh");
        fs::remove(file());
    }
}

TEST_F(CredentialFolder, BadKeysAndSecretsAreRefused) {
    FileCredentialStore store(file());
    // An empty key, one with a line break, one of 201 characters and one that is not valid UTF-8.
    for (const std::string& key : {std::string(), std::string("a\nb"), std::string(201, 'k'), std::string("\xff")})
        EXPECT_THROW(store.Set(key, "x"), base::ArgumentException);
    EXPECT_THROW(store.Get(""), base::ArgumentException);
    EXPECT_THROW(store.Set("AccessToken", "\xc3"), base::ArgumentException);
    EXPECT_FALSE(fs::exists(file()));
    // A link planted where the file should be is not followed when reading.
    fs::create_symlink("/etc/passwd", file());
    // The braces matter: FileCredentialStore(file()); as a statement would declare a function
    // called file and construct nothing.
    EXPECT_THROW(FileCredentialStore{file()}, base::Exception);
}

TEST_F(CredentialFolder, ErrorsNeverQuoteTheSecret) {
    FileCredentialStore store(file());
    // Both secrets in this test contain the word "secret", so one search of the message covers the
    // old and the new value.
    store.Set("AccessToken", "hunter2-secret");
    fs::remove(file());
    fs::create_directory(file());  // the file can no longer be replaced
    try {
        store.Set("AccessToken", "another-secret");
        ADD_FAILURE() << "storing over a folder worked";
    } catch (const base::Exception& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    }
    EXPECT_EQ(store.Get("AccessToken"), "hunter2-secret");  // the failed change is not kept in memory
}

TEST_F(CredentialFolder, WithoutASessionBusTheFileIsUsed) {
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because a later setenv or unsetenv may invalidate the pointer getenv gave. After
    // this, saved serves only to tell whether the variable was set.
    const std::string savedAddress = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // D-Bus clients can also find the session bus as a socket under XDG_RUNTIME_DIR, so clearing
    // the address is not enough; the temporary folder holds no such socket.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    auto store = OpenCredentialStore(folder);
    EXPECT_STREQ(store->BackendName(), "file");
    store->Set("InstallationId", "id-1");
    EXPECT_EQ(Mode(file()), 0600u);
    EXPECT_STREQ(OpenCredentialStore(folder, CredentialBackend::FileOnly)->BackendName(), "file");
    // No else is needed here: a variable that was unset before is still unset. XDG_RUNTIME_DIR was
    // given a value, so it needs both branches.
    if (saved) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(CredentialFolder, ASessionBusWithoutASecretServiceLeadsToTheFile) {
    if (!fs::exists("/usr/bin/dbus-daemon")) GTEST_SKIP() << "no dbus-daemon to start a private bus";
    // A private session bus of our own, with no Secret Service on it.
    FILE* daemon = ::popen("/usr/bin/dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    ASSERT_NE(daemon, nullptr);
    char address[512] = {}, pid[32] = {};
    // The daemon prints its address first and its process id second, one line each, and && keeps
    // the reads in that order.
    const bool read = std::fgets(address, sizeof address, daemon) && std::fgets(pid, sizeof pid, daemon);
    ::pclose(daemon);
    ASSERT_TRUE(read);
    // fgets keeps the line break, which would become part of the address. The process id needs no
    // trimming, as atoi stops at the first character that is no digit.
    address[std::strcspn(address, "\n")] = '\0';
    const pid_t daemonPid = static_cast<pid_t>(std::atoi(pid));
    // atoi answers 0 for text without a number, and kill(0, ...) would signal the test's own
    // process group.
    ASSERT_GT(daemonPid, 0);
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string savedAddress = saved ? saved : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    auto store = OpenCredentialStore(folder);
    EXPECT_STREQ(store->BackendName(), "file");
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    else
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::kill(daemonPid, SIGTERM);
}

TEST(MemoryCredentialStore, KeepsSecretsForTheLayersAbove) {
    MemoryCredentialStore store;
    store.Set("AccessToken", "t");
    EXPECT_EQ(store.Get("AccessToken"), "t");
    store.Delete("AccessToken");
    EXPECT_FALSE(store.Get("AccessToken"));
    EXPECT_THROW(store.Set("", "t"), base::ArgumentException);
}
