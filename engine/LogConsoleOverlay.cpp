#include "engine/LogConsoleOverlay.h"

#include <fmt/format.h>

#include "engine/CanvasGroup.h"
#include "engine/Image.h"
#include "engine/RectMask.h"
#include "engine/Text.h"

namespace engine {

namespace {

// Bytes of one row kept at most; a longer row would only run off the panel.
constexpr std::size_t MaxRowBytes = 240;

// `text` on one row: line breaks and other control characters become spaces, and a very long
// text is cut at a character boundary.
std::string OneRow(std::string text) {
    for (auto& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    if (text.size() > MaxRowBytes) {
        std::size_t cut = MaxRowBytes;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
        text += "\u2026";
    }
    return text;
}

std::string HexOf(Color color) {
    const auto bytes = color.ToRgba8();
    return fmt::format("#{:02X}{:02X}{:02X}", int{bytes.R}, int{bytes.G}, int{bytes.B});
}

}  // namespace

LogConsoleOverlay& LogConsoleOverlay::Create(DisplayObject& parent, std::shared_ptr<const LogConsole> console) {
    auto& object = parent.AddChild("LogConsole");
    object.Rect().SetAnchors({0, 0}, {1, 1});
    object.Rect().SetSizeDelta({0, 0});
    return object.AddComponent<LogConsoleOverlay>(std::move(console));
}

void LogConsoleOverlay::RemapReferences(const CloneMap& map) {
    _panel = ObjectHandle(map.Map(_panel.Get()));
    _lines = ObjectHandle(map.Map(_lines.Get()));
    _count = ObjectHandle(map.Map(_count.Get()));
    _drawn.reset();
}

void LogConsoleOverlay::SetConsole(std::shared_ptr<const LogConsole> console) {
    _console = std::move(console);
    _drawn.reset();
}

bool LogConsoleOverlay::IsPanelShown() const {
    DisplayObject* panel = _panel.Get();
    return panel && panel->ActiveSelf();
}

std::string LogConsoleOverlay::EscapeMarkup(std::string_view text) {
    // The markup has no escape character; an empty <b></b> right after the '<' keeps it from
    // starting a tag ("<<b>" is no tag) and itself draws nothing.
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        escaped += c;
        if (c == '<') escaped += "<b></b>";
    }
    return escaped;
}

Color LogConsoleOverlay::LevelColor(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return Color::FromBytes(0x8A, 0x94, 0xA6);
        case spdlog::level::debug: return Color::FromBytes(0x9C, 0xC8, 0xE8);
        case spdlog::level::info: return Color::FromBytes(0xE8, 0xEC, 0xF2);
        case spdlog::level::warn: return Color::FromBytes(0xF2, 0xC1, 0x4E);
        case spdlog::level::err: return Color::FromBytes(0xFF, 0x6B, 0x5E);
        case spdlog::level::critical: return Color::FromBytes(0xFF, 0x4F, 0xD8);
        default: return Color::White();
    }
}

std::string LogConsoleOverlay::FormatRows(const std::vector<LogLine>& lines, std::size_t maxLines) {
    std::string rows;
    const std::size_t first = lines.size() > maxLines ? lines.size() - maxLines : 0;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) rows += '\n';
        rows += fmt::format("<color={}>{}</color>", HexOf(LevelColor(lines[i].Level)),
                            EscapeMarkup(OneRow(FormatLogLine(lines[i]))));
    }
    return rows;
}

void LogConsoleOverlay::Awake() {
    if (!_panel.Get()) Build();
}

void LogConsoleOverlay::Build() {
    auto& panel = Owner().AddChild(std::string(PanelName));
    panel.Rect().SetAnchors({0, 0.5f}, {1, 1});
    panel.Rect().SetSizeDelta({0, 0});
    auto& backdrop = panel.AddComponent<Image>();
    backdrop.Tint = Color::FromBytes(0x05, 0x08, 0x10, 0x99);
    backdrop.RaycastTarget = false;
    panel.AddComponent<RectMask>();
    // A read-out only: taps go through it to the game.
    panel.AddComponent<CanvasGroup>().BlocksRaycasts = false;

    auto& count = panel.AddChild(std::string(CountName));
    count.Rect().SetAnchors({0, 1}, {1, 1});
    count.Rect().SetPivot({0.5f, 1});
    count.Rect().SetAnchoredPosition({0, -8});
    count.Rect().SetSizeDelta({-32, 44});
    auto& countText = count.AddComponent<Text>();
    countText.FontSize = 30;
    countText.Bold = true;
    countText.Tint = Color::FromBytes(0x9F, 0xB0, 0xC8);
    countText.Alignment = TextAlignment::UpperRight;
    countText.Wrap = false;
    countText.RichText = false;
    countText.RaycastTarget = false;

    auto& lines = panel.AddChild(std::string(LinesName));
    lines.Rect().SetAnchors({0, 0}, {1, 1});
    lines.Rect().SetOffsetMin({16, 8});
    lines.Rect().SetOffsetMax({-16, -56});
    auto& linesText = lines.AddComponent<Text>();
    linesText.FontSize = 25;
    linesText.Alignment = TextAlignment::LowerLeft;  // the newest row sits at the bottom edge
    linesText.Wrap = false;
    linesText.RichText = true;
    linesText.RaycastTarget = false;

    panel.SetActive(false);
    _panel = ObjectHandle(&panel);
    _lines = ObjectHandle(&lines);
    _count = ObjectHandle(&count);
}

void LogConsoleOverlay::Update(double) {
    if (!_console) {
        if (DisplayObject* panel = _panel.Get()) panel->SetActive(false);
        return;
    }
    // Read before the lines: a line kept in between moves the count again and is drawn next frame.
    const std::uint64_t changes = _console->ChangeCount();
    if (_drawn == changes) return;
    Refresh(changes);
}

void LogConsoleOverlay::Refresh(std::uint64_t changeCount) {
    _drawn = changeCount;
    DisplayObject* panel = _panel.Get();
    if (!panel) return;
    const bool shown = _console->IsShown();
    panel->SetActive(shown);
    if (!shown) return;  // showing again moves the count, and the rows are read then

    const auto lines = _console->Lines();
    if (auto* lineObject = _lines.Get())
        if (auto* text = lineObject->GetComponent<Text>()) text->SetText(FormatRows(lines));
    if (auto* countObject = _count.Get())
        if (auto* text = countObject->GetComponent<Text>())
            text->SetText(fmt::format("Log: {} of {} lines", lines.size(), _console->Capacity()));
    ++_refreshes;
}

}  // namespace engine
