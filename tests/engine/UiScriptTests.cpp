// UI scripts on the gallery scene: parsing errors name the line, a passing script runs every
// command, and a failing one stops at its line with the reason.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GalleryScene.h"
#include "base/Exceptions.h"
#include "base/FrameClock.h"
#include "base/Scheduler.h"
#include "base/Task.h"
#include "engine/FrameLoop.h"
#include "engine/SceneTemplate.h"
#include "engine/Stage.h"
#include "engine/UiScript.h"

using namespace engine;

namespace {

// The gallery scene with a driver and a host that records instead of acting: screenshot paths go
// to one list and the program's own commands to another. The host's functions capture this
// fixture, so they are valid only while it lives. The fourth one, which tells whether the scene is
// ready, starts empty.
struct Script : ::testing::Test {
    Stage stage{540, 960};
    UiDriver ui{stage};
    EngineGalleryScene* scene = nullptr;
    std::vector<std::string> screenshots;
    std::vector<std::string> extras;
    UiScriptHost host{[] { return std::string("EngineGallery"); },
                      [this](const std::string& path) { screenshots.push_back(path); },
                      [this](const std::string& verb, const std::vector<std::string>& args) -> std::optional<std::string> {
                          // A returned string is the reason the command failed; nullopt means it
                          // worked. A refused command is not added to the list. Reading args.at(0)
                          // relies on the parser having checked the number of arguments.
                          if (verb == "refuse") return "refused " + args.at(0);
                          extras.push_back(verb + " " + args.at(0));
                          return std::nullopt;
                      },
                      {}};

