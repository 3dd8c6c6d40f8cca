#pragma once
// The game server process the load tool watches: its resident memory, and a server it starts and
// stops itself.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace load {

// The resident memory of one process, from VmRSS of /proc/<pid>/status. The file stays open from
// the constructor on, so that a reading late in a run does not need a file descriptor then.
class ResidentMemory {
public:
    explicit ResidentMemory(pid_t pid);
    ~ResidentMemory();
    ResidentMemory(const ResidentMemory&) = delete;
    ResidentMemory& operator=(const ResidentMemory&) = delete;

    // KiB now; empty when the process has gone or says no VmRSS.
    std::optional<long> Kb() const;

private:
    int _status = -1;
};

// `program --listen 127.0.0.1:0 --data <folder>`, started by the constructor, which returns once the
// server's first stdout line "listening on <url>" has come; the rest of its stdout is read and
// dropped, its stderr goes to `logFile` ("" drops it). Stopped by Stop() or the destructor.
class SpawnedServer {
public:
    // Throws base::Exception when the program cannot start, ends, or says nothing usable within `wait`.
    SpawnedServer(const std::string& program, const std::string& dataFolder, const std::string& logFile,
                  std::chrono::milliseconds wait);
    ~SpawnedServer();
    SpawnedServer(const SpawnedServer&) = delete;
    SpawnedServer& operator=(const SpawnedServer&) = delete;

    pid_t Pid() const { return _pid; }
    // The address from the first line, as the server wrote it.
    const std::string& Url() const { return _url; }
    // Whether the process has not ended yet.
    bool Running();
    // SIGTERM, then SIGKILL when it is still there after `grace`; reaps it. Returns whether it
    // was still running when asked to stop.
    bool Stop(std::chrono::milliseconds grace);

private:
    void Drain();

    pid_t _pid = -1;
    int _output = -1;
    bool _reaped = false;
    std::string _url;
    std::atomic<bool> _stopDraining{false};
    std::thread _drain;
};

}  // namespace load
