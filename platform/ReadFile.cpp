#include "platform/ReadFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Closes the descriptor on every way out.
struct Descriptor {
    int Fd;
    ~Descriptor() {
        if (Fd >= 0) ::close(Fd);
    }
};

}  // namespace

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.Fd < 0) return std::nullopt;
    struct stat facts {};
    if (::fstat(file.Fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return std::nullopt;
    // A file that reports its size is read to that size, normally by one read; one that reports 0
    // (kernel files) is read in growing steps until its end.
    const bool sized = facts.st_size > 0;
    std::string bytes(sized ? static_cast<std::size_t>(facts.st_size) : 4096, '\0');
    std::size_t end = 0;
    for (;;) {
        const ssize_t got = ::read(file.Fd, bytes.data() + end, bytes.size() - end);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        end += static_cast<std::size_t>(got);
        if (end == bytes.size()) {
            if (sized) break;
            bytes.resize(bytes.size() * 2);
        }
    }
    bytes.resize(end);
    return bytes;
}

}  // namespace platform