    void SetUp() override {
        EngineGalleryScene::Register();
        auto& root = stage.Root().AddChild(SceneTemplate::Load("EngineGallery").Instantiate());
        scene = root.GetComponent<EngineGalleryScene>();
        ui.Frames(1);
    }
    // Two kinds of failure come out differently: a line that cannot be parsed throws from Parse
    // before anything runs, while a command that fails gives its message back as the result.
    std::optional<std::string> Run(const std::string& text) { return UiScript::Parse(text, "test.script").Run(ui, host); }
};

TEST_F(Script, APassingScriptRunsEveryCommand) {
    // Comment and blank lines are mixed in on purpose. The typed text holds an escaped quote, so
    // what reaches the field is Ada L followed by one quote mark.
    const auto failure = Run(
        "# taps, typing and keys\n"
        "wait-for-scene EngineGallery 1\n"
        "tap \"@OnPlayClick\"\n"
        "expect-text EngineGallery.Title \"Tapped 1\"\n"
        "tap \"Panel/List/Content/Row 2\"\n"
        "tap Name\n"
        "type \"Ada L\\\"\"\n"
        "key Return\n"
        "\n"
        "wait 0.5\n"
        "frames 3\n"
        "expect-active \"Text - Play\"\n"
        "expect-inactive \"No such thing\"\n"
        "screenshot out.png\n");
    // The dereference is reached only when the check fails, and then there is a value to print.
    EXPECT_EQ(failure, std::nullopt) << *failure;
    EXPECT_EQ(scene->Calls, (std::vector<std::string>{"Play", "Row2", "Done:Ada L\""}));
    EXPECT_EQ(screenshots, std::vector<std::string>{"out.png"});
}

TEST_F(Script, AFailingLineStopsTheScriptWithItsReason) {
    struct Case {
        // The script's lines end in \n, and the line number in the message counts from 1.
        std::string script;
        // Only the beginning of the message. For the tap on Nowhere the driver's own words follow
        // the last colon and are left open.
        std::string failure;
    } cases[] = {
        {"tap \"@OnPlayClick\"\nexpect-text EngineGallery.Title \"Hello\"\ntap \"@OnPlayClick\"\n",
         "test.script:2: expect-text EngineGallery.Title \"Hello\": the text is \"Tapped 1\""},
        {"tap Nowhere\n", "test.script:1: tap Nowhere: "},
        {"wait-for-scene MainScene 0.1\n", "test.script:1: wait-for-scene MainScene 0.1: the scene shown after 0.1 s is 'EngineGallery'"},
        {"wait-for Nowhere 0.05\n", "test.script:1: wait-for Nowhere 0.05: 'Nowhere' is not active after 0.05 s"},
        {"expect-active Nowhere\n", "test.script:1: expect-active Nowhere: 'Nowhere' is not active"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // All cases share one scene, so calls logged by an earlier case are dropped first. The
        // title is not reset: "Tapped 1" holds because the first case makes the first tap.
        scene->Calls.clear();
        const auto failure = Run(c.script);
        ASSERT_TRUE(failure.has_value());
        // Cut to the expected length, so that a longer message still matches by its beginning.
        EXPECT_EQ(failure->substr(0, c.failure.size()), c.failure);
    }
    EXPECT_TRUE(scene->Calls.empty()) << "nothing after a failed line runs";
}

// Parse checks verbs, argument counts and numbers before any command runs, so these cases need
// neither stage nor host. The name given to Parse, here "s", starts each message. A wait of 86401
// is one second more than a day's 86400.
TEST(ScriptParse, BadLinesAreRefusedWithTheirLineNumber) {
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"tap A\njump B\n", "s:2: unknown command 'jump'"},
        {"tap\n", "s:1: expected tap NAME"},
        {"wait soon\n", "s:1: 'soon' is not a number of seconds"},
        {"wait -1\n", "s:1: '-1' is not a number of seconds"},
        {"frames 2.5\n", "s:1: '2.5' is not a whole number"},
        {"wait 1e300\n", "s:1: '1e300' is more than a day"},
        {"wait-for A 86401\n", "s:1: '86401' is more than a day"},
        {"frames 1e12\n", "s:1: '1e12' is more than a day's frames"},
        {"key Space\n", "s:1: unknown key 'Space'"},
        {"type \"open\n", "s:1: the quoted text is not closed"},
        {"drag A 1 x\n", "s:1: 'x' is not a number"},
        {"expect-text A B C\n", "s:1: expected expect-text NAME TEXT"},
    };
    for (const Case& c : cases) {
        try {
            UiScript::Parse(c.script, "s");
            // Reached only if Parse did not throw; the loop then goes on to the next case.
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const base::FormatException& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_THROW(UiScript::Load("/nonexistent/script.txt"), base::Exception);
    // Windows line ends are accepted: the \r left on the second line does not turn a blank line
    // into a command.
    EXPECT_EQ(UiScript::Parse("# only a comment\r\n\r\n", "s").Commands().size(), 0u);
}

}  // namespace

TEST_F(Script, WaitingForASceneWaitsUntilItTakesInput) {
    int frames = 0;
    // False for the first ten calls and true from the eleventh, so the scene's name matches from
    // the start but the command has to go on waiting.
    host.IsSceneReady = [&] { return ++frames > 10; };
    EXPECT_EQ(Run("wait-for-scene EngineGallery 1\n"), std::nullopt);
    EXPECT_GT(frames, 10) << "it waited for the scene to be ready";
    host.IsSceneReady = [] { return false; };
    const auto failure = Run("wait-for-scene EngineGallery 0.1\n");
    ASSERT_TRUE(failure.has_value());
    // The scene is the right one, so the message must say that readiness was what it lacked.
    EXPECT_NE(failure->find("is 'EngineGallery', not yet taking input"), std::string::npos) << *failure;
}

TEST_F(Script, AProgramsOwnCommandsRunThroughItsHost) {
    // Each verb comes with the number of arguments it takes.
    const UiScript::ExtraCommands extra{{"mark", 1}, {"refuse", 1}};
    EXPECT_EQ(UiScript::Parse("mark one\nmark two\n", "s", extra).Run(ui, host), std::nullopt);
    EXPECT_EQ(extras, (std::vector<std::string>{"mark one", "mark two"}));
    // The second line fails with the host's reason put after the line and its text, and the third
    // never runs, so "mark a" stays the last entry.
    const auto failure = UiScript::Parse("mark a\nrefuse b\nmark c\n", "s", extra).Run(ui, host);
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "s:2: refuse b: refused b");
    EXPECT_EQ(extras.back(), "mark a");
    // Unknown without the table, and counted like the built-in ones.
    EXPECT_THROW(UiScript::Parse("mark one\n", "s"), base::FormatException);
    // The verb is known here, but it lacks its one argument.
    EXPECT_THROW(UiScript::Parse("mark\n", "s", extra), base::FormatException);
}

namespace {

// A script on a loop whose clock is not the headless 60 Hz step: a window's measured clock, faked.
struct ClockedScript {
    // "Late" starts inactive, so a test decides when it turns up. The clock is handed over and
    // then belongs to this object.
    explicit ClockedScript(base::FrameClock frameClock) : clock(std::move(frameClock)) {
        stage.Root().AddChild("Late").SetActive(false);
    }
    // The order of these members matters: the scheduler uses the clock, the loop points to the
    // scheduler and the stage, and the driver runs the loop. They are destroyed in reverse, so the
    // users go before what they use.
    base::FrameClock clock;
    base::Scheduler scheduler{clock};
    base::Scheduler::Scope scope{scheduler};
    Stage stage{540, 960};
    FrameLoop loop{FrameLoop::Parts{.Scheduler = &scheduler, .Stage = &stage}};
    UiDriver ui{loop};
    // Only the scene's name is supplied; a test sets IsSceneReady itself when it needs it.
    UiScriptHost host{[] { return std::string("Shown"); }, {}, {}, {}};

