#pragma once
// The avatar catalogue: the player's avatar large at the top and one row per avatar; a free or
// owned avatar is worn with one tap, one for sale asks for a confirmation and is bought with gold.

#include <string>

#include <nlohmann/json.hpp>

#include "base/Task.h"
#include "engine/Color.h"
#include "engine/DisplayObject.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class AvatarsScene : public LettrixFrameScene {
public:
    using Json = nlohmann::ordered_json;

    // How long a row's result banner stays before it is hidden (and a selection shows at the top).
    static constexpr double FeedbackSeconds = 1.1;
    // The banner colour of a confirmed choice: a green dark enough for its white text (contrast about 5:1).
    static constexpr engine::Color ConfirmedColor{23 / 255.0f, 128 / 255.0f, 77 / 255.0f, 1};
    // The banner colour of a refused purchase.
    static constexpr engine::Color RefusedColor{1, 0, 0, 1};

    // The list, bound from the asset; its rows are copies of the content's first child.
    TavrinTable* Table = nullptr;

    // Shows the player's avatar at the top, lists the service's avatars with every confirmation
    // closed and writes the header.
    void Load();
    // Fills `row` from avatar `item`: picture, name, cost or status text, left background colour
    // and the confirmation area, open when the item's "buttonsVisible" is true.
    void PopulateTableItem(engine::DisplayObject& row, const Json& item);
    // A tap on `row`: nothing for the current avatar, wears a free or owned one, and toggles the
    // confirmation of one for sale (closing every other). A row of no item does nothing.
    void OnTableItemClicked(engine::DisplayObject& row);
    // The confirm button of `row`: wears an owned avatar, else buys it; the banner tells the result
    // and the list is loaded again. A row of no item does nothing.
    void OnConfirmClick(engine::DisplayObject& row);

    // The gold buying an avatar listed at `listedCost` takes from a player who owns `ownedCount`
    // avatars: nothing for the first one bought after the starting avatar, as the service charges.
    static long long PriceToPay(long long listedCost, int ownedCount);
    // The confirmation line of an avatar for sale at the real `price`: "Free" when it costs nothing.
    static std::string ConfirmationLine(long long price);

    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;

    // Registers the class, its fields and handlers (and the table component type when missing).
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    void OnLocalize() override;

private:
    // Row button taps: find the tapped row from the event.
    void OnRowButtonClicked(const engine::PointerEvent& event);
    void OnConfirmButtonClicked(const engine::PointerEvent& event);

    // Writes "Text - Header" from the owned count of the listed items, and the player's gold.
    void WriteHeader();
    // Avatars the listed items mark as owned.
    int OwnedCount() const;
    // Shows avatar `name` in "Image - SelectedAvatar" (kept when the catalogue has no picture for it).
    void ShowSelectedAvatar(const std::string& name);
    // Wears `name` and keeps the local profile showing it until the next fetch; not the screen's own
    // task, so it ends even when the screen has gone.
    static base::Task<> WearAvatar(LettrixService& service, std::string name);
    // Buys `name` and wears it when the gold sufficed; ends with whether it did. Not the screen's own.
    static base::Task<bool> BuyAndWearAvatar(LettrixService& service, std::string name);
    // The tap on a free or owned avatar.
    base::Task<> SelectAvatar(engine::DisplayObject* row, std::string name);
    // The confirm button's work.
    base::Task<> ConfirmAvatar(engine::DisplayObject* row, std::string name, bool owned);
};
