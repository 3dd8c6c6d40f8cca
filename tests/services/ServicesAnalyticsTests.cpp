/*
 * Checks the analytics services by what they leave behind. The file-writing service gets a
 * temporary folder and a fake clock, so its output repeats exactly and whole lines can be compared
 * as text. One test seeds the file first, and another makes the path unwritable and watches the
 * default logger instead. The in-memory service is driven through the same calls and its lists are
 * read back.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "support/TempFolder.h"
#include "services/AnalyticsService.h"
#include "services/scripted/RecordingAnalytics.h"
#include "engine/LogConsole.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class AnalyticsFolder : public TempFolderTest {
protected:
    AnalyticsFolder() : TempFolderTest("analytics") {}

    // A missing file gives an empty vector, because the first getline fails. The newline that ends
    // the last record adds no empty entry.
    static std::vector<std::string> ReadLines(const fs::path& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

};

// 2023-11-14T22:13:20.123Z, advanced by one second per reading.
struct FakeUtcClock {
    std::chrono::system_clock::time_point now{std::chrono::milliseconds(1700000000123)};
    // Returns the reading before stepping: the first call gives 1700000000123 ms, the second
    // 1700000001123 ms. The state lives in the object, so each test's new clock starts from the
    // first value.
    std::chrono::system_clock::time_point operator()() {
        auto reading = now;
        now += std::chrono::seconds(1);
        return reading;
    }
};

TEST_F(AnalyticsFolder, WritesOneOrderedJsonLinePerEventStampedByTheClock) {
    DesktopAnalytics analytics(folder, FakeUtcClock{});
    analytics.Initialize();
    // Set between two Initialize calls to show an empty userId before it and the id after it. It
    // writes no line and takes no clock reading, as the first two timestamps are just 1000 ms
    // apart.
    analytics.SetCustomId("TavrinUser42");
    analytics.Initialize();
    analytics.AddProgressionEvent(ProgressionStatus::Start, "level3");
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "level4");
    analytics.AddProgressionEvent(ProgressionStatus::Fail, "level4");
    analytics.AddAdEvent({AdAction::Show, AdType::RewardedVideo, "DesktopSimulation", "show_rewarded_ad"});
    analytics.AddAdEvent({AdAction::FailedShow, AdType::Banner, "DesktopSimulation", "failedShow_banner_ad"});
    analytics.AddAdEvent({AdAction::RewardReceived, AdType::RewardedVideo, "Net", "earn_reward_ad"});
    // The placement names a rewarded ad while the type is interstitial: both must reach the file
    // as given, neither derived from the other.
    analytics.AddAdEvent({AdAction::Undefined, AdType::Interstitial, "Net", "adClosed_rewarded_ad"});

    EXPECT_EQ(analytics.FilePath(), folder / "analytics.jsonl");
    const std::vector<std::string> expected{
        R"({"timestamp":1700000000123,"event":"initialize","userId":""})",
        R"({"timestamp":1700000001123,"event":"initialize","userId":"TavrinUser42"})",
        R"({"timestamp":1700000002123,"event":"progression","userId":"TavrinUser42","status":"start","progression":"level3"})",
        R"({"timestamp":1700000003123,"event":"progression","userId":"TavrinUser42","status":"complete","progression":"level4"})",
        R"({"timestamp":1700000004123,"event":"progression","userId":"TavrinUser42","status":"fail","progression":"level4"})",
        R"({"timestamp":1700000005123,"event":"ad","userId":"TavrinUser42","action":"show","adType":"rewarded_video","network":"DesktopSimulation","placement":"show_rewarded_ad"})",
        R"({"timestamp":1700000006123,"event":"ad","userId":"TavrinUser42","action":"failed_show","adType":"banner","network":"DesktopSimulation","placement":"failedShow_banner_ad"})",
        R"({"timestamp":1700000007123,"event":"ad","userId":"TavrinUser42","action":"reward_received","adType":"rewarded_video","network":"Net","placement":"earn_reward_ad"})",
        R"({"timestamp":1700000008123,"event":"ad","userId":"TavrinUser42","action":"undefined","adType":"interstitial","network":"Net","placement":"adClosed_rewarded_ad"})",
    };
    EXPECT_EQ(ReadLines(analytics.FilePath()), expected);
}

TEST_F(AnalyticsFolder, AppendsToAnExistingFileAndKeepsBadTextFromBreakingTheLine) {
    { std::ofstream(folder / "analytics.jsonl") << R"({"timestamp":1,"event":"initialize","userId":""})" << '\n'; }
    DesktopAnalytics analytics(folder, FakeUtcClock{});
    // Nine bytes: five letters, 0xFF, a quote, a 1 and a line feed. 0xFF is never valid in UTF-8,
    // and a raw quote or line feed would break a JSON string.
    analytics.AddProgressionEvent(ProgressionStatus::Start, std::string("level\xff\"1\n", 9));

    const auto lines = ReadLines(folder / "analytics.jsonl");
    // Two entries mean that the seeded line survived and the line feed was escaped; a raw one
    // would split the record into a third entry.
    ASSERT_EQ(lines.size(), 2u);
    const auto record = nlohmann::ordered_json::parse(lines[1]);
    // EF BF BD is U+FFFD, the replacement character, in place of the single 0xFF byte.
    EXPECT_EQ(record["progression"], "level\xEF\xBF\xBD\"1\n");
}

TEST_F(AnalyticsFolder, AnUnwritableFolderNeverThrowsAndIsLoggedOnceUntilWritingWorksAgain) {
    // A folder path that runs through a regular file cannot be written, whoever runs the test.
    const auto blocker = folder / "blocker";
    { std::ofstream(blocker) << "not a folder"; }
    auto console = std::make_shared<LogConsole>(20);
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("analytics-test", console));

    DesktopAnalytics analytics(blocker / "data", FakeUtcClock{});
    EXPECT_NO_THROW({
        analytics.Initialize();
        analytics.AddProgressionEvent(ProgressionStatus::Start, "level1");
        analytics.AddAdEvent({AdAction::Request, AdType::Banner, "Net", "request_banner_ad"});
    });
    // Restored before the checks: a failing ASSERT leaves the test at once, and later tests would
    // then still log into this console.
    spdlog::set_default_logger(previous);

    const auto lines = console->Lines();
    // Three calls could not write, yet one line is logged.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Level, spdlog::level::warn);
    EXPECT_NE(lines[0].Text.find("analytics.jsonl"), std::string::npos) << lines[0].Text;
}

TEST(RecordingAnalyticsTest, RecordsEveryCallInOrderWithTheDesktopRecords) {
    RecordingAnalytics analytics;
    analytics.Initialize();
    analytics.SetCustomId("TavrinUser7");
    analytics.AddProgressionEvent(ProgressionStatus::Complete, "level2");
    analytics.AddAdEvent({AdAction::Loaded, AdType::Interstitial, "Net", "loaded_interstitial_ad"});

    EXPECT_EQ(analytics.InitializeCount(), 1);
    EXPECT_EQ(analytics.CustomId(), "TavrinUser7");
    EXPECT_EQ(analytics.ProgressionEvents(),
              (std::vector<ProgressionEvent>{{ProgressionStatus::Complete, "level2"}}));
    EXPECT_EQ(analytics.AdEvents(),
              (std::vector<AdEvent>{{AdAction::Loaded, AdType::Interstitial, "Net", "loaded_interstitial_ad"}}));
    // Four calls leave three records, since SetCustomId adds none, so index 1 is the progression
    // event. It has no timestamp.
    ASSERT_EQ(analytics.Records().size(), 3u);
    EXPECT_EQ(analytics.Records()[1].dump(),
              R"({"event":"progression","userId":"TavrinUser7","status":"complete","progression":"level2"})");

    analytics.Clear();
    EXPECT_TRUE(analytics.Records().empty());
    EXPECT_EQ(analytics.InitializeCount(), 0);
}

}  // namespace
