/*
 * Checks a bounded log console that serves as an spdlog sink, and the redaction applied to the
 * lines it keeps. A test creates a console, hands it to a logger and writes through that logger,
 * then reads the kept lines back from the console. Once the capacity is reached, a new line pushes
 * out the oldest. A change counter runs alongside, so that a display can tell whether it has to
 * redraw. Nothing is shared between the tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/LogConsole.h"

using namespace engine;

namespace {

std::vector<std::string> Texts(const LogConsole& console) {
    std::vector<std::string> texts;
    for (const auto& line : console.Lines()) texts.push_back(line.Text);
    return texts;
}

TEST(LogConsoleTest, KeepsTheLastLinesOldestFirstWithLevelLoggerAndTime) {
    auto console = std::make_shared<LogConsole>(3);
    spdlog::logger logger("net", console);
    logger.set_level(spdlog::level::trace);
    for (int i = 1; i <= 5; ++i) logger.log(i % 2 ? spdlog::level::info : spdlog::level::err, "line {}", i);

    EXPECT_EQ(console->Size(), 3u);
    EXPECT_EQ(Texts(*console), (std::vector<std::string>{"line 3", "line 4", "line 5"}));
    const auto lines = console->Lines();
    EXPECT_EQ(lines[1].Level, spdlog::level::err);
    EXPECT_EQ(lines[1].Logger, "net");
    EXPECT_LE(lines[0].Time, lines[2].Time);

    // The time is 1700000000 seconds and 123 milliseconds after the epoch. Dividing the seconds by
    // the 86400 of a day leaves 80000, which is 22:13:20 in UTC. The empty logger name adds
    // nothing to the output.
    LogLine line{std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)),
                 spdlog::level::warn, "", "hello"};
    EXPECT_EQ(FormatLogLine(line), "22:13:20.123 W hello");

    console->Clear();
    EXPECT_EQ(console->Size(), 0u);
    // A console without room for a single line is refused at construction.
    EXPECT_THROW(LogConsole(0), base::ArgumentException);
    EXPECT_EQ(LogConsole().Capacity(), 200u);
}

TEST(LogConsoleTest, CountsEveryChangeSoThatAnOverlayRedrawsOnlyOnChange) {
    auto console = std::make_shared<LogConsole>(2);
    spdlog::logger logger("ui", console);
    EXPECT_EQ(console->ChangeCount(), 0u);
    EXPECT_FALSE(console->IsShown());

    console->Show();
    EXPECT_TRUE(console->IsShown());
    EXPECT_EQ(console->ChangeCount(), 1u);
    console->Show();
    EXPECT_EQ(console->ChangeCount(), 1u) << "showing a shown console changes nothing";
    logger.info("a");
    logger.info("b");
    logger.info("c");  // wraps, still a change
    // One change for Show plus three lines makes 4. The third line counts although the size stays
    // at 2, so a display watching only the size would miss it.
    EXPECT_EQ(console->ChangeCount(), 4u);
    logger.debug("below the logger's level");
    EXPECT_EQ(console->ChangeCount(), 4u);
    console->Hide();
    console->Hide();
    EXPECT_FALSE(console->IsShown());
    console->Clear();
    // Only the first Hide changes anything, giving 5, and Clear makes it 6.
    EXPECT_EQ(console->ChangeCount(), 6u);
}

TEST(LogConsoleTest, TakesLinesFromSeveralThreadsWithoutLosingOrTearingAny) {
    auto console = std::make_shared<LogConsole>(100);
    auto logger = std::make_shared<spdlog::logger>("threads", console);
    constexpr int threadCount = 4;
    constexpr int perThread = 500;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing t while earlier
    // threads still run. Everything else is captured by reference and outlives the threads, which
    // are joined below.
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) logger->info("thread {} line {}", t, i);
        });
    // The overlay reads while the others write.
    std::size_t seen = 0;
    for (int i = 0; i < 200; ++i) seen = std::max(seen, console->Lines().size());
    for (auto& thread : threads) thread.join();

    // Readers must never see more lines than the capacity, even in the middle of a write.
    EXPECT_LE(seen, 100u);
    // All 2000 writes have to be counted. An increment lost between threads would leave the number
    // short.
    EXPECT_EQ(console->ChangeCount(), static_cast<std::uint64_t>(threadCount * perThread));
    const auto texts = Texts(*console);
    ASSERT_EQ(texts.size(), 100u);
    // Thread and line number make each text unique, so a line stored twice shows up as fewer than
    // 100 distinct texts.
    std::set<std::string> distinct(texts.begin(), texts.end());
    EXPECT_EQ(distinct.size(), 100u);
    for (const auto& text : texts) EXPECT_EQ(text.rfind("thread ", 0), 0u) << text;
}

// Reads the line back from the console itself, so the secret is already gone from what is stored,
// not just from what is displayed.
TEST(LogConsoleTest, RedactsSecretValuesBeforeKeepingALine) {
    auto console = std::make_shared<LogConsole>(5);
    spdlog::logger logger("login", console);
    logger.info("login reply {}", R"({"result":"success","accessToken":"abc.def","userId":5})");
    EXPECT_EQ(Texts(*console), (std::vector<std::string>{R"(login reply {"result":"success","accessToken":"***","userId":5})"}));
}

TEST(RedactSecretsTest, ReplacesTheValuesOfSecretKeysAndNothingElse) {
    struct Case {
        const char* text;
        const char* redacted;
    };
    // A key counts as secret in any case and also when the word is only part of it, as in
    // mytokenish. The same word as a value, such as accessToken after provider, stays. Lists and
    // objects are replaced whole, and a bracket inside a string does not end them. A null is kept,
    // an unclosed string is hidden to its end, and a word with no value after it is left alone.
    const std::vector<Case> cases{
        {R"({"username":"ada","password":"hunter2"})", R"({"username":"ada","password":"***"})"},
        {R"({"token" : "a\"b\\c", "next": 1})", R"({"token" : "***", "next": 1})"},
        {R"({"provider":"accessToken","token":"t0k"})", R"({"provider":"accessToken","token":"***"})"},
        {R"({"identity":{"provider":"google","idToken":"x","authCode":"y","email":"a@b"}})",
         R"({"identity":{"provider":"google","idToken":"***","authCode":"***","email":"a@b"}})"},
        {R"({"AccessToken":"A","clientSecret":"S","refresh_token":"R"})",
         R"({"AccessToken":"***","clientSecret":"***","refresh_token":"***"})"},
        {R"("payload":"{\"joinToken\":\"j1\",\"roomId\":3}")", R"("payload":"{\"joinToken\":\"***\",\"roomId\":3}")"},
        {"password=abc&user=ada", "password=***&user=ada"},
        {"token: xyz rest of the line", "token: *** rest of the line"},
        {"Authorization: Bearer abc.def", "Authorization: Bearer ***"},
        {R"({"secret":{"a":[1,"}"]},"b":2})", R"({"secret":***,"b":2})"},
        {R"({"tokens":["a","b"],"n":1})", R"({"tokens":***,"n":1})"},
        {R"({"token":12345,"other":null,"password":null})", R"({"token":***,"other":null,"password":null})"},
        {R"({"password":"never closed)", R"({"password":"***)"},
        {"the token was refused", "the token was refused"},
        {"token:", "token:"},
        {"mytokenish = 5", "mytokenish = ***"},
        {"Login failed, retrying in 5 seconds.", "Login failed, retrying in 5 seconds."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(RedactSecrets(c.text), c.redacted) << c.text;
    EXPECT_TRUE(IsSecretKey("deviceToken"));
    EXPECT_FALSE(IsSecretKey("displayName"));
}

}  // namespace
