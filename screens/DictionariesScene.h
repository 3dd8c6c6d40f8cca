#pragma once
// The list of word dictionaries: one row per dictionary, the chosen one marked; a tap on a row
// makes that dictionary the player's and goes back to the screen that opened the list.

#include <nlohmann/json.hpp>

#include "engine/DisplayObject.h"
#include "engine/PointerEvents.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinTable.h"
#include "screens/LettrixFrameScene.h"

class DictionariesScene : public LettrixFrameScene {
public:
    // The list, bound from the asset; its rows are copies of the content's first child.
    TavrinTable* Table = nullptr;

    // Fills `row` from dictionary row `item`: "Text - Language", "Text - Info", the code and the
    // mark of the chosen dictionary; a missing value leaves an empty text.
    void PopulateTableItem(engine::DisplayObject& row, const nlohmann::ordered_json& item);
    // Chooses the dictionary `row` shows and goes back; a row of no item does nothing.
    void OnTableItemClicked(engine::DisplayObject& row);

    // The table row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const;

    // Registers the class, its fields and handlers (and the table component type when missing).
    static void Register(engine::SceneRegistry& registry);

protected:
    void OnStart() override;
    void OnLocalize() override;

private:
    // A row button's tap: finds the tapped row from the event.
    void OnRowButtonClicked(const engine::PointerEvent& event);
};
