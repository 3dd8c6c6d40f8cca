#pragma once
// Collects what the default logger writes while it lives, for tests that check a log line.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

class LogCapture {
public:
    LogCapture() : _previous(spdlog::default_logger()) { _sink = Reset(); }
    ~LogCapture() { spdlog::set_default_logger(_previous); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines logged so far, oldest first, as "level: message".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines = _sink->last_formatted();
        for (auto& line : lines)
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        return lines;
    }
    // The first line holding every one of `pieces`, or empty.
    std::string LineWith(const std::vector<std::string>& pieces) const {
        for (const auto& line : Lines())
            if (std::all_of(pieces.begin(), pieces.end(),
                            [&line](const std::string& piece) { return line.find(piece) != std::string::npos; }))
                return line;
        return {};
    }
    // Forgets the lines logged so far.
    void Clear() { _sink = Reset(); }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> Reset() {
        auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
        sink->set_pattern("%l: %v");
        auto logger = std::make_shared<spdlog::logger>("capture", sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(std::move(logger));
        return sink;
    }

    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
    std::shared_ptr<spdlog::logger> _previous;
};
