#pragma once
// Starts the real game server for a test: `--listen 127.0.0.1:0 --data <folder>` plus the test's
// own arguments, reads the port from its first stdout line ("listening on http://ADDR:PORT/lettrix/")
// and stops it at the end (SIGTERM, then SIGKILL). Its stderr goes to a log file beside the data
// folder, quoted when it fails to start. POSIX only.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// How to start the server: which program, with what, on which folder.
struct ServerProcessOptions {
#ifdef LETTRIX_SERVER_BINARY
    std::filesystem::path Binary = LETTRIX_SERVER_BINARY;
#else
    std::filesystem::path Binary;
#endif
    std::vector<std::string> ExtraArguments;
    // Empty: a fresh temporary folder of its own, removed by the destructor.
    std::filesystem::path DataFolder;
    std::chrono::milliseconds StartTimeout{std::chrono::seconds(20)};
};

class ServerProcess {
public:
    using Options = ServerProcessOptions;

    // Starts the server; throws std::runtime_error (with the server's log) when it does not come up.
    explicit ServerProcess(Options options = {}) : _options(std::move(options)) {
        static std::atomic<int> serial{0};
        _scratch = std::filesystem::temp_directory_path() /
                   ("lettrix-server-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(_scratch);
        std::filesystem::create_directories(_scratch);
        if (_options.DataFolder.empty()) _options.DataFolder = _scratch / "data";
        _log = _scratch / "server.log";
        Start(0);
    }
    ~ServerProcess() {
        Stop();
        std::error_code ignored;
        std::filesystem::remove_all(_scratch, ignored);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // "http://127.0.0.1:PORT/lettrix/" as the server printed it.
    const std::string& BaseUrl() const { return _baseUrl; }
    unsigned short Port() const { return _port; }
    const std::filesystem::path& DataFolder() const { return _options.DataFolder; }
    pid_t Pid() const { return _pid; }
    // Everything the server wrote to stderr so far.
    std::string Log() const {
        std::ifstream in(_log);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Ends the server at once (SIGKILL), as a crash would.
    void Kill() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGKILL);
        Reap();
    }
    // SIGTERM, SIGKILL after a few seconds; returns the wait status (-1 when it was not running).
    int Stop() {
        if (_pid <= 0) return -1;
        ::kill(_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (::waitpid(_pid, &status, WNOHANG) == _pid) {
                Forget();
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::kill(_pid, SIGKILL);
        return Reap();
    }
    // Stops the server if it runs and starts it again on the same data folder, on the same port
    // when that is still free (else on a new one).
    void Restart() {
        const unsigned short port = _port;
        Stop();
        try {
            Start(port);
        } catch (const std::runtime_error&) {
            Start(0);
        }
    }
    // Whether the process is still there.
    bool IsRunning() {
        if (_pid <= 0) return false;
        int status = 0;
        if (::waitpid(_pid, &status, WNOHANG) == _pid) {
            Forget();
            return false;
        }
        return true;
    }

private:
    void Start(unsigned short port) {
        if (_options.Binary.empty()) throw std::runtime_error("ServerProcess: no server program given");
        std::vector<std::string> arguments{_options.Binary.string(), "--listen", "127.0.0.1:" + std::to_string(port),
                                           "--data", _options.DataFolder.string()};
        arguments.insert(arguments.end(), _options.ExtraArguments.begin(), _options.ExtraArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);

        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("ServerProcess: no pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, _log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("ServerProcess: cannot start " + _options.Binary.string());
        }
        _pid = pid;
        _stdout = out[0];

        std::string line;
        std::string failure;
        const auto deadline = std::chrono::steady_clock::now() + _options.StartTimeout;
        while (failure.empty() && line.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                failure = "no first line within " + std::to_string(_options.StartTimeout.count()) + " ms";
                break;
            }
            pollfd wait{_stdout, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[256];
            const ssize_t n = ::read(_stdout, chunk, sizeof chunk);
            if (n <= 0) failure = "it ended before printing where it listens";
            else line.append(chunk, static_cast<std::size_t>(n));
        }
        const std::string prefix = "listening on ";
        const std::string first = line.substr(0, line.find('\n'));
        const std::size_t colon = first.rfind(':');
        if (failure.empty() && (!first.starts_with(prefix) || colon == std::string::npos))
            failure = "its first line is '" + first + "'";
        if (!failure.empty()) {
            Kill();
            throw std::runtime_error("ServerProcess: " + _options.Binary.filename().string() + " did not start: " + failure +
                                     "\n--- its log ---\n" + Log());
        }
        _baseUrl = first.substr(prefix.size());
        _port = static_cast<unsigned short>(std::stoi(first.substr(colon + 1)));
    }

    int Reap() {
        int status = -1;
        ::waitpid(_pid, &status, 0);
        Forget();
        return status;
    }
    void Forget() {
        _pid = -1;
        if (_stdout >= 0) ::close(_stdout);
        _stdout = -1;
    }

    Options _options;
    std::filesystem::path _scratch;
    std::filesystem::path _log;
    pid_t _pid = -1;
    int _stdout = -1;
    std::string _baseUrl;
    unsigned short _port = 0;
};
