/*
 * Turns progression, advertisement and initialisation calls into JSON records and appends each to
 * a file as one line. The Describe functions fix the member order and take their enum texts from
 * ToWireName; Append then adds the time and writes. The custom id is read when a record is built,
 * so SetCustomId affects later lines only and must come before Initialize if the initialise record
 * is to carry the id.
 */
#include "services/AnalyticsService.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include <spdlog/spdlog.h>

namespace engine {

std::string_view ToWireName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start: return "start";
        case ProgressionStatus::Complete: return "complete";
        case ProgressionStatus::Fail: return "fail";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "unknown";
}

std::string_view ToWireName(AdAction action) {
    switch (action) {
        case AdAction::Request: return "request";
        case AdAction::Loaded: return "loaded";
        case AdAction::Show: return "show";
        case AdAction::Clicked: return "clicked";
        case AdAction::FailedShow: return "failed_show";
        case AdAction::RewardReceived: return "reward_received";
        case AdAction::Undefined: return "undefined";
    }
    return "unknown";
}

std::string_view ToWireName(AdType type) {
    switch (type) {
        case AdType::Banner: return "banner";
        case AdType::Interstitial: return "interstitial";
        case AdType::RewardedVideo: return "rewarded_video";
    }
    return "unknown";
}

nlohmann::ordered_json DescribeProgressionEvent(const ProgressionEvent& event, const std::string& customId) {
    // An ordered_json keeps insertion order, so the order of these assignments is the order in the
    // written line.
    nlohmann::ordered_json record;
    record["event"] = "progression";
    record["userId"] = customId;
    record["status"] = ToWireName(event.Status);
    record["progression"] = event.Progression;
    return record;
}

nlohmann::ordered_json DescribeAdEvent(const AdEvent& event, const std::string& customId) {
    nlohmann::ordered_json record;
    record["event"] = "ad";
    record["userId"] = customId;
    record["action"] = ToWireName(event.Action);
    record["adType"] = ToWireName(event.Type);
    record["network"] = event.NetworkName;
    record["placement"] = event.Placement;
    return record;
}

nlohmann::ordered_json DescribeInitialize(const std::string& customId) {
    nlohmann::ordered_json record;
    record["event"] = "initialize";
    record["userId"] = customId;
    return record;
}

DesktopAnalytics::DesktopAnalytics(std::filesystem::path dataFolder, UtcClock clock)
    : _path(std::move(dataFolder) / "analytics.jsonl"), _clock(std::move(clock)) {
    // An empty std::function would throw std::bad_function_call when Append reads the time.
    if (!_clock) _clock = [] { return std::chrono::system_clock::now(); };
}

void DesktopAnalytics::Initialize() { Append(DescribeInitialize(_customId)); }

void DesktopAnalytics::SetCustomId(const std::string& customId) { _customId = customId; }

void DesktopAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression) {
    Append(DescribeProgressionEvent({status, progression}, _customId));
}

void DesktopAnalytics::AddAdEvent(const AdEvent& event) { Append(DescribeAdEvent(event, _customId)); }

void DesktopAnalytics::Append(nlohmann::ordered_json record) {
    // The timestamp leads the line; the rest keeps the record's own order.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(_clock().time_since_epoch()).count();
    // Starting level3 at 1.5 seconds past the epoch with no id set gives
    // {"timestamp":1500,"event":"progression","userId":"","status":"start","progression":"level3"}.
    nlohmann::ordered_json line;
    line["timestamp"] = static_cast<std::int64_t>(milliseconds);
    for (auto& [key, value] : record.items()) line[key] = std::move(value);

    std::string text;
    try {
        // Event texts come from the game, but a stray invalid UTF-8 byte must not stop the line.
        text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } catch (const std::exception& e) {
        spdlog::warn("An analytics event could not be written as JSON: {}", e.what());
        return;
    }
    // The dump is compact and escapes line breaks inside strings, so this is the line's only
    // newline.
    text.push_back('\n');

    // Cleared so that the warning below cannot report an error left behind by an earlier,
    // unrelated call.
    errno = 0;
    // Append mode keeps the earlier lines, and binary mode stops Windows from writing "\r\n".
    std::ofstream out(_path, std::ios::binary | std::ios::app);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing here brings a buffered write error to light before the check below, not in the
    // destructor.
    if (out) out.flush();
    if (!out) {
        if (!_failureLogged) {
            const int error = errno;
            spdlog::warn("Analytics events cannot be written to {} ({}); they are dropped", _path.string(),
                         error != 0 ? std::strerror(error) : "write failed");
            _failureLogged = true;
        }
        return;
    }
    _failureLogged = false;
}

}  // namespace engine
