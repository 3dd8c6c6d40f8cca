#pragma once
// Analytics: progression and advertisement events and a custom user id. The desktop build appends
// one JSON line per event to a file in the data folder; tests record the events in memory (scripted/).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/AdvertisingTypes.h"

namespace engine {

// Where a player stands in a progression (a level played).
enum class ProgressionStatus {
    Start,
    Complete,
    Fail,
};

// What happened to an advertisement, as the ad events report it.
enum class AdAction {
    Request,
    Loaded,
    Show,
    Clicked,
    FailedShow,
    RewardReceived,
    Undefined,
};

// One progression event: a level started, won or lost.
struct ProgressionEvent {
    ProgressionStatus Status = ProgressionStatus::Start;
    std::string Progression;  // e.g. "level3"
    bool operator==(const ProgressionEvent&) const = default;
};

// One advertisement event.
struct AdEvent {
    AdAction Action = AdAction::Undefined;
    AdType Type = AdType::Banner;
    std::string NetworkName;  // the advertising network's name
    std::string Placement;    // e.g. "show_rewarded_ad"
    bool operator==(const AdEvent&) const = default;
};

// The wire name of a status: "start", "complete", "fail".
std::string_view ToWireName(ProgressionStatus status);
// The wire name of an action: "request", "loaded", "show", "clicked", "failed_show", "reward_received", "undefined".
std::string_view ToWireName(AdAction action);
// The wire name of an ad type: "banner", "interstitial", "rewarded_video".
std::string_view ToWireName(AdType type);

// The analytics service as the game uses it. Main thread only; never throws into the game.
class AnalyticsService {
public:
    virtual ~AnalyticsService() = default;
    // Starts (or restarts, after a new custom id) the service.
    virtual void Initialize() = 0;
    // Sets the custom user id sent with every later event ("TavrinUser{0}").
    virtual void SetCustomId(const std::string& customId) = 0;
    // Reports a progression event.
    virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression) = 0;
    // Reports an advertisement event.
    virtual void AddAdEvent(const AdEvent& event) = 0;
};

// Builds the record of an initialisation without its timestamp (members in a fixed order).
nlohmann::ordered_json DescribeInitialize(const std::string& customId);
// Builds the record of an event without its timestamp (members in a fixed order).
nlohmann::ordered_json DescribeProgressionEvent(const ProgressionEvent& event, const std::string& customId);
// Builds the record of an ad event without its timestamp (members in a fixed order).
nlohmann::ordered_json DescribeAdEvent(const AdEvent& event, const std::string& customId);

// Appends every event as one JSON line to "analytics.jsonl" in a folder:
//   {"timestamp": UTC milliseconds since 1970, "event": "initialize" | "progression" | "ad",
//    "userId": the custom id ("" before one is set), then "status", "progression" or
//    "action", "adType", "network", "placement"}
// Write failures are logged (once until the next successful write) and otherwise ignored.
class DesktopAnalytics final : public AnalyticsService {
public:
    // Reads UTC time for the timestamps.
    using UtcClock = std::function<std::chrono::system_clock::time_point()>;

    // Writes to `dataFolder`/"analytics.jsonl", stamping lines with `clock` (the system clock when none).
    explicit DesktopAnalytics(std::filesystem::path dataFolder, UtcClock clock = {});

    void Initialize() override;
    void SetCustomId(const std::string& customId) override;
    void AddProgressionEvent(ProgressionStatus status, const std::string& progression) override;
    void AddAdEvent(const AdEvent& event) override;

    // The file the lines go to.
    const std::filesystem::path& FilePath() const { return _path; }
    // The custom id in force.
    const std::string& CustomId() const { return _customId; }

private:
    void Append(nlohmann::ordered_json record);

    std::filesystem::path _path;
    UtcClock _clock;
    std::string _customId;
    bool _failureLogged = false;
};

}  // namespace engine
