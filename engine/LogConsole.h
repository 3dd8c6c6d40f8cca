#pragma once
// The in-game log console's store: an spdlog sink keeping the last lines (level, time, text) in a
// ring, with a shown flag and a change counter so that an overlay redraws only on change. Every
// line is passed through RedactSecrets before it is kept.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace engine {

// Replaces the values of secret-looking keys ("password", "token", "accessToken", "secret",
// "authCode", "cookie", "authorization"; any key whose name contains one of these, ignoring case)
// with "***" in JSON-ish text: "key": "value", key=value, key: value, escaped JSON inside a string,
// and object or array values. Everything else is kept as it stands.
std::string RedactSecrets(std::string_view text);

// Whether `key` names a secret by the rule of RedactSecrets.
bool IsSecretKey(std::string_view key);

// One kept line.
struct LogLine {
    std::chrono::system_clock::time_point Time;
    spdlog::level::level_enum Level = spdlog::level::info;
    std::string Logger;  // the logger's name (empty for the default logger)
    std::string Text;    // already redacted
};

// "HH:MM:SS.mmm L text" in UTC, L being the level's one-letter name: the console's row text.
std::string FormatLogLine(const LogLine& line);

// The console's sink. Thread-safe: spdlog may log from any thread; the overlay reads on the main thread.
// Attach it to a logger's sinks (e.g. spdlog::default_logger()->sinks().push_back(console)); it keeps
// every line that logger passes on, whatever its own level.
class LogConsole final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // The number of lines kept when none is given.
    static constexpr std::size_t DefaultCapacity = 200;

    // Keeps the last `capacity` lines; throws base::ArgumentException when it is 0.
    explicit LogConsole(std::size_t capacity = DefaultCapacity);

    // The kept lines, oldest first.
    std::vector<LogLine> Lines() const;
    // How many lines are kept now (at most Capacity).
    std::size_t Size() const;
    // How many lines are kept at most.
    std::size_t Capacity() const { return _capacity; }
    // Forgets every kept line.
    void Clear();

    // Shows the console.
    void Show() { SetShown(true); }
    // Hides the console.
    void Hide() { SetShown(false); }
    // Whether the console is shown.
    bool IsShown() const { return _shown.load(); }

    // Counts every change (a line kept, a clear, a show or hide that changed something); an overlay
    // redraws when the count differs from the one it drew.
    std::uint64_t ChangeCount() const { return _changes.load(); }

protected:
    void sink_it_(const spdlog::details::log_msg& message) override;
    void flush_() override {}

private:
    void SetShown(bool shown);

    const std::size_t _capacity;
    mutable std::mutex _linesMutex;  // guards _lines, so that readers need not take the sink's lock
    std::deque<LogLine> _lines;
    std::atomic<bool> _shown{false};
    std::atomic<std::uint64_t> _changes{0};
};

}  // namespace engine
