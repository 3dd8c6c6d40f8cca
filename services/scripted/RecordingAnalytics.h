#pragma once
// The analytics double that keeps what it is told, for tests and UI scripts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/AnalyticsService.h"

namespace engine {

// Keeps every call in memory for tests.
class RecordingAnalytics final : public AnalyticsService {
public:
    void Initialize() override;
    void SetCustomId(const std::string& customId) override;
    void AddProgressionEvent(ProgressionStatus status, const std::string& progression) override;
    void AddAdEvent(const AdEvent& event) override;

    // How many times Initialize ran.
    int InitializeCount() const { return _initializeCount; }
    // The custom id last set (empty when none).
    const std::string& CustomId() const { return _customId; }
    // The progression events in the order reported.
    const std::vector<ProgressionEvent>& ProgressionEvents() const { return _progressions; }
    // The ad events in the order reported.
    const std::vector<AdEvent>& AdEvents() const { return _adEvents; }
    // Every event as the desktop build would write it, without timestamps, in the order reported.
    const std::vector<nlohmann::ordered_json>& Records() const { return _records; }
    // Forgets everything recorded.
    void Clear();

private:
    int _initializeCount = 0;
    std::string _customId;
    std::vector<ProgressionEvent> _progressions;
    std::vector<AdEvent> _adEvents;
    std::vector<nlohmann::ordered_json> _records;
};

}  // namespace engine
