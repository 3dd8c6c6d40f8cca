/*
 * Shows a list as child objects of a content object and has a callback fill them. Start settles
 * which object holds the rows and hides what is already there; after that the setters only raise a
 * counter, and Update turns however many raises into one Refresh. Refresh matches the number of
 * active children to the items, then runs the callback over them. A row stores no index: its place
 * among the active children is its index, so Rows, GetItemIndex and Refresh have to agree on what
 * counts as a row.
 */
#include "frame/TavrinTable.h"

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "engine/ScrollView.h"

void TavrinTable::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("TavrinTable", [](engine::DisplayObject& object, const nlohmann::ordered_json& properties,
                                                 engine::SceneReadContext& context) {
        const std::string where = object.Path() + ": TavrinTable";
        auto& table = object.AddComponent<TavrinTable>();
        for (const auto& [key, value] : properties.items()) {
            if (key == "type") continue;
            if (key == "content")
                context.BindObject(table.Content, value, where + ".content");
            else
                throw base::FormatException(where + ": unknown property \"" + key + "\"");
        }
    });
}

void TavrinTable::Start() {
    _content = Content;
    if (!_content)
        if (auto* scroll = Owner().GetComponent<engine::ScrollView>()) _content = scroll->Content;
    if (!_content) {
        spdlog::error("The table on '{}' has no scroll view content; it shows no rows", Owner().Path());
        return;
    }
    // The content is held by plain pointer, so this weak handle is what tells later calls that it
    // is gone; they test it before touching _content.
    _contentLife = _content->Liveness();
    ++_updateItems;
    // Children placed in the scene beforehand are hidden along with the template, so Rows does not
    // count them.
    for (std::size_t i = _content->ChildCount(); i-- > 0;) _content->Child(i).SetActive(false);
}

void TavrinTable::Update(double) {
    if (_updateItems == 0) return;
    // Reset first: whatever the fill methods change asks for the next frame's refresh.
    _updateItems = 0;
    Refresh();
}

engine::DisplayObject* TavrinTable::Template() const {
    engine::DisplayObject* content = _content ? _content : Content;
    // Before the table has started, the content is the scroll view's, as Start will take it.
    if (!content && !_content)
        if (auto* scroll = Owner().GetComponent<engine::ScrollView>()) content = scroll->Content;
    if (!content || (_content && _contentLife.expired()) || content->ChildCount() == 0) return nullptr;
    return &content->Child(0);
}

std::vector<engine::DisplayObject*> TavrinTable::Rows() const {
    std::vector<engine::DisplayObject*> rows;
    if (!_content || _contentLife.expired()) return rows;
    // Starts at 1 to pass over the template. A row awaiting destruction can still be a child, so
    // it is left out.
    for (std::size_t i = 1; i < _content->ChildCount(); ++i) {
        auto& child = _content->Child(i);
        if (child.ActiveSelf() && !child.IsDestroyPending()) rows.push_back(&child);
    }
    return rows;
}

std::optional<std::size_t> TavrinTable::GetItemIndex(const engine::DisplayObject& row) const {
    const auto rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == &row) return i;
    return std::nullopt;
}

void TavrinTable::Refresh() {
    if (!_content || _contentLife.expired()) return;
    engine::DisplayObject* rowTemplate = Template();
    if (!rowTemplate) return;
    ++_refreshCount;
    auto rows = Rows();
    const std::size_t count = ItemCount();
    while (rows.size() < count) {
        auto& row = rowTemplate->Instantiate(*_content);
        row.Rect().SetLocalPosition({0, 0, 0});
        row.Rect().SetLocalEulerAngles({0, 0, 0});
        row.SetActive(true);
        rows.push_back(&row);
    }
    // Surplus rows go from the back so that the others keep their index: with 5 rows and 3 items,
    // rows 4 and 3 go.
    while (rows.size() > count) {
        // Hidden at once, freed at the end of the frame.
        rows.back()->SetActive(false);
        rows.back()->Destroy();
        rows.pop_back();
    }
    if (!_populateItemMethod) return;
    // The list is held while filling: a fill method that sets new items changes the next refresh only.
    const auto items = _items;
    // Without a list the count is 0 and rows is empty by now, so the null pointer is not
    // dereferenced. A row that throws is logged and the rest are still filled.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            _populateItemMethod(*rows[i], *items, i);
        } catch (const std::exception& e) {
            spdlog::error("Filling row {} of the table on '{}' failed: {}", i, Owner().Path(), e.what());
        }
    }
}
