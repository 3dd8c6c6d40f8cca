#pragma once
// The player search results: one row per player whose display name matched, with the player's
// relation to the user and the fitting action in a panel that slides into the row (send a request,
// withdraw it, accept or reject one, unblock). Every action reloads the list.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class SearchScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // What a row's panel does.
    enum class Action { Send, Withdraw, Accept, Reject, Unblock };
    // The action panel a row offers.
    enum class RowPanel { None, SendRequest, WithdrawRequest, AcceptReject, Unblock };
    // How a row looks: its left background (none: the template's), notification line and panel.
    struct RowLook {
        std::optional<engine::Color> Left;
        std::string Notification;  // localised
        RowPanel Panel = RowPanel::None;
    };
    // The look of result row `item` for the user `userId`.
    static RowLook LookOf(const Json& item, std::int32_t userId);
    // The object name of `panel` in a row ("" for none).
    static const char* PanelName(RowPanel panel);

    // The list, bound from the asset; its rows are copies of the content's first child.
    TavrinTable* Table = nullptr;

    // Searches the `Name` argument (no argument: no rows) and shows the players with their relation.
    base::Task<> LoadResults();
    // Fills `row` from result `item`: texts, avatar, colours and the panel's slide.
    void PopulateTableItem(engine::DisplayObject& row, const Json& item);

    // Opens the row's panel, closing every other one, or closes it when open.
    void OnTableItemClicked(engine::DisplayObject& row);
    // Closes the row's panel.
    void OnCancelClick(engine::DisplayObject& row);
    // The panel actions; each tells its result on the row's banner and reloads the list.
    void OnSendClick(engine::DisplayObject& row);
    void OnWithdrawClick(engine::DisplayObject& row);
    void OnAcceptClick(engine::DisplayObject& row);
    void OnRejectClick(engine::DisplayObject& row);
    void OnUnblockClick(engine::DisplayObject& row);

    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;

    // Registers the class, its fields and handlers.
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    void OnLocalize() override;

private:
    // Sets the "buttonsVisible" of every row: `open` for row `index`, false for the others (none: all closed).
    void SetOpenRow(std::optional<std::size_t> index, bool open);
    // Runs `action` on the player of `row`.
    void StartAction(engine::DisplayObject& row, Action action);
    base::Task<> RunAction(engine::DisplayObject* row, Json item, Action action);
    // Calls the service operation of `action` for `item`.
    base::Task<bool> CallAction(Action action, Json item);
    void WriteStaticTexts();

    // The row under a tap, or null.
    engine::DisplayObject* RowOfEvent(const engine::PointerEvent& event) const;
    // A row button's tap: `Handler` with the tapped row.
    template <void (SearchScene::*Handler)(engine::DisplayObject&)>
    void RowTapped(const engine::PointerEvent& event) {
        if (auto* row = RowOfEvent(event)) (this->*Handler)(*row);
    }

    // Counts the loads started; only the latest one shows its rows.
    int _loads = 0;
};
