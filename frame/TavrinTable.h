#pragma once
// A list view on a scroll view: one row per item, copied from a template row and filled by the
// screen that owns the table.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/Component.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"

// Keeps the active children of the scroll view's content, after the hidden template (its first
// child), in step with the items: row i shows item i. Changes within a frame cost one refresh, on
// the next frame step.
class TavrinTable : public engine::ComponentOf<TavrinTable> {
public:
    TavrinTable() = default;
    // Copies no items and no fill method: they belong to the screen of the original.
    TavrinTable(const TavrinTable& other) : engine::ComponentOf<TavrinTable>(other), Content(other.Content) {}

    std::string_view TypeName() const override { return "TavrinTable"; }
    void RemapReferences(const engine::CloneMap& map) override { Content = map.Map(Content); }

    // The object whose children are the rows; null takes the content of the scroll view on the
    // same object when the table starts.
    engine::DisplayObject* Content = nullptr;

    // Shows `items`; marks the table dirty.
    template <class T>
    void SetItems(std::vector<T> items) {
        _items = std::make_shared<ItemsOf<T>>(std::move(items));
        ++_updateItems;
    }
    // Shows no items (the list is absent); marks the table dirty.
    void ClearItems() {
        _items.reset();
        ++_updateItems;
    }
    // The items shown when they are of type T, else null.
    template <class T>
    const std::vector<T>* Items() const {
        auto* typed = dynamic_cast<const ItemsOf<T>*>(_items.get());
        return typed ? &typed->Items : nullptr;
    }
    // Number of items (0 when absent).
    std::size_t ItemCount() const { return _items ? _items->Count() : 0; }

    // Sets the screen's fill method, called with (row, item, index) for every row on each refresh.
    // Items of another type than T are not filled.
    template <class T>
    void SetPopulateItem(std::function<void(engine::DisplayObject& row, const T& item, int index)> fill) {
        if (!fill) {
            _populateItemMethod = nullptr;
            return;
        }
        _populateItemMethod = [fill = std::move(fill)](engine::DisplayObject& row, const ItemList& items, std::size_t i) {
            if (auto* typed = dynamic_cast<const ItemsOf<T>*>(&items)) fill(row, typed->Items[i], static_cast<int>(i));
        };
    }

    // The content's first child (the scroll view's content before the table has started), or null
    // while there is no content with children.
    engine::DisplayObject* Template() const;
    // Marks the table dirty: every row is filled again on the next frame.
    void RefreshItems() { ++_updateItems; }
    // The index of the item `row` shows, or none for the template or an object that is no row.
    std::optional<std::size_t> GetItemIndex(const engine::DisplayObject& row) const;
    // The item `row` shows, or null for the template, an object that is no row or another type.
    template <class T>
    const T* GetItemValue(const engine::DisplayObject& row) const {
        const auto* items = Items<T>();
        const auto index = GetItemIndex(row);
        return items && index && *index < items->size() ? &(*items)[*index] : nullptr;
    }
    // The row holding `object` (the object itself or one of its ancestors), or null.
    engine::DisplayObject* RowOf(engine::DisplayObject* object) const {
        for (; object; object = object->Parent())
            if (GetItemIndex(*object)) return object;
        return nullptr;
    }
    // The rows in child order.
    std::vector<engine::DisplayObject*> Rows() const;
    // Refreshes done so far.
    int RefreshCount() const { return _refreshCount; }

    // Registers the asset component "TavrinTable"; its optional "content" names the rows' parent.
    static void Register(engine::SceneRegistry& registry);

protected:
    void Start() override;
    void Update(double deltaTime) override;

private:
    struct ItemList {
        virtual ~ItemList() = default;
        virtual std::size_t Count() const = 0;
    };
    template <class T>
    struct ItemsOf : ItemList {
        explicit ItemsOf(std::vector<T> items) : Items(std::move(items)) {}
        std::size_t Count() const override { return Items.size(); }
        std::vector<T> Items;
    };

    void Refresh();

    std::shared_ptr<const ItemList> _items;
    engine::DisplayObject* _content = nullptr;
    std::weak_ptr<char> _contentLife;
    std::function<void(engine::DisplayObject&, const ItemList&, std::size_t)> _populateItemMethod;
    int _updateItems = 0;
    int _refreshCount = 0;
};
