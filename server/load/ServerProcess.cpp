/*
 * Starts a server as a child process, learns its address from the first line it prints, and stops
 * it again; also reads a process's resident memory from /proc. The SpawnedServer constructor waits
 * for that line and then hands the pipe to a thread that discards further output. Running and Stop
 * share _reaped, which records that the child has been waited for, so that its pid is not
 * signalled afterwards. The destructor stops the child, then the thread, then closes the pipe.
 */
#include "server/load/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/Exceptions.h"

extern char** environ;

namespace load {

namespace {

constexpr std::size_t LongestFirstLine = 4096;
constexpr std::string_view Listening = "listening on ";

}  // namespace

// The descriptor stays tied to this process, so a later process given the same pid is not measured
// by mistake. A failed open shows up as an empty result from Kb.
ResidentMemory::ResidentMemory(pid_t pid)
    : _status(::open(("/proc/" + std::to_string(pid) + "/status").c_str(), O_RDONLY | O_CLOEXEC)) {}

ResidentMemory::~ResidentMemory() {
    if (_status >= 0) ::close(_status);
}

std::optional<long> ResidentMemory::Kb() const {
    if (_status < 0) return std::nullopt;
    char text[8192];
    // Reading from offset 0 fetches fresh figures on each call without reopening the file; the
    // spare byte holds the terminator.
    const ssize_t got = ::pread(_status, text, sizeof text - 1, 0);
    if (got <= 0) return std::nullopt;
    text[got] = '\0';
    // The leading newline matches the field only at the start of a line. It and "VmRSS:" make the
    // 7 characters skipped below, and strtol then passes over the blanks and stops before " kB".
    const char* line = std::strstr(text, "\nVmRSS:");
    if (!line) return std::nullopt;
    char* end = nullptr;
    const long kb = std::strtol(line + 7, &end, 10);
    if (end == line + 7) return std::nullopt;
    return kb;
}

SpawnedServer::SpawnedServer(const std::string& program, const std::string& dataFolder, const std::string& logFile,
                             std::chrono::milliseconds wait) {
    int pipe[2];
    // Close-on-exec keeps both pipe ends out of the new program; the dup2 below gives it a copy as
    // stdout without that flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw base::Exception(std::string("no pipe for the server: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Port 0 asks for any free port, which is why the real address must be read back from the
    // first line.
    std::vector<std::string> arguments{program, "--listen", "127.0.0.1:0", "--data", dataFolder};
    std::vector<char*> argv;
    // argv points into these strings, so arguments must not change or go away before the spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // A group of its own: a Ctrl-C at the terminal reaches the tool, which then stops the server itself.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = ::posix_spawn(&_pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    // With the parent's write end closed, read reports end of file once the server exits.
    _output = pipe[0];
    if (failed != 0) {
        ::close(_output);
        throw base::Exception("cannot start the server '" + program + "': " + std::strerror(failed));
    }

    // The first line, within `wait`.
    std::string line;
    // One deadline covers the whole line, so output trickling in does not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string failure;
    while (failure.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = "the server said nothing within " + std::to_string(wait.count()) + " ms";
            break;
        }
        pollfd watched{_output, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check above.
        if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t got = ::read(_output, chunk, sizeof chunk);
        if (got <= 0) {
            failure = "the server ended before saying where it listens";
            break;
        }
        line.append(chunk, static_cast<std::size_t>(got));
        const std::size_t end = line.find('\n');
        if (end != std::string::npos) {
            line.resize(end);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(Listening, 0) != 0) failure = "the server's first line is not \"listening on <address>\"";
            else _url = line.substr(Listening.size());
            break;
        }
        if (line.size() > LongestFirstLine) failure = "the server's first line is too long";
    }
    if (!failure.empty()) {
        // The destructor does not run when a constructor throws, so the child and the pipe are
        // released here.
        Stop(std::chrono::milliseconds(2000));
        ::close(_output);
        throw base::Exception(failure);
    }
    _drain = std::thread([this] { Drain(); });
}

SpawnedServer::~SpawnedServer() {
    Stop(std::chrono::milliseconds(5000));
    _stopDraining = true;
    // Drain still uses _output, so the thread must finish before the pipe is closed.
    if (_drain.joinable()) _drain.join();
    if (_output >= 0) ::close(_output);
}

// Asking also reaps: WNOHANG collects an ended child without blocking, and ECHILD means there is
// none left to wait for.
bool SpawnedServer::Running() {
    if (_reaped) return false;
    int status = 0;
    const pid_t ended = ::waitpid(_pid, &status, WNOHANG);
    if (ended == _pid || (ended < 0 && errno == ECHILD)) _reaped = true;
    return !_reaped;
}

// Returns false if the server had already ended, true if this call saw it end. It sends SIGTERM,
// checks every 10 ms during the grace time, then sends SIGKILL and waits. The pid cannot be reused
// meanwhile, because the child is not yet reaped.
bool SpawnedServer::Stop(std::chrono::milliseconds grace) {
    if (!Running()) return false;
    ::kill(_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!Running()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(_pid, SIGKILL);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    _reaped = true;
    return true;
}

// Keeps the pipe from filling up, which would block the server in a write to stdout.
void SpawnedServer::Drain() {
    char chunk[4096];
    while (!_stopDraining) {
        pollfd watched{_output, POLLIN, 0};
        // The 100 ms limit lets the loop notice _stopDraining even when the server prints nothing.
        if (::poll(&watched, 1, 100) <= 0) continue;
        if (::read(_output, chunk, sizeof chunk) <= 0) return;
    }
}

}  // namespace load
