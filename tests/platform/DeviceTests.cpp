/*
 * Checks what the program learns from the machine it runs on: a stable identifier kept in a file,
 * screen and language facts, whether a network is reachable, and the opening of web addresses.
 * Results that depend on the machine are compared with the matching system query or only bounded,
 * while exact results come from overrides, a headless backend, a hand-built interface list and a
 * recording opener. Overrides share one pattern: a set value wins, and std::nullopt brings the
 * real answer back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempFolder.h"
#include "base/Exceptions.h"
#include "platform/DeviceInfo.h"
#include "platform/KeptCopies.h"
#include "platform/ReadFile.h"
#include "platform/HeadlessBackend.h"
#include "platform/NetworkReachability.h"
#include "platform/SystemLanguage.h"
#include "platform/WebAddressOpener.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class DeviceFolder : public TempFolderTest {
protected:
    DeviceFolder() : TempFolderTest("device") {}
};

}  // namespace

TEST_F(DeviceFolder, IdentifierIsMadeOnceAndStableAcrossInstances) {
    const DeviceInfo first(folder);
    const DeviceInfo second(folder);
    // regex_match has to cover the whole string, so this means exactly 32 lowercase hex digits and
    // nothing around them.
    EXPECT_TRUE(std::regex_match(first.UniqueIdentifier(), std::regex("[0-9a-f]{32}"))) << first.UniqueIdentifier();
    EXPECT_EQ(first.UniqueIdentifier(), second.UniqueIdentifier());
    struct stat info {};
    ASSERT_EQ(::stat((folder / "device-id").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Another folder is another installation.
    fs::create_directories(folder / "other");
    EXPECT_NE(DeviceInfo(folder / "other").UniqueIdentifier(), first.UniqueIdentifier());

    // A damaged file is set aside and replaced; a well-formed one written by hand is kept.
    std::ofstream(folder / "device-id") << "\x01\x02 not an id";
    const DeviceInfo repaired(folder);
    EXPECT_EQ(repaired.UniqueIdentifier().size(), 32u);
    // An ASSERT, because front() on an empty list on the next line would be undefined behaviour.
    ASSERT_EQ(platform::KeptCopies(folder / "device-id").size(), 1u);
    EXPECT_EQ(ReadFile(platform::KeptCopies(folder / "device-id").front()).value_or(""), "\x01\x02 not an id");
    // Kept although it has nine characters, capitals and a hyphen, so the shape of a generated
    // identifier is not demanded of an existing file. Only the line break at the end is dropped.
    std::ofstream(folder / "device-id") << "0123-ABCD\n";
    EXPECT_EQ(DeviceInfo(folder).UniqueIdentifier(), "0123-ABCD");
}

TEST_F(DeviceFolder, FactsAndOverrides) {
    DeviceInfo device(folder);
    EXPECT_FALSE(device.Model().empty());
    EXPECT_FALSE(device.Name().empty());
    EXPECT_GT(device.SystemMemoryMegabytes(), 0);
    EXPECT_GE(device.GraphicsMemoryMegabytes(), 0);
    EXPECT_STREQ(DeviceInfo::PlatformName(), "Linux");
    EXPECT_TRUE(std::regex_match(DeviceInfo::ApplicationVersion(), std::regex(R"(\d+\.\d+\.\d+)")));

    // Without a screen the size falls back to 1080 by 1920.
    EXPECT_EQ(device.ScreenWidth(), 1080);  // no backend attached
    EXPECT_EQ(device.ScreenHeight(), 1920);
    HeadlessBackend backend(BackendOptions{.Width = 300, .Height = 500, .Headless = true, .HeadlessDpi = 250});
    device.AttachScreen(&backend);
    EXPECT_EQ(device.ScreenWidth(), 300);
    EXPECT_FLOAT_EQ(device.Dpi(), 250);
    // With no safe area set, the whole screen is the safe area.
    EXPECT_EQ(device.GetSafeArea(), (SafeArea{0, 0, 300, 500}));
    device.SetSafeAreaOverride(SafeArea{0, 40, 300, 420});
    EXPECT_EQ(device.GetSafeArea(), (SafeArea{0, 40, 300, 420}));
    // A screen override beats the attached backend: the height becomes 1280 although the backend
    // says 500.
    device.SetScreenOverride(ScreenFacts{720, 1280, 320});
    EXPECT_EQ(device.ScreenHeight(), 1280);
    device.SetSafeAreaOverride(std::nullopt);
    // The safe area falls back to the screen as overridden, 720 by 1280, not to the backend's 300
    // by 500.
    EXPECT_EQ(device.GetSafeArea(), (SafeArea{0, 0, 720, 1280}));

    device.SetLanguageOverride(37);
    EXPECT_EQ(device.SystemLanguage(), 37);
    device.SetLanguageOverride(std::nullopt);
    EXPECT_EQ(device.SystemLanguage(), SystemLanguageId());
}

namespace {

// A getifaddrs-style list built by hand.
struct FakeInterfaces {
    // Entries hold plain pointers into v4 and v6, and into each other once linked. Copying this
    // struct would leave the copy pointing at the old one's elements.
    std::vector<ifaddrs> entries;
    std::vector<sockaddr_in> v4;
    std::vector<sockaddr_in6> v6;
    FakeInterfaces() {
        // Room for eight of each is taken up front because growing a vector moves its elements,
        // which would leave stored addresses dangling. A case with more than eight needs a larger
        // number here.
        entries.reserve(8);
        v4.reserve(8);
        v6.reserve(8);
    }
    void AddV4(const char* name, unsigned flags, const char* address) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, address, &a.sin_addr);
        v4.push_back(a);
        Add(name, flags, reinterpret_cast<sockaddr*>(&v4.back()));
    }
    void AddV6(const char* name, unsigned flags, const char* address) {
        sockaddr_in6 a{};
        a.sin6_family = AF_INET6;
        inet_pton(AF_INET6, address, &a.sin6_addr);
        v6.push_back(a);
        Add(name, flags, reinterpret_cast<sockaddr*>(&v6.back()));
    }
    // A null address stands for an interface that has none, which getifaddrs also reports that
    // way. The cast is needed because ifa_name is a plain char*; the names passed in are literals
    // and must not be written to.
    void Add(const char* name, unsigned flags, sockaddr* address) {
        ifaddrs entry{};
        entry.ifa_name = const_cast<char*>(name);
        entry.ifa_flags = flags;
        entry.ifa_addr = address;
        entries.push_back(entry);
    }
    const ifaddrs* List() {
        // Linked only now, when all entries are in place. Writing i + 1 < size() avoids the
        // wraparound that size() - 1 would give on an empty list. The last entry keeps the null
        // ifa_next it was created with, which ends the list.
        for (std::size_t i = 0; i + 1 < entries.size(); ++i) entries[i].ifa_next = &entries[i + 1];
        return entries.empty() ? nullptr : &entries[0];
    }
};

// IFF_UP means the interface is switched on and IFF_RUNNING that it is operational. The "up
// without carrier" case sets only the first and must not count.
constexpr unsigned Up = IFF_UP | IFF_RUNNING;

}  // namespace

TEST(NetworkReachability, InterfacesDecide) {
    const struct {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*build)(FakeInterfaces&);
        bool reachable;
    } cases[] = {
        {"nothing", [](FakeInterfaces&) {}, false},
        {"loopback only", [](FakeInterfaces& f) { f.AddV4("lo", Up | IFF_LOOPBACK, "127.0.0.1"); }, false},
        {"ethernet down", [](FakeInterfaces& f) { f.AddV4("eth0", 0, "192.168.1.5"); }, false},
        {"up without carrier", [](FakeInterfaces& f) { f.AddV4("eth0", IFF_UP, "192.168.1.5"); }, false},
        {"up without address", [](FakeInterfaces& f) { f.Add("eth0", Up, nullptr); }, false},
        {"link-local IPv6 only", [](FakeInterfaces& f) { f.AddV6("wlan0", Up, "fe80::1"); }, false},
        {"IPv4 up", [](FakeInterfaces& f) {
             // Loopback comes first on purpose: the search has to go on past an interface that
             // does not count.
             f.AddV4("lo", Up | IFF_LOOPBACK, "127.0.0.1");
             f.AddV4("wlan0", Up, "10.0.0.7");
         }, true},
        {"global IPv6 up", [](FakeInterfaces& f) { f.AddV6("eth0", Up, "2001:db8::5"); }, true},
    };
    for (const auto& c : cases) {
        FakeInterfaces fake;
        c.build(fake);
        EXPECT_EQ(NetworkReachability::InterfacesReachable(fake.List()), c.reachable) << c.what;
    }
}

TEST(NetworkReachability, OfflineAndOverride) {
    NetworkReachability offline(true);
    EXPECT_TRUE(offline.IsForcedOffline());
    EXPECT_FALSE(offline.IsReachable());
    offline.SetOverride(true);
    EXPECT_TRUE(offline.IsReachable());
    offline.SetOverride(std::nullopt);
    EXPECT_FALSE(offline.IsReachable());

    NetworkReachability online;
    online.SetOverride(false);
    EXPECT_FALSE(online.IsReachable());
    // An empty optional does not equal false, so this also shows that an override is set.
    EXPECT_EQ(online.Override(), false);
    online.SetOverride(std::nullopt);
    // The test cannot know whether its machine has a network, so it compares with the system's own
    // answer.
    EXPECT_EQ(online.IsReachable(), NetworkReachability::SystemInterfacesReachable());
}

TEST(WebAddressOpener, OnlyHttpAndHttpsReachTheOpenerAsOneArgument) {
    // The opener records its arguments instead of starting a program, so no browser opens and the
    // exact argument list can be checked.
    std::vector<std::vector<std::string>> started;
    WebAddressOpener opener([&](const std::vector<std::string>& arguments) {
        started.push_back(arguments);
        return true;
    });
    // Full of characters that a shell would act on. The address must arrive unchanged as a single
    // argument after the program name.
    const std::string tricky = "https://example.com/a?b=1&c=$(rm%20-rf)';x";
    EXPECT_TRUE(opener.Open(tricky));
    EXPECT_TRUE(opener.Open("HTTP://example.com"));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", tricky}));

    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com", "https://",
                                "http:///path", "https://exa mple.com", "https://example.com/\n", "-https://x.org",
                                "mailto:a@b.c", "", "example.com"}) {
        EXPECT_FALSE(WebAddressOpener::IsAcceptable(refused)) << refused;
        EXPECT_THROW(opener.Open(refused), base::ArgumentException) << refused;
    }
    EXPECT_EQ(started.size(), 2u);  // nothing refused was started

    WebAddressOpener failing([](const std::vector<std::string>&) { return false; });
    // An acceptable address that fails to start gives false; exceptions are kept for addresses
    // that are refused.
    EXPECT_FALSE(failing.Open("https://example.com"));
    // The program does not exist, so the failure to run it has to find its way back to the caller.
    EXPECT_FALSE(WebAddressOpener::SpawnDetached({"lettrix-no-such-program-here"}));
    EXPECT_FALSE(WebAddressOpener::SpawnDetached({}));
}
