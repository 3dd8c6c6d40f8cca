#pragma once
// The log console on screen: a semi-transparent panel over the top half of its object showing the
// console's last lines, coloured by level. It follows the console's shown flag and redraws only
// when the console's change count moves. It takes no taps, so the game below stays usable.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/DisplayObject.h"
#include "engine/LogConsole.h"

namespace engine {

class LogConsoleOverlay final : public ComponentOf<LogConsoleOverlay> {
public:
    // Rows shown at most (the newest ones).
    static constexpr std::size_t MaxLines = 30;
    // Object names, for tests and UI scripts.
    static constexpr std::string_view PanelName = "LogConsolePanel";
    static constexpr std::string_view LinesName = "Text - Lines";
    static constexpr std::string_view CountName = "Text - Count";

    // Shows `console` (none shows nothing until SetConsole).
    explicit LogConsoleOverlay(std::shared_ptr<const LogConsole> console = nullptr) : _console(std::move(console)) {}

    // Adds a full-screen object named "LogConsole" as `parent`'s last child, carrying an overlay of `console`.
    static LogConsoleOverlay& Create(DisplayObject& parent, std::shared_ptr<const LogConsole> console);

    std::string_view TypeName() const override { return "LogConsoleOverlay"; }
    void RemapReferences(const CloneMap& map) override;

    // The console shown, or null.
    const std::shared_ptr<const LogConsole>& Console() const { return _console; }
    // Shows another console from the next frame on.
    void SetConsole(std::shared_ptr<const LogConsole> console);
    // The panel (built when the component first wakes), or null before.
    DisplayObject* Panel() const { return _panel.Get(); }
    // Whether the panel is up.
    bool IsPanelShown() const;
    // How many times the texts were rebuilt.
    std::uint64_t RefreshCount() const { return _refreshes; }

    // `text` with every '<' made inert, so that it shows as written inside rich text.
    static std::string EscapeMarkup(std::string_view text);
    // The colour of rows of `level`.
    static Color LevelColor(spdlog::level::level_enum level);
    // Rich text of the last `maxLines` of `lines`, one row each, oldest first.
    static std::string FormatRows(const std::vector<LogLine>& lines, std::size_t maxLines = MaxLines);

protected:
    void Awake() override;
    void OnEnable() override { _drawn.reset(); }
    void Update(double) override;

private:
    void Build();
    void Refresh(std::uint64_t changeCount);

    std::shared_ptr<const LogConsole> _console;
    ObjectHandle _panel, _lines, _count;
    std::optional<std::uint64_t> _drawn;  // the change count last drawn
    std::uint64_t _refreshes = 0;
};

}  // namespace engine
