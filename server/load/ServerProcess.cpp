#include "server/load/ServerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "base/Exceptions.h"

extern char** environ;

namespace load {

namespace {

constexpr std::size_t LongestFirstLine = 4096;
constexpr std::string_view Listening = "listening on ";

}  // namespace

std::optional<long> ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        try {
            return std::stol(line.substr(6));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

SpawnedServer::SpawnedServer(const std::string& program, const std::string& dataFolder, const std::string& logFile,
                             std::chrono::milliseconds wait) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) throw base::Exception(std::string("no pipe for the server: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.empty() ? "/dev/null" : logFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<std::string> arguments{program, "--listen", "127.0.0.1:0", "--data", dataFolder};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int failed = ::posix_spawn(&_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    _output = pipe[0];
    if (failed != 0) {
        ::close(_output);
        throw base::Exception("cannot start the server '" + program + "': " + std::strerror(failed));
    }

    // The first line, within `wait`.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string failure;
    while (failure.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = "the server said nothing within " + std::to_string(wait.count()) + " ms";
            break;
        }
        pollfd watched{_output, POLLIN, 0};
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
        Stop(std::chrono::milliseconds(2000));
        ::close(_output);
        throw base::Exception(failure);
    }
    _drain = std::thread([this] { Drain(); });
}

SpawnedServer::~SpawnedServer() {
    Stop(std::chrono::milliseconds(5000));
    _stopDraining = true;
    if (_drain.joinable()) _drain.join();
    if (_output >= 0) ::close(_output);
}

bool SpawnedServer::Running() {
    if (_reaped) return false;
    int status = 0;
    const pid_t ended = ::waitpid(_pid, &status, WNOHANG);
    if (ended == _pid || (ended < 0 && errno == ECHILD)) _reaped = true;
    return !_reaped;
}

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

void SpawnedServer::Drain() {
    char chunk[4096];
    while (!_stopDraining) {
        pollfd watched{_output, POLLIN, 0};
        if (::poll(&watched, 1, 100) <= 0) continue;
        if (::read(_output, chunk, sizeof chunk) <= 0) return;
    }
}

}  // namespace load
