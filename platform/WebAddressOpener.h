#pragma once
// Opens web addresses in the user's browser, accepting only http and https.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Hands accepted addresses to the desktop's opener (xdg-open), as one argument and without a shell.
class WebAddressOpener {
public:
    // Starts a program: the first argument is its name (found on PATH); true when it started.
    using Launcher = std::function<bool(const std::vector<std::string>& arguments)>;

    // An opener that starts programs with `launcher`, or with SpawnDetached when none is given.
    explicit WebAddressOpener(Launcher launcher = {});

    // Whether `address` is an http or https address with a host, free of spaces and control characters.
    static bool IsAcceptable(std::string_view address);
    // Opens `address`; false when the opener could not be started. Throws base::ArgumentException
    // for an address IsAcceptable refuses (nothing is started).
    bool Open(const std::string& address);
    // Starts `arguments` as a process of its own session with stdin from /dev/null, reaped in the
    // background; true when it started.
    static bool SpawnDetached(const std::vector<std::string>& arguments);

private:
    Launcher _launcher;
};

}  // namespace platform
