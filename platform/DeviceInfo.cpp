/*
 * Gathers facts about the machine from system files, SDL and the C library, and keeps a random
 * identifier in the data folder. The constructor reads the fixed facts once, while screen, safe
 * area and language are worked out on each call, with overrides first. The identifier is read if
 * well-formed, else published by hard link, so that racing processes settle on one value.
 */
#include "platform/DeviceInfo.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/KeptCopies.h"
#include "platform/SystemLanguage.h"

#ifndef LETTRIX_VERSION
// Used when the build does not define a version.
#define LETTRIX_VERSION "0.0.0"
#endif

namespace platform {

namespace {

constexpr ScreenFacts FallbackScreen{1080, 1920, 160};

std::string Trim(std::string text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && isSpace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

// Returns at most the first 256 bytes, trimmed. A missing or unreadable file gives an empty
// string, which callers treat as not known.
std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text(256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Short files fill only part of the buffer, so the unread zero bytes are cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return Trim(text);
}

std::string MachineModel() {
    const std::filesystem::path dmi = "/sys/devices/virtual/dmi/id";
    const std::string vendor = ReadSmallFile(dmi / "sys_vendor");
    const std::string product = ReadSmallFile(dmi / "product_name");
    // The vendor is added only when the product does not already start with it: "Acme" and "Acme
    // Book" give "Acme Book", while "Acme" and "Book" give "Acme Book" too. An empty vendor
    // matches as a prefix, leaving the product alone.
    std::string model = product.rfind(vendor, 0) == 0 ? product : Trim(vendor + " " + product);
    if (!model.empty()) return model;
    utsname system{};
    if (::uname(&system) == 0) return system.machine;
    return "unknown";
}

std::string HostName() {
    char name[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even if a long name is cut.
    if (::gethostname(name, sizeof name - 1) != 0 || !name[0]) return "unknown";
    return name;
}

// Returns the first readable total among the graphics entries, so with several cards the directory
// order decides. The file holds bytes: 8589934592 becomes 8192 megabytes. Entries without the
// file, or with text that is no number, are passed over.
int VideoMemoryMegabytes() {
    std::error_code error;
    for (std::filesystem::directory_iterator it("/sys/class/drm", error), end; !error && it != end; it.increment(error)) {
        const std::string text = ReadSmallFile(it->path() / "device" / "mem_info_vram_total");
        if (text.empty()) continue;
        try {
            return static_cast<int>(std::stoull(text) / (1024 * 1024));
        } catch (const std::exception&) {
        }
    }
    return 0;
}

// Accepts more than NewIdentifier makes: letters, digits and hyphens up to 128 characters, so a
// stored identifier in another form, such as one with hyphens, is kept.
bool IsWellFormedIdentifier(const std::string& text) {
    if (text.empty() || text.size() > 128) return false;
    for (unsigned char c : text)
        if (!std::isalnum(c) && c != '-') return false;
    return true;
}

std::string NewIdentifier() {
    std::random_device source;
    static constexpr char Digits[] = "0123456789abcdef";
    std::string identifier;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t word = source();
        // Each 32-bit word gives eight digits, lowest four bits first, so 0x1234abcd adds
        // "dcba4321"; four words make 32 digits.
        for (int j = 0; j < 8; ++j, word >>= 4) identifier += Digits[word & 0xf];
    }
    return identifier;
}

// Writes a fresh file and links it into place only when no file is there yet, so the first
// writer's identifier is the one everybody reads.
bool CreateExclusively(const std::filesystem::path& file, const std::string& contents) {
    auto temporary = file;
    // The process id keeps racing processes from writing to the same temporary file.
    temporary += "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw base::Exception("Cannot create " + file.string() + ": " + std::strerror(errno));
    // The contents are synced before the link below, so the final name does not appear ahead of
    // its data.
    const bool written = ::write(fd, contents.data(), contents.size()) == static_cast<ssize_t>(contents.size()) &&
                         ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throw base::Exception("Cannot write " + file.string() + ": " + std::strerror(writeError));
    }
    // Unlike a rename, link fails with EEXIST when the name is taken, which is what lets the first
    // writer win.
    const bool linked = ::link(temporary.c_str(), file.c_str()) == 0;
    // Saved now because the unlink that follows may change errno.
    const int linkError = errno;
    ::unlink(temporary.c_str());
    if (linked) return true;
    if (linkError == EEXIST) return false;
    throw base::Exception("Cannot create " + file.string() + ": " + std::strerror(linkError));
}

}  // namespace

std::string DeviceInfo::ReadOrCreateIdentifier(const std::filesystem::path& file) {
    // A lost race returns to the top to read the winner's file. The limit ends the loop if the
    // file keeps vanishing or turning up malformed.
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::error_code error;
        if (std::filesystem::exists(file, error)) {
            const std::string stored = ReadSmallFile(file);
            if (IsWellFormedIdentifier(stored)) return stored;
            // An earlier malformed copy is never overwritten by this one.
            const auto aside = KeepAside(file, AsideMode::Move);
            spdlog::error("The device identifier file {} is malformed; kept as {} and making a new one",
                          file.string(), aside.string());
        }
        const std::string identifier = NewIdentifier();
        if (CreateExclusively(file, identifier + "\n")) return identifier;
        // Another process made it first: read theirs.
    }
    throw base::Exception("Cannot settle the device identifier in " + file.string());
}

DeviceInfo::DeviceInfo(const std::filesystem::path& dataFolder)
    : _model(MachineModel()),
      _name(HostName()),
      _uniqueIdentifier(ReadOrCreateIdentifier(dataFolder / "device-id")),
      _systemMemory(SDL_GetSystemRAM()),
      _graphicsMemory(VideoMemoryMegabytes()) {}

ScreenFacts DeviceInfo::Screen() const {
    if (_screenOverride) return *_screenOverride;
    if (_backend) return _backend->Screen();
    return FallbackScreen;
}

SafeArea DeviceInfo::GetSafeArea() const {
    if (_safeAreaOverride) return *_safeAreaOverride;
    // Built on Screen(), so a screen override or an attached backend changes the safe area too;
    // with neither it is 1080 by 1920.
    const ScreenFacts screen = Screen();
    return {0, 0, static_cast<float>(screen.Width), static_cast<float>(screen.Height)};
}

int DeviceInfo::SystemLanguage() const { return _languageOverride ? *_languageOverride : SystemLanguageId(); }

const char* DeviceInfo::PlatformName() { return SDL_GetPlatform(); }

const char* DeviceInfo::ApplicationVersion() { return LETTRIX_VERSION; }

}  // namespace platform
