/*
 * Shows the game's dictionaries as a scrolling list and lets the player choose one. OnStart copies
 * the entries into the table, which calls PopulateTableItem for its rows; the row whose id equals
 * the "Dictionary" user option is marked as chosen. A click finds its row, stores that row's id in
 * the same option and goes back a scene, so the option is the only state that carries the choice.
 */
#include "screens/DictionariesScene.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/Image.h"
#include "engine/ScrollView.h"
#include "engine/Text.h"
#include "frame/TavrinLocalizer.h"
#include "game/GameConsts.h"

namespace {

// Space between two rows, canvas units.
constexpr float RowGap = 20;

// A missing or null value gives empty text. Strings are taken directly, because dump would put
// quotes around them; other values are dumped, so the number 5 becomes "5".
std::string TextOf(const nlohmann::ordered_json& item, const char* key) {
    const auto found = item.find(key);
    if (found == item.end() || found->is_null()) return {};
    return found->is_string() ? found->get<std::string>() : found->dump();
}

// Finds inactive labels too, and does nothing when the row has no label of that name.
void Put(engine::DisplayObject& row, const char* name, std::string text) {
    if (auto* label = row.GetComponentInChildren<engine::Text>(name, true)) label->SetText(std::move(text));
}

}  // namespace

void DictionariesScene::OnStart() {
    if (!Table) throw base::InvalidOperationException("The dictionary list has no table");
    const auto table = GameConsts::GetDictionaries();
    std::vector<nlohmann::ordered_json> items(table.begin(), table.end());
    // Taken before the items are moved into the table, as the content height below depends on it.
    const std::size_t count = items.size();
    Table->SetPopulateItem<nlohmann::ordered_json>(
        [this](engine::DisplayObject& row, const nlohmann::ordered_json& item, int index) {
            // Rows are stacked from the top of the content, one template height apart.
            auto& rect = row.Rect();
            // Moving down means a negative y: with a row height of 100, index 2 lands at -2 * (100
            // + 20) = -240. The x position is kept.
            rect.SetAnchoredPosition({rect.AnchoredPosition().x, -static_cast<float>(index) * (rect.SizeDelta().y + RowGap)});
            PopulateTableItem(row, item);
        });
    Table->SetItems(std::move(items));
    // The content is as tall as its rows, so the list scrolls over all of them.
    if (auto* scroll = Table->Owner().GetComponent<engine::ScrollView>(); scroll && scroll->Content) {
        // The first child gives the row height. Three rows of height 100 make the content 3 * 120
        // = 360 tall, with one gap left below the last row. Without a child only the gaps count.
        auto* rowTemplate = scroll->Content->ChildCount() > 0 ? &scroll->Content->Child(0) : nullptr;
        const float rowHeight = rowTemplate ? rowTemplate->Rect().SizeDelta().y : 0.0f;
        auto& content = scroll->Content->Rect();
        content.SetSizeDelta({content.SizeDelta().x, static_cast<float>(count) * (rowHeight + RowGap)});
    }
}

void DictionariesScene::OnLocalize() {
    // The title is the first active "Text - Info": it stands before the rows.
    if (auto* title = GetComponentInChildren<engine::Text>("Text - Info"))
        title->SetText(TavrinLocalizer::Localize("DICTIONARIES"));
}

void DictionariesScene::PopulateTableItem(engine::DisplayObject& row, const nlohmann::ordered_json& item) {
    Put(row, "Text - Language", TextOf(item, "language"));
    Put(row, "Text - Info", TextOf(item, "name"));
    std::string code = TextOf(item, "languageCode");
    // The parameter is unsigned char because toupper is undefined for negative char values. "en"
    // becomes "EN".
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    Put(row, "Text - Code", code);
    const std::string resource = TextOf(item, "resource");
    if (!resource.empty()) row.SetName("Row - " + resource);
    const auto id = item.find("id");
    // The type is tested before the value is read, so an entry with a missing or non-integer id is
    // shown as not chosen instead of throwing.
    const bool chosen = id != item.end() && id->is_number_integer() &&
                        id->get<int>() == Application().GetUserOptionValue<int>("Dictionary");
    // Set in both cases, so a row filled again also loses an earlier check mark.
    if (auto* check = row.FindInChildren("Check", true)) check->SetActive(chosen);
    // The chosen one's code badge is green, the others blue.
    if (auto* badge = row.FindInChildren("Code", true))
        if (auto* image = badge->GetComponent<engine::Image>()) {
            const GameColor colour = chosen ? GameConsts::LettrixGreen : GameConsts::LettrixBlue;
            image->SetColor({colour.R, colour.G, colour.B, colour.A});
        }
}

engine::DisplayObject* DictionariesScene::RowOf(engine::DisplayObject* object) const {
    return Table ? Table->RowOf(object) : nullptr;
}

void DictionariesScene::OnRowButtonClicked(const engine::PointerEvent& event) {
    engine::DisplayObject* row = RowOf(event.PressTarget ? event.PressTarget : event.Hit);
    if (!row) {
        spdlog::warn("A dictionary row button was clicked without a row under the pointer");
        return;
    }
    OnTableItemClicked(*row);
}

// Does nothing for a row that has no item in the table. An item without an id throws here, before
// the option is changed.
void DictionariesScene::OnTableItemClicked(engine::DisplayObject& row) {
    if (!Table) return;
    const auto* item = Table->GetItemValue<nlohmann::ordered_json>(row);
    if (!item) return;
    const int id = item->at("id").get<int>();
    auto& application = Application();
    // The task captures the application and the number but not the scene, so it doesn't depend on
    // the scene that Back leaves. The option is set first, so the choice is already stored when
    // the previous scene returns.
    TavrinAsync::Run([&application, id]() -> base::Task<> {
        application.SetUserOptionValue("Dictionary", id);
        co_await application.SceneManager().Back();
    });
}

// The asset's "OnTableItemClicked" leads to OnRowButtonClicked, which finds the row for the
// pointer event and passes it on.
void DictionariesScene::Register(engine::SceneRegistry& registry) {
    TavrinRegisterScene<DictionariesScene>(registry, "DictionariesScene")
        .Field("Table", &DictionariesScene::Table)
        .Handler("OnTableItemClicked", &DictionariesScene::OnRowButtonClicked);
}