    std::optional<std::string> Run(const std::string& text) { return UiScript::Parse(text, "s").Run(ui, host); }
};

// A clock read from a list of uneven frame times, 5 ms to 70 ms, one reading per frame.
base::FrameClock UnevenClock() {
    // The time and the position in the list are held by shared pointers, so copies of the reading
    // function go on in one sequence instead of each starting again.
    auto now = std::make_shared<double>(0.0);
    auto next = std::make_shared<std::size_t>(0);
    return base::FrameClock([now, next] {
        // One round of the six steps is 0.174 s, and the index wraps round, so the clock never
        // runs out of steps.
        static constexpr double Steps[] = {0.005, 0.070, 0.016, 0.041, 0.033, 0.009};
        *now += Steps[(*next)++ % std::size(Steps)];
        return *now;
    });
}

}  // namespace

TEST(ScriptClock, AWaitLastsItsSecondsOfTheLoopsClockWhateverTheFrameRate) {
    struct Case {
        const char* name;
        base::FrameClock clock;
        double wait;
        std::int64_t frames;  // frames the wait takes; 0: whatever the uneven steps add up to
    } cases[] = {
        {"60 Hz", base::FrameClock::FixedStep(1.0 / 60.0), 1.0, 60},
        {"30 Hz", base::FrameClock::FixedStep(1.0 / 30.0), 1.0, 30},
        {"30 Hz, a part of a frame", base::FrameClock::FixedStep(1.0 / 30.0), 0.5, 15},
        {"12.5 Hz", base::FrameClock::FixedStep(0.08), 2.0, 25},
        {"uneven steps", UnevenClock(), 1.5, 0},
    };
    // Not const, as the clock is moved out of its case.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClockedScript script(std::move(c.clock));
        // One frame first, so that the start time is read from a loop already running.
        script.ui.Frames(1);
        const double start = script.ui.ClockSeconds();
        const std::int64_t before = script.loop.FrameCount();
        ASSERT_EQ(script.Run("wait " + std::to_string(c.wait) + "\n"), std::nullopt);
        const double waited = script.ui.ClockSeconds() - start;
        // The small allowance covers rounding when many steps such as 1/60 are added up.
        EXPECT_GE(waited, c.wait - 1e-9);
        // The last frame's step is the margin. If the wait had lasted longer than this, the frame
        // before would already have been enough. At 0.08 s a step, 2 s end after exactly 25
        // frames.
        EXPECT_LT(waited, c.wait + script.clock.UnscaledDeltaTime()) << "not a frame more than needed";
        if (c.frames) {
            EXPECT_EQ(script.loop.FrameCount() - before, c.frames);
        }
    }
}

TEST(ScriptClock, WaitForTimesOutAfterItsSecondsOfTheLoopsClock) {
    // At 32 Hz (a step that adds up without rounding) the object turns up after 0.875 s of the clock,
    // frame 28, by a task's delay on the same clock.
    struct Case {
        std::string script;
        std::optional<std::string> failure;
        // Frames until the command ends: 0.8 s at 32 Hz is 25.6 frames, so the time-out comes at
        // frame 26, two before the object appears at 28.
        std::int64_t frames;
    } cases[] = {
        {"wait-for Late 0.8\n", "s:1: wait-for Late 0.8: 'Late' is not active after 0.8 s", 26},
        {"wait-for Late 1\n", std::nullopt, 28},
        {"wait-for-scene Shown 0.8\n",
         "s:1: wait-for-scene Shown 0.8: the scene shown after 0.8 s is 'Shown', not yet taking input", 26},
        {"wait-for-scene Shown 1\n", std::nullopt, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A new loop for each case, so FrameCount starts from zero and can be compared directly.
        ClockedScript script(base::FrameClock::FixedStep(1.0 / 32.0));
        DisplayObject& late = *script.stage.Root().Find("Late");
        auto shows = base::Start([&late]() -> base::Task<> {
            co_await base::DelayScaled(0.875);
            late.SetActive(true);
        });
        // Ties readiness to the same object, so the scene commands must give the same frame counts
        // as plain wait-for.
        script.host.IsSceneReady = [&late] { return late.ActiveSelf(); };
        EXPECT_EQ(script.Run(c.script), c.failure);
        EXPECT_EQ(script.loop.FrameCount(), c.frames);
        // In the cases that time out the task is still in its delay. It is run to its end here,
        // while the object it refers to still exists.
        EXPECT_TRUE(script.ui.RunUntil([&shows] { return shows.IsCompleted(); }, 1.0));
    }
}
