// The log console overlay on a stage: it follows the console's shown flag, rebuilds its texts
// only when the console changed, colours rows by level and shows log text as written.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "engine/Button.h"
#include "engine/Image.h"
#include "engine/LogConsoleOverlay.h"
#include "engine/RichText.h"
#include "engine/Stage.h"
#include "engine/Text.h"
#include "engine/UiDriver.h"

using namespace engine;

namespace {

// Drives a console through a real logger and checks what the overlay then displays. The fixture
// joins logger, console and overlay on one stage, so a logged line travels into the console and
// reaches the overlay's texts when a frame is run. Tests therefore change the console first, run
// frames next and read the texts last. Markup is parsed back into rows and colours before it is
// compared, so the checks concern what a player would see and not the exact tags. The last two
// tests call the static escaping and row formatting directly, without a stage.
const std::string Panel{LogConsoleOverlay::PanelName};
const std::string Lines{LogConsoleOverlay::LinesName};
const std::string Count{LogConsoleOverlay::CountName};

// Rich text as shown: the plain text row by row, with the colours of the runs on each row.
struct Rendered {
    // Both lists start with one empty entry, so back() is valid before any text arrives and empty
    // markup reads as a single empty row. They grow together, which keeps colours[i] belonging to
    // rows[i].
    std::vector<std::string> rows = std::vector<std::string>(1);
    std::vector<std::vector<Color>> colours = std::vector<std::vector<Color>>(1);
};

// Parses the markup with the engine's own parser and lays the runs out as rows. A run that is
// bold, underlined or sized fails the calling test, because log rows may carry colour and nothing
// else.
Rendered Render(const std::string& markup) {
    Rendered r;
    for (const auto& run : ParseRichText(markup)) {
        EXPECT_FALSE(run.Style.Bold || run.Style.Underline || run.Style.Size) << run.Text;
        // A run may end one row and start the next; each piece colours the row it lies on.
        std::string_view rest = run.Text;
        // For a run "a\nb" the first pass adds "a" to the current row, and the second opens a new
        // row and adds "b". A run ending in a newline leaves an empty row open for the next run to
        // fill.
        for (bool first = true;; first = false) {
            if (!first) {
                r.rows.emplace_back();
                r.colours.emplace_back();
            }
            const auto end = rest.find('\n');
            const auto piece = rest.substr(0, end);
            r.rows.back() += piece;
            // An empty piece draws nothing, so its colour is not recorded; otherwise a run
            // starting with a newline would add its tint to the row before.
            if (!piece.empty()) r.colours.back().push_back(run.Style.Tint);
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    return r;
}

// Member order matters: the logger is constructed from the console and the driver from the stage,
// so each must be declared after what it uses.
struct Overlay : ::testing::Test {
    Stage stage{1080, 1920};
    UiDriver ui{stage};
    std::shared_ptr<LogConsole> console = std::make_shared<LogConsole>();
    spdlog::logger logger{"test", console};
    LogConsoleOverlay* overlay = nullptr;

    Overlay() {
        // Lets messages of each level through the logger, so its own threshold cannot hide a line
        // from a test.
        logger.set_level(spdlog::level::trace);
        overlay = &LogConsoleOverlay::Create(stage.Root(), console);
    }
    Text& LinesText() { return *ui.Require(Lines).GetComponent<Text>(); }
};

TEST_F(Overlay, ShowsOverTheTopHalfWhileTheConsoleIsShownAndLetsTapsThrough) {
    int taps = 0;
    auto& game = stage.Root().AddChild("Game Button");
    game.Rect().SetAnchors({0, 0.5f}, {1, 1});
    game.Rect().SetSizeDelta({0, 0});
    game.AddComponent<Image>();
    game.AddComponent<Button>().OnClick.AddListener([&](const HandlerCall&) { ++taps; });
    // Puts the overlay in front of the button, which was added later. With the button in front,
    // the tap would reach it anyway and prove nothing about the panel.
    overlay->Owner().SetAsLastSibling();

    ui.Frames(1);
    EXPECT_FALSE(ui.IsActive(Panel));
    console->Show();
    ui.Frames(1);
    ASSERT_TRUE(ui.IsActive(Panel));
    EXPECT_TRUE(overlay->IsPanelShown());
    // The upper half of a 1080 x 1920 stage: y grows upwards, so it starts at 960 and is 960 high.
    // The button's anchors cover the same area, so a tap on the button lands under the panel.
    EXPECT_EQ(ui.Require(Panel).Rect().WorldRect(), (Rect{0, 960, 1080, 960}));
    ui.Tap("Game Button");
    EXPECT_EQ(taps, 1) << "a read-out takes no taps";

    console->Hide();
    ui.Frames(1);
    EXPECT_FALSE(ui.IsActive(Panel));
    // The console is shown again before it is detached, so the panel staying inactive can only
    // come from the missing console and not from a cleared flag.
    console->Show();
    overlay->SetConsole(nullptr);
    ui.Frames(1);
    EXPECT_FALSE(ui.IsActive(Panel)) << "no console, nothing shown";
}

TEST_F(Overlay, RebuildsItsTextsOnlyWhenTheConsoleChanged) {
    console->Show();
    logger.info("one");
    logger.info("two");
    ui.Frames(1);
    // Two lines logged before the same frame cost one rebuild, not two.
    EXPECT_EQ(overlay->RefreshCount(), 1u);
    EXPECT_EQ(ui.ReadText(Count), "Log: 2 of 200 lines");

    // Overwrites the overlay's text behind its back as a marker: any rebuild during the next ten
    // frames would replace it.
    LinesText().SetText("drawn earlier");
    ui.Frames(10);
    EXPECT_EQ(overlay->RefreshCount(), 1u);
    EXPECT_EQ(LinesText().String, "drawn earlier") << "nothing changed, nothing rebuilt";

    logger.warn("three");
    ui.Frames(1);
    EXPECT_EQ(overlay->RefreshCount(), 2u);
    EXPECT_EQ(ui.ReadText(Count), "Log: 3 of 200 lines");
    EXPECT_EQ(Render(LinesText().String).rows.back(), FormatLogLine(console->Lines().back()));

    // Lines kept while hidden are read when the console is shown again.
    console->Hide();
    ui.Frames(1);
    logger.info("four");
    logger.info("five");
    ui.Frames(3);
    // Still 2 although two lines arrived, since a hidden overlay does no text work. Showing it
    // then takes a single rebuild to catch up with both.
    EXPECT_EQ(overlay->RefreshCount(), 2u);
    console->Show();
    ui.Frames(1);
    EXPECT_EQ(overlay->RefreshCount(), 3u);
    EXPECT_EQ(ui.ReadText(Count), "Log: 5 of 200 lines");

    console->Clear();
    ui.Frames(1);
    EXPECT_EQ(LinesText().String, "");
    EXPECT_EQ(ui.ReadText(Count), "Log: 0 of 200 lines");
}

TEST_F(Overlay, RowsAreColouredByLevelAndLogTextCannotInjectMarkup) {
    console->Show();
    logger.info("plain");
    logger.error("<color=#00FF00>green</color> <b>bold</b> <size=90>big</size> <u>under</u>");
    logger.warn("a < b > c\nsecond line\tand a tab");
    logger.critical("</color></b><color=#00FF00>");
    ui.Frames(1);

    const auto lines = console->Lines();
    const Rendered shown = Render(LinesText().String);
    // The warning below contains a newline yet must fill one row, so the row count equals the line
    // count. This also keeps shown.rows[i] in range in the loop.
    ASSERT_EQ(shown.rows.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        std::string expected = FormatLogLine(lines[i]);
        // Newlines and tabs inside a message are expected as one space each, while tags and angle
        // brackets must come through unaltered.
        for (auto& c : expected)
            if (c == '\n' || c == '\t') c = ' ';
        EXPECT_EQ(shown.rows[i], expected);
        for (const Color& colour : shown.colours[i])
            EXPECT_EQ(colour.ToRgba8(), LogConsoleOverlay::LevelColor(lines[i].Level).ToRgba8());
    }
    // The loop above would also pass if each level had the same colour, so errors and warnings are
    // checked to differ from info.
    EXPECT_NE(LogConsoleOverlay::LevelColor(spdlog::level::err), LogConsoleOverlay::LevelColor(spdlog::level::info));
    EXPECT_NE(LogConsoleOverlay::LevelColor(spdlog::level::warn), LogConsoleOverlay::LevelColor(spdlog::level::info));
}

// Escapes a text, parses it and joins the runs again. The result must equal the input and each run
// must keep the default style, which shows that no part was taken as a tag. Unclosed tags, a
// trailing "<" and the empty string are covered too.
TEST(LogConsoleOverlayRows, EscapedTextReadsBackAsWritten) {
    for (const std::string text : {"<b>x</b>", "<color=#FF0000>red</color>", "</color>", "<size=90>", "<<>>", "a<",
                                   "<u>u</u><", "no markup", ""}) {
        SCOPED_TRACE(text);
        const auto runs = ParseRichText(LogConsoleOverlay::EscapeMarkup(text));
        std::string back;
        for (const auto& run : runs) {
            EXPECT_EQ(run.Style, TextStyle{});
            back += run.Text;
        }
        EXPECT_EQ(back, text);
    }
}

TEST(LogConsoleOverlayRows, KeepsTheNewestRowsAndCutsOverlongOnes) {
    std::vector<LogLine> lines;
    for (int i = 1; i <= 45; ++i) lines.push_back({{}, spdlog::level::info, "", "line " + std::to_string(i)});
    // The newest line is far too long and ends in a two-byte character. After the cut, the row
    // must end in an "x" and an ellipsis, with that character gone.
    lines.back().Text = std::string(1000, 'x') + "\xC3\xA9";
    const Rendered shown = Render(LogConsoleOverlay::FormatRows(lines));
    ASSERT_EQ(shown.rows.size(), LogConsoleOverlay::MaxLines);
    // Index of the oldest row kept. It relies on MaxLines being at most 45; a larger limit would
    // make the unsigned subtraction wrap.
    EXPECT_EQ(shown.rows.front(), FormatLogLine(lines[45 - LogConsoleOverlay::MaxLines]));
    EXPECT_LT(shown.rows.back().size(), 300u);
    EXPECT_TRUE(shown.rows.back().ends_with("x\u2026"));
    EXPECT_EQ(LogConsoleOverlay::FormatRows({}), "");
}

}  // namespace
