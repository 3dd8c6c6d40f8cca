#pragma once
// A node of the display tree: a name, an active flag, a rectangle transform, ordered children and
// owned components. Objects under a Stage's root are live and run the component lifecycle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/Exceptions.h"
#include "engine/Component.h"
#include "engine/RectTransform.h"

namespace engine {

class Stage;

class DisplayObject {
public:
    // A detached, active object named `name`.
    explicit DisplayObject(std::string name = "Object");
    // Frees children and components without running their lifecycle (use Destroy for that).
    ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // The object's name (not unique).
    const std::string& Name() const { return _name; }
    // Renames the object.
    void SetName(std::string name) { _name = std::move(name); }

    // --- activation ---
    // The object's own active flag.
    bool ActiveSelf() const { return _activeSelf; }
    // Whether it and every ancestor are active and the tree is live (under a stage's root).
    bool ActiveInHierarchy() const;
    // Sets the own flag; components of the subtree that start or stop running get their callbacks.
    void SetActive(bool active);
    // Whether the object is under a stage's root (or is that root).
    bool IsLive() const { return Root()._stage != nullptr; }
    // The stage whose tree holds this object, or null.
    Stage* GetStage() const { return Root()._stage; }

    // --- tree ---
    // The parent, or null for a root.
    DisplayObject* Parent() const { return _parent; }
    // The top of this object's tree.
    DisplayObject& Root();
    // The top of this object's tree.
    const DisplayObject& Root() const;
    // Number of children.
    std::size_t ChildCount() const { return _children.size(); }
    // Child `index`; throws base::ArgumentException when out of range.
    DisplayObject& Child(std::size_t index) const;
    // Adds `child` as the last child and returns it.
    DisplayObject& AddChild(std::unique_ptr<DisplayObject> child);
    // Creates a child named `name` as the last child.
    DisplayObject& AddChild(std::string name) { return AddChild(std::make_unique<DisplayObject>(std::move(name))); }
    // Inserts `child` at `index` (clamped to the child count) and returns it.
    DisplayObject& InsertChild(std::size_t index, std::unique_ptr<DisplayObject> child);
    // Detaches `child` and hands it to the caller (dropping it frees it at once, without callbacks).
    std::unique_ptr<DisplayObject> RemoveChild(DisplayObject& child);
    // Moves this object under `parent` (null is refused) as its last child; `index` places it instead.
    void SetParent(DisplayObject& parent, std::optional<std::size_t> index = std::nullopt);
    // Position among its siblings (0 for a root).
    std::size_t SiblingIndex() const;
    // Moves it among its siblings (clamped).
    void SetSiblingIndex(std::size_t index);
    // Moves it to the last place among its siblings (drawn on top).
    void SetAsLastSibling() { SetSiblingIndex(_parent ? _parent->ChildCount() - 1 : 0); }
    // Moves it to the first place among its siblings.
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    // Whether `ancestor` is this object or above it.
    bool IsDescendantOf(const DisplayObject& ancestor) const;
    // "Root/Panel/Button" style path from the tree's top.
    std::string Path() const;

    // The object at `path` ("Panel/Text - Play", segments are child names, first match each); null
    // when absent or, unless `includeInactive`, when an object on the way is inactive.
    DisplayObject* Find(std::string_view path, bool includeInactive = true) const;
    // The first descendant (depth first, in child order) named `name`, not this object itself.
    DisplayObject* FindInChildren(std::string_view name, bool includeInactive = false) const;
    // Calls `visit` for this object and every descendant, depth first; false from it skips a subtree.
    void Visit(const std::function<bool(DisplayObject&)>& visit);

