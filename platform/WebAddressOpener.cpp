/*
 * Checks that a web address is plain http or https with something where the host belongs, then
 * passes it to xdg-open through a replaceable launcher. Open refuses a bad address by throwing
 * before the launcher is called, and reports a failed start by returning false. The default
 * launcher spawns a detached process and leaves a background thread to reap it, so the caller does
 * not wait for the browser.
 */
#include "platform/WebAddressOpener.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"

extern char** environ;

namespace platform {

namespace {

constexpr std::size_t MaximumLength = 4096;

// `prefix` must be lower case, since only `text` is folded.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

WebAddressOpener::WebAddressOpener(Launcher launcher) : _launcher(std::move(launcher)) {
    if (!_launcher) _launcher = &WebAddressOpener::SpawnDetached;
}

bool WebAddressOpener::IsAcceptable(std::string_view address) {
    if (address.empty() || address.size() > MaximumLength) return false;
    // Read as unsigned, bytes of 0x80 and above pass; as signed char they would be negative and be
    // refused as control characters.
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7f) return false;
    std::string_view rest;
    if (StartsWithIgnoringCase(address, "https://"))
        rest = address.substr(8);
    else if (StartsWithIgnoringCase(address, "http://"))
        rest = address.substr(7);
    else
        return false;
    // A host must follow: not empty, not straight into a path, query or fragment.
    return !rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#' && rest.front() != '@';
}

bool WebAddressOpener::Open(const std::string& address) {
    if (!IsAcceptable(address)) throw base::ArgumentException("Only http and https addresses can be opened");
    // True means the program started, not that a browser showed the address.
    if (_launcher({"xdg-open", address})) return true;
    spdlog::warn("Could not start xdg-open to open a web address");
    return false;
}

bool WebAddressOpener::SpawnDetached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    // The pointers borrow from `arguments`, which outlives the spawn call. The casts only satisfy
    // the C signature, and the list must end with a null.
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // A child inherits the blocked and ignored signals of its parent. Clearing the mask and
    // restoring default actions keeps this program's signal setup out of the opener.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);
    pid_t child = 0;
    const int result = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself and does not report through errno. The actions
    // and attributes are already destroyed here, so both outcomes release them.
    if (result != 0) return false;
    // The opener may run as long as the browser does; collect it without holding up the frame.
    std::thread([child] {
        // The process id is captured by value because this function returns at once. Without the
        // wait, each finished opener would stay a zombie; an interrupted wait is retried.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace platform
