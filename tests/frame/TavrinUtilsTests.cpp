/*
 * Tests the frame helpers in three groups: random strings and ids, number formatting by interface
 * language, and the timer and fade components. The first two call static functions directly, with
 * the language set through shared settings and the localizer, which must be reset after each test.
 * The component tests build a stage, attach it to a headless loop and advance it frame by frame,
 * since timers fire and fades move only when a frame runs.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/Image.h"
#include "engine/Stage.h"
#include "base/TextFormat.h"
#include "frame/TavrinFadeInOut.h"
#include "frame/TavrinLocalizer.h"
#include "frame/TavrinTimer.h"
#include "frame/TavrinUtils.h"
#include "support/HeadlessLoop.h"

namespace {

// Answers 0, 1, 2, ... wrapped to the requested range.
TavrinUtils::RandomSource Counting() {
    // The counter lives inside the lambda, so each call of Counting() gives a source that starts
    // again at 0.
    return [next = std::size_t{0}](std::size_t count) mutable { return next++ % count; };
}

// RandomString asks its source for one index per character, with the alphabet's size as the range.
// A counting source and a length equal to that size therefore spell the whole alphabet in order:
// lower case, upper case, digits, then symbols.
TEST(TavrinUtilsRandomString, DrawsFromTheChosenSetsInOrder) {
    struct Case {
        bool Lower, Upper, Number, Symbol;
        std::string Alphabet;
    };
    const std::vector<Case> cases{
        {true, false, false, false, "abcdefghijklmnopqrstuvwxyz"},
        {false, true, false, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {false, false, true, false, "0123456789"},
        {false, false, false, true, "!'^#+$%&/{([)]=}*?\\-_.:,;~\""},
        {true, false, true, false, "abcdefghijklmnopqrstuvwxyz0123456789"},
        {true, true, true, false, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Alphabet);
        const int length = static_cast<int>(c.Alphabet.size());
        EXPECT_EQ(TavrinUtils::RandomString(length, c.Lower, c.Upper, c.Number, c.Symbol, Counting()), c.Alphabet);
    }
    // Guards the escaped literal above: the backslash and the quote each count once, which makes
    // 27 symbols.
    EXPECT_EQ(std::string("!'^#+$%&/{([)]=}*?\\-_.:,;~\"").size(), 27u);
}

TEST(TavrinUtilsRandomString, TheDefaultSourceStaysInTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto text = TavrinUtils::RandomString(8, true, false, true, false);
        ASSERT_EQ(text.size(), 8u);
        for (char c : text) ASSERT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) << text;
        seen.insert(text);
    }
    // Eight characters out of 36 give about 2.8 trillion strings, so 200 draws practically never
    // repeat. The margin of ten only keeps the test from depending on chance.
    EXPECT_GT(seen.size(), 190u);
    EXPECT_EQ(TavrinUtils::RandomString(0, true, true, true, true), "");
}

TEST(TavrinUtilsRandomString, RefusesImpossibleRequests) {
    EXPECT_THROW(TavrinUtils::RandomString(4, false, false, false, false), base::ArgumentException);
    EXPECT_THROW(TavrinUtils::RandomString(-1, true, false, false, false), base::ArgumentException);
    // A source must answer below count. Answering count itself, one past the last index, is
    // refused instead of reading beyond the alphabet.
    EXPECT_THROW(TavrinUtils::RandomString(4, true, false, false, false, [](std::size_t count) { return count; }),
                 base::ArgumentException);
}

}  // namespace

namespace {

// The valid range is 100000000 to 999999999, tested on both sides of each end. A negative number
// is refused even when it has nine digits.
TEST(TavrinUtilsIds, ArePublicExactlyWithNineDigitsAndNoLeadingZero) {
    const std::vector<std::pair<long long, bool>> cases{
        {99999999, false}, {100000000, true}, {123456789, true}, {999999999, true},
        {1000000000, false}, {0, false},       {-100000000, false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(TavrinUtils::IsValidTavrinId(id), valid) << id;
}

// No language is set here, so the invariant comma is expected. The lowest value carries LL because
// 2147483648 does not fit an int before the minus is applied.
TEST(TavrinUtilsFormat, GroupsThousandsWithoutDecimals) {
    const std::vector<std::pair<long long, std::string>> cases{
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {2147483647, "2,147,483,647"},
        {-2147483648LL, "-2,147,483,648"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(TavrinUtils::FormatPoint(value), text);
        EXPECT_EQ(TavrinUtils::FormatGold(value), text);
    }
}

// The interface language as the application sets it: through the localizer.
class TavrinUtilsDisplay : public ::testing::Test {
protected:
    // The settings must be in place before Initialize, and the language can be chosen only after
    // it. May be called several times in one test; each call sets everything up again.
    void Speak(const std::string& language) {
        TavrinSettings settings;
        settings.Dictionary = R"([{"en": "Gold", "tr": "Altın"}])";
        settings.SupportedLanguages = "en,tr";
        TavrinSettings::SetInstance(settings);
        TavrinLocalizer::Initialize();
        TavrinLocalizer::SetCurrentLanguage(language);
    }
    // Settings and language are shared by the whole process. Left in place, "tr" would make later
    // tests that expect "1,000" see "1.000".
    void TearDown() override {
        TavrinLocalizer::Reset();
        TavrinSettings::SetInstance(std::nullopt);
    }
};

struct DisplayCase {
    long long Value;
    std::string English, Turkish;
};

TEST_F(TavrinUtilsDisplay, GoldAndPointsAreGroupedByTheInterfaceLanguage) {
    const std::vector<DisplayCase> cases{
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1,000", "1.000"},
        {123456, "123,456", "123.456"},
        {-1234567, "-1,234,567", "-1.234.567"},
        {2147483647, "2,147,483,647", "2.147.483.647"},
    };
    // English comes again after Turkish to show that the format follows the current language and
    // does not stick to an earlier one.
    for (const char* language : {"en", "tr", "en"}) {
        Speak(language);
        const bool turkish = std::string(language) == "tr";
        for (const DisplayCase& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(c.Value));
            EXPECT_EQ(TavrinUtils::FormatGold(c.Value), turkish ? c.Turkish : c.English);
            EXPECT_EQ(TavrinUtils::FormatPoint(c.Value), turkish ? c.Turkish : c.English);
            // Number and word change together: 1000 gives "1,000 Gold" in English and "1.000
            // Altın" in Turkish.
            EXPECT_EQ(TavrinUtils::FormatDisplay("{0:N0} {1}", c.Value, TavrinLocalizer::Localize("Gold")),
                      (turkish ? c.Turkish + " Altın" : c.English + " Gold"));
        }
        EXPECT_EQ(TavrinUtils::FormatDisplay("{0:N1}", 1234.5), turkish ? "1.234,5" : "1,234.5");
        // Texts that are stored or logged keep the invariant rules in every language.
        EXPECT_EQ(base::Format("{0:N1}", 1234.5), "1,234.5");
    }
}

TEST_F(TavrinUtilsDisplay, WithoutALanguageNumbersAreInvariant) {
    // After Reset the current language is empty, and formatting falls back to comma grouping.
    TavrinLocalizer::Reset();
    ASSERT_TRUE(TavrinLocalizer::CurrentLanguage().empty());
    EXPECT_EQ(TavrinUtils::FormatGold(123456), "123,456");
}

}  // namespace

namespace {

// A stage stepped after the scheduler, as the program's frame does it.
struct SteppedStage : HeadlessLoop {
    engine::Stage stage;
    SteppedStage() { Attach(&stage); }
    void Frames(int count = 1) { RunFrames(count); }
};

TEST(TavrinTimer, FiresEveryIntervalOfFrameTimeNotEveryFrame) {
    SteppedStage loop;
    auto& timer = loop.stage.Root().AddChild("Timer").AddComponent<TavrinTimer>();
    timer.Interval = 2;
    std::vector<double> fired;
    timer.TimerEvent.AddListener([&](const engine::HandlerCall&) { fired.push_back(loop.clock.Time()); });
    // 610 frames are a little over 10 s. Five periods of at most 2 s plus one frame end by about
    // 10.1 s, and a sixth firing would need 12 s.
    loop.Frames(60 * 10 + 10);
    // Started in the first frame (at 1/60 s): due 2 s after that and 2 s after each firing, so
    // each period is 2 s plus at most the rest of a frame.
    ASSERT_EQ(fired.size(), 5u);
    double previous = 1.0 / 60.0;
    for (double time : fired) {
        // The small allowance below 2 s absorbs rounding in the summed frame times; the upper
        // limit leaves one and a half frames.
        EXPECT_GE(time - previous, 2.0 - 1e-9);
        EXPECT_LT(time - previous, 2.0 + 1.5 / 60.0);
        previous = time;
    }
}

TEST(TavrinTimer, ReadsItsOwnTimeSource) {
    struct Case {
        float Interval;
        std::vector<double> Times;
        std::vector<double> Expected;
    };
    const std::vector<Case> cases{
        {1.0f, {0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0}, {1.0, 2.0, 3.0}},
        {0.0f, {0, 0.1, 0.2}, {0, 0.1, 0.2}},  // fires every frame, the first one included
        {5.0f, {0, 1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Interval);
        SteppedStage loop;
        double now = 0;
        auto& timer = loop.stage.Root().AddChild("Timer").AddComponent<TavrinTimer>();
        timer.Interval = c.Interval;
        timer.SetTimeSource([&] { return now; });
        std::vector<double> fired;
        timer.TimerEvent.AddListener([&](const engine::HandlerCall&) { fired.push_back(now); });
        for (double time : c.Times) {
            // The time must be set before the frame runs, because the timer reads it during that
            // frame.
            now = time;
            loop.Frames(1);
        }
        EXPECT_EQ(fired, c.Expected);
    }
}

// A fade object on a stage that has run a few frames, so the smoothed frame time is 1/60 s.
struct FadeStage : SteppedStage {
    FadeStage() {
        auto& object = stage.Root().AddChild("FadeInOut");
        fade = &object.AddComponent<TavrinFadeInOut>();
        Frames(3);
        // The Image is not added here; it comes with the fade component, so it is fetched from the
        // same object once the frames have run.
        image = object.GetComponent<engine::Image>();
    }
    // The cover's opacity, or -1 when it is not drawn.
    float Drawn() const { return image->Enabled() ? image->Tint.A : -1.0f; }

    TavrinFadeInOut* fade = nullptr;
    engine::Image* image = nullptr;
};

TEST(TavrinFadeInOut, DrawsNothingUntilAFadeRuns) {
    FadeStage loop;
    ASSERT_NE(loop.image, nullptr);
    EXPECT_FALSE(loop.fade->IsDrawing());
    EXPECT_EQ(loop.Drawn(), -1.0f);
    EXPECT_FALSE(loop.image->RaycastTarget);
}

// Out raises the cover's opacity and in lowers it, each by 1/4 per frame. On the fourth frame the
// cover is switched off instead of being drawn at its final opacity, and the task completes in
// that same frame.
TEST(TavrinFadeInOut, MovesTheOpacityFrameByFrame) {
    struct Case {
        const char* Name;
        bool Out;
        std::vector<float> Alphas;  // per frame from the start; -1 is not drawn
    };
    const std::vector<Case> cases{
        {"fade out", true, {0.0f, 0.25f, 0.5f, 0.75f, -1.0f}},
        {"fade in", false, {1.0f, 0.75f, 0.5f, 0.25f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FadeStage loop;
        // The configured 0.075 s at 60 frames per second: 4 frames.
        auto task = c.Out ? loop.fade->FadeOut(0.075f) : loop.fade->FadeIn(0.075f);
        // 0.075 s times 60 is 4.5, of which only whole frames count.
        EXPECT_EQ(loop.fade->FinishFrame() - loop.fade->StartFrame(), 4);
        // Read before any frame runs: starting the fade already applies the first opacity.
        std::vector<float> alphas{loop.Drawn()};
        std::vector<bool> done{task.IsCompleted()};
        for (int i = 0; i < 4; ++i) {
            loop.Frames(1);
            alphas.push_back(loop.Drawn());
            done.push_back(task.IsCompleted());
        }
        ASSERT_EQ(alphas.size(), c.Alphas.size());
        for (std::size_t i = 0; i < alphas.size(); ++i) EXPECT_FLOAT_EQ(alphas[i], c.Alphas[i]) << "frame " << i;
        EXPECT_EQ(done, (std::vector<bool>{false, false, false, false, true}));
    }
}

// 0.01 s is 0.6 of a frame, which leaves zero whole frames. The task is complete on return, so a
// caller waiting for it does not wait for a frame.
TEST(TavrinFadeInOut, AFadeShorterThanAFrameEndsAtOnce) {
    FadeStage loop;
    auto task = loop.fade->FadeOut(0.01f);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_FALSE(loop.fade->IsDrawing());
    loop.Frames(1);
    EXPECT_EQ(loop.Drawn(), -1.0f);
}

}  // namespace