    // --- components ---
    // Creates a T, attaches it (running Awake/OnEnable when the object is active) and returns it.
    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        return static_cast<T&>(Attach(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    // Attaches an existing component (last, or at `index`) and returns it.
    Component& Attach(std::unique_ptr<Component> component, std::optional<std::size_t> index = std::nullopt);
    // The first component of type T (or derived), or null.
    template <class T>
    T* GetComponent() const {
        for (auto& c : _components)
            if (auto* found = dynamic_cast<T*>(c.get())) return found;
        return nullptr;
    }
    // Every component of type T (or derived), in attach order.
    template <class T = Component>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (auto& c : _components)
            if (auto* f = dynamic_cast<T*>(c.get())) found.push_back(f);
        return found;
    }
    // The first T on this object or a descendant (depth first), skipping inactive objects unless asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !ActiveInHierarchyOrDetachedActive()) return nullptr;
        if (auto* found = GetComponent<T>()) return found;
        for (auto& child : _children)
            if (auto* found = child->template GetComponentInChildren<T>(includeInactive)) return found;
        return nullptr;
    }
    // The first T under this object (itself included) whose object is named `name`.
    template <class T>
    T* GetComponentInChildren(std::string_view name, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchyOrDetachedActive()) return nullptr;
        if (_name == name)
            if (auto* found = GetComponent<T>()) return found;
        for (auto& child : _children)
            if (auto* found = child->template GetComponentInChildren<T>(name, includeInactive)) return found;
        return nullptr;
    }
    // Every T on this object and below, depth first.
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> found;
        CollectComponents<T>(found, includeInactive);
        return found;
    }
    // The first T on this object or an ancestor.
    template <class T>
    T* GetComponentInParent() const {
        for (auto* o = this; o; o = o->_parent)
            if (auto* found = o->GetComponent<T>()) return found;
        return nullptr;
    }
    // All components in attach order.
    const std::vector<std::unique_ptr<Component>>& Components() const { return _components; }
    // Detaches and frees `component` at once (OnDisable / OnDestroy run first when due).
    void RemoveComponent(Component& component);

    // --- transform ---
    // The object's rectangle transform.
    RectTransform& Rect() { return _rect; }
    // The object's rectangle transform.
    const RectTransform& Rect() const { return _rect; }

    // --- lifetime ---
    // Marks the object for destruction at the end of the frame: it is deactivated now-ish
    // (OnDisable, OnDestroy run when the queue is flushed) and removed from its parent then.
    void Destroy();
    // Expires when the object is freed: lets holders of a raw pointer check it is still there.
    std::weak_ptr<char> Liveness() const { return _life; }

    // Grows whenever any tree changes shape: an object switched on or off, moved, added, removed or
    // freed, a component attached, removed, enabled or disabled. Walks may keep what they found while it stays.
    static std::uint64_t TreeRevision() { return _treeRevision; }
    // Counts a change that TreeRevision must show.
    static void NoteTreeChange() { ++_treeRevision; }
    // Whether Destroy was called.
    bool IsDestroyPending() const { return _destroyPending; }
    // Runs the pending destructions (the stage calls this at the end of every frame).
    static void FlushDestroyed();
    // Runs OnDisable / OnDestroy for the whole subtree now (for owners tearing a tree down).
    void TearDown();

    // A deep copy (children, components, transform), detached and not awake; references between
    // copied components are pointed at the copies.
    std::unique_ptr<DisplayObject> Clone() const;
    // Clones this object under `parent` (as last child) and returns the copy.
    DisplayObject& Instantiate(DisplayObject& parent) const { return parent.AddChild(Clone()); }

private:
    static inline std::uint64_t _treeRevision = 0;
    friend class Stage;
    friend class RectTransform;

    bool ActiveInHierarchyOrDetachedActive() const;
    void Propagate(bool nowActive);
    void ChangeParent(DisplayObject* parent, std::size_t index, std::unique_ptr<DisplayObject> owned);
    std::unique_ptr<DisplayObject> CloneInto(CloneMap& map) const;
    void CollectClone(const DisplayObject& from, const CloneMap& map);
    template <class T>
    void CollectComponents(std::vector<T*>& found, bool includeInactive) const {
        if (!includeInactive && !ActiveInHierarchyOrDetachedActive()) return;
        for (auto& c : _components)
            if (auto* f = dynamic_cast<T*>(c.get())) found.push_back(f);
        for (auto& child : _children) child->CollectComponents<T>(found, includeInactive);
    }

    std::string _name;
    bool _activeSelf = true;
    bool _destroyPending = false;
    DisplayObject* _parent = nullptr;
    Stage* _stage = nullptr;  // set on a stage's root only
    std::vector<std::unique_ptr<DisplayObject>> _children;
    std::vector<std::unique_ptr<Component>> _components;
    RectTransform _rect;
    std::shared_ptr<char> _life = std::make_shared<char>();
};

// A pointer to an object that notices when the object is freed.
class ObjectHandle {
public:
    ObjectHandle() = default;
    // Watches `object` (null gives an empty handle).
    explicit ObjectHandle(DisplayObject* object) : _object(object), _life(object ? object->Liveness() : std::weak_ptr<char>{}) {}
    // The object, or null when it was freed or none was given.
    DisplayObject* Get() const { return _life.expired() ? nullptr : _object; }

private:
    DisplayObject* _object = nullptr;
    std::weak_ptr<char> _life;
};

}  // namespace engine
