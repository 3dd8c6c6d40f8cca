/*
 * Stores each call twice, as the typed event and as the JSON record built by the Describe
 * functions that DesktopAnalytics also uses, stamped with the custom id in force at that moment.
 */
#include "services/scripted/RecordingAnalytics.h"


namespace engine {

void RecordingAnalytics::Initialize() {
    ++_initializeCount;
    _records.push_back(DescribeInitialize(_customId));
}

void RecordingAnalytics::SetCustomId(const std::string& customId) { _customId = customId; }

void RecordingAnalytics::AddProgressionEvent(ProgressionStatus status, const std::string& progression) {
    _progressions.push_back({status, progression});
    _records.push_back(DescribeProgressionEvent(_progressions.back(), _customId));
}

void RecordingAnalytics::AddAdEvent(const AdEvent& event) {
    _adEvents.push_back(event);
    _records.push_back(DescribeAdEvent(event, _customId));
}

// Also drops the custom id, so later records carry an empty userId until SetCustomId runs again.
void RecordingAnalytics::Clear() {
    _initializeCount = 0;
    _customId.clear();
    _progressions.clear();
    _adEvents.clear();
    _records.clear();
}

}  // namespace engine
