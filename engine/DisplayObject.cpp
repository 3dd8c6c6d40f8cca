/*
 * Keeps a tree of named objects in which a parent owns its children and components, and runs the
 * components' lifecycle steps when an object starts or stops being active. That state is not
 * stored but worked out by walking up to the root, so operations that can alter it compare the
 * answer before and after and propagate only a difference. Destroy merely queues an object;
 * FlushDestroyed later runs its callbacks and frees it. Cloning copies the whole tree first and
 * then redirects references into the copy.
 */
#include "engine/DisplayObject.h"

#include <algorithm>

namespace engine {

namespace {
// Objects waiting for FlushDestroyed, in the order Destroy was called.
std::vector<DisplayObject*>& PendingDestroys() {
    static std::vector<DisplayObject*> pending;
    return pending;
}
}  // namespace

DisplayObject::DisplayObject(std::string name) : _name(std::move(name)), _rect(*this) {}

DisplayObject::~DisplayObject() {
    ++_treeRevision;
    // An object freed along with its parent before the flush has to leave the queue, or
    // FlushDestroyed would use a dangling pointer.
    if (_destroyPending) {
        auto& pending = PendingDestroys();
        pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end());
    }
    // Children go first so that nothing below points at a freed parent while it is freed.
    _children.clear();
    // Freeing components calls neither OnDisable nor OnDestroy; TearDown has to run beforehand for
    // that.
    _components.clear();
}

bool DisplayObject::ActiveInHierarchy() const {
    const DisplayObject* o = this;
    for (; o; o = o->_parent) {
        if (!o->_activeSelf) return false;
        // Stops while `o` still points at the root, which the stage test below needs.
        if (!o->_parent) break;
    }
    // A detached tree has no stage at its root and so counts as inactive, even with every object
    // in it switched on.
    return o && o->_stage != nullptr;
}

// The same walk without the stage test, so objects in a detached tree can answer true.
bool DisplayObject::ActiveInHierarchyOrDetachedActive() const {
    for (const DisplayObject* o = this; o; o = o->_parent)
        if (!o->_activeSelf) return false;
    return true;
}

void DisplayObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    ++_treeRevision;
    bool was = ActiveInHierarchy();
    _activeSelf = active;
    // Under an inactive ancestor both answers are false: the flag changes but no callback runs.
    if (ActiveInHierarchy() != was) Propagate(!was);
}

void DisplayObject::Propagate(bool /*nowActive*/) {
    // The state is read again at every step: a callback may switch objects on or off itself.
    bool active = ActiveInHierarchy();
    // Goes by index and reads the size each time, because a callback may attach components and so
    // invalidate iterators.
    for (std::size_t i = 0; i < _components.size(); ++i) {
        if (active && _components[i]->_enabled)
            _components[i]->RunActivate();
        else if (!active)
            _components[i]->RunDeactivate();
        active = ActiveInHierarchy();
    }
    // A child that is switched off itself was inactive before and still is, so its whole subtree
    // is left alone.
    for (std::size_t i = 0; i < _children.size(); ++i)
        if (_children[i]->_activeSelf) _children[i]->Propagate(active);
}

DisplayObject& DisplayObject::Root() {
    DisplayObject* o = this;
    while (o->_parent) o = o->_parent;
    return *o;
}

const DisplayObject& DisplayObject::Root() const {
    const DisplayObject* o = this;
    while (o->_parent) o = o->_parent;
    return *o;
}

DisplayObject& DisplayObject::Child(std::size_t index) const {
    if (index >= _children.size())
        throw base::ArgumentException("Child index " + std::to_string(index) + " is out of range for '" + _name + "'");
    return *_children[index];
}

DisplayObject& DisplayObject::AddChild(std::unique_ptr<DisplayObject> child) {
    return InsertChild(_children.size(), std::move(child));
}

DisplayObject& DisplayObject::InsertChild(std::size_t index, std::unique_ptr<DisplayObject> child) {
    if (!child) throw base::ArgumentException("Cannot add a null child to '" + _name + "'");
    // A stage's root has no parent but is owned all the same, hence the two tests.
    if (child->_parent || child->_stage) throw base::ArgumentException("'" + child->_name + "' already has an owner");
    if (IsDescendantOf(*child)) throw base::ArgumentException("'" + child->_name + "' cannot be its own descendant");
    // Taken before the move, which leaves `child` null.
    DisplayObject& added = *child;
    added.ChangeParent(this, index, std::move(child));
    return added;
}

void DisplayObject::ChangeParent(DisplayObject* parent, std::size_t index, std::unique_ptr<DisplayObject> owned) {
    ++_treeRevision;
    // Read before the parent link is set. An object with neither parent nor stage is inactive
    // here, so joining a live tree shows up as a change.
    bool was = ActiveInHierarchy();
    index = std::min(index, parent->_children.size());
    _parent = parent;
    parent->_children.insert(parent->_children.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
    if (ActiveInHierarchy() != was) Propagate(!was);
}

std::unique_ptr<DisplayObject> DisplayObject::RemoveChild(DisplayObject& child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == &child; });
    if (it == _children.end()) throw base::ArgumentException("'" + child._name + "' is not a child of '" + _name + "'");
    ++_treeRevision;
    bool was = child.ActiveInHierarchy();
    // Ownership is moved out before the slot is erased, so the child survives and passes to the
    // caller, who frees it by dropping the result.
    auto owned = std::move(*it);
    _children.erase(it);
    child._parent = nullptr;
    // The parent link is already cut, so Propagate finds the child inactive and runs the
    // deactivation steps.
    if (was) child.Propagate(false);
    return owned;
}

void DisplayObject::SetParent(DisplayObject& parent, std::optional<std::size_t> index) {
    if (&parent == this || parent.IsDescendantOf(*this))
        throw base::ArgumentException("'" + _name + "' cannot be moved under itself");
    if (!_parent) throw base::InvalidOperationException("'" + _name + "' is a root; add it with AddChild");
    if (_parent == &parent) {
        // Within the same parent, no index means the last place.
        SetSiblingIndex(index.value_or(parent.ChildCount() - 1));
        return;
    }
    bool was = ActiveInHierarchy();
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    auto owned = std::move(*it);
    siblings.erase(it);
    std::size_t at = std::min(index.value_or(parent._children.size()), parent._children.size());
    _parent = &parent;
    parent._children.insert(parent._children.begin() + static_cast<std::ptrdiff_t>(at), std::move(owned));
    // Compared only once the move is complete, so going from one active place to another runs no
    // OnDisable or OnEnable.
    if (ActiveInHierarchy() != was) Propagate(!was);
}

std::size_t DisplayObject::SiblingIndex() const {
    if (!_parent) return 0;
    auto& siblings = _parent->_children;
    for (std::size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return i;
    return 0;
}

void DisplayObject::SetSiblingIndex(std::size_t index) {
    if (!_parent) return;
    auto& siblings = _parent->_children;
    std::size_t from = SiblingIndex();
    // The object is itself in the list, so the size is at least 1 and the subtraction cannot wrap.
    index = std::min(index, siblings.size() - 1);
    if (from == index) return;
    ++_treeRevision;
    auto owned = std::move(siblings[from]);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(from));
    // The index is the place after removal: moving A to 2 in A B C D first leaves B C D and then
    // gives B C A D.
    siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(index), std::move(owned));
}

bool DisplayObject::IsDescendantOf(const DisplayObject& ancestor) const {
    // Starts at the object itself, so it counts as its own descendant; InsertChild relies on this
    // to refuse adding an object to itself.
    for (const DisplayObject* o = this; o; o = o->_parent)
        if (o == &ancestor) return true;
    return false;
}

std::string DisplayObject::Path() const {
    std::string path = _name;
    // Ancestors are prepended on the way up, so C under B under the root A gives "A/B/C".
    for (const DisplayObject* o = _parent; o; o = o->_parent) path = o->_name + "/" + path;
    return path;
}

DisplayObject* DisplayObject::Find(std::string_view path, bool includeInactive) const {
    if (path.empty()) return nullptr;
    const DisplayObject* at = this;
    std::size_t start = 0;
    // After the last segment `start` is size + 1, which ends the loop. For "A/" it is 2, equal to
    // the size, so a child with an empty name is then looked for under A.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        const DisplayObject* next = nullptr;
        for (auto& child : at->_children)
            if (child->_name == segment && (includeInactive || child->_activeSelf)) {
                // The first match is final: with two children named A, "A/B" is searched for under
                // the first only.
                next = child.get();
                break;
            }
        if (!next) return nullptr;
        at = next;
        start = end + 1;
    }
    return const_cast<DisplayObject*>(at);
}

DisplayObject* DisplayObject::FindInChildren(std::string_view name, bool includeInactive) const {
    for (auto& child : _children) {
        if (!includeInactive && !child->_activeSelf) continue;
        if (child->_name == name) return child.get();
        // Depth first, so a match deep below an earlier child wins over a later direct child.
        if (auto* found = child->FindInChildren(name, includeInactive)) return found;
    }
    return nullptr;
}

void DisplayObject::Visit(const std::function<bool(DisplayObject&)>& visit) {
    // Returning false skips only what lies below this object; its siblings are still visited.
    if (!visit(*this)) return;
    for (std::size_t i = 0; i < _children.size(); ++i) _children[i]->Visit(visit);
}

Component& DisplayObject::Attach(std::unique_ptr<Component> component, std::optional<std::size_t> index) {
    if (!component) throw base::ArgumentException("Cannot attach a null component to '" + _name + "'");
    if (component->_owner) throw base::ArgumentException("The component is already attached");
    component->_owner = this;
    ++_treeRevision;
    Component& attached = *component;
    std::size_t at = std::min(index.value_or(_components.size()), _components.size());
    _components.insert(_components.begin() + static_cast<std::ptrdiff_t>(at), std::move(component));
    // Comes last because Awake may use Owner() or look the component up, which needs the owner and
    // the list entry in place.
    if (ActiveInHierarchy()) attached.RunActivate();
    return attached;
}

void DisplayObject::RemoveComponent(Component& component) {
    auto it = std::find_if(_components.begin(), _components.end(), [&](auto& c) { return c.get() == &component; });
    if (it == _components.end()) throw base::ArgumentException("The component is not attached to '" + _name + "'");
    component.RunDestroy();
    ++_treeRevision;
    // The callbacks may have changed the list: look again.
    it = std::find_if(_components.begin(), _components.end(), [&](auto& c) { return c.get() == &component; });
    if (it != _components.end()) _components.erase(it);
}

void DisplayObject::Destroy() {
    if (_destroyPending) return;
    if (_stage) throw base::InvalidOperationException("The stage's root cannot be destroyed");
    // Makes repeated calls before the flush queue the object only once. Until then it keeps
    // running unless it is switched off.
    _destroyPending = true;
    PendingDestroys().push_back(this);
}

void DisplayObject::TearDown() {
    // Every OnDisable of the subtree first, then every OnDestroy, parents before children.
    Visit([](DisplayObject& o) {
        for (std::size_t i = 0; i < o._components.size(); ++i) o._components[i]->RunDeactivate();
        return true;
    });
    Visit([](DisplayObject& o) {
        for (std::size_t i = 0; i < o._components.size(); ++i) o._components[i]->RunDestroy();
        return true;
    });
}

void DisplayObject::FlushDestroyed() {
    auto& pending = PendingDestroys();
    // The head is taken off before its callbacks run, and the queue is checked again each round,
    // so objects queued by a callback are freed in this same flush.
    while (!pending.empty()) {
        DisplayObject* object = pending.front();
        pending.erase(pending.begin());
        object->_destroyPending = false;
        // Callbacks run with the object still in its tree, so they can reach its parent. The
        // pointer returned by RemoveChild below is dropped, which frees the object.
        object->TearDown();
        // The callbacks may have destroyed an ancestor already or detached the object.
        if (object->_parent) object->_parent->RemoveChild(*object);
    }
}

std::unique_ptr<DisplayObject> DisplayObject::Clone() const {
    CloneMap map;
    auto copy = CloneInto(map);
    // A reference may point to an object that is copied later, so remapping waits until the map
    // holds the whole tree.
    copy->CollectClone(*this, map);
    return copy;
}

std::unique_ptr<DisplayObject> DisplayObject::CloneInto(CloneMap& map) const {
    auto copy = std::make_unique<DisplayObject>(_name);
    // The copy has no stage, so carrying the flag over runs no callbacks; they come when the copy
    // is inserted into a live tree.
    copy->_activeSelf = _activeSelf;
    copy->_rect.CopyFrom(_rect);
    map.Add(this, copy.get());
    for (auto& component : _components) {
        auto c = component->Clone();
        map.Add(component.get(), c.get());
        c->_owner = copy.get();
        copy->_components.push_back(std::move(c));
    }
    for (auto& child : _children) {
        auto c = child->CloneInto(map);
        c->_parent = copy.get();
        copy->_children.push_back(std::move(c));
    }
    return copy;
}

void DisplayObject::CollectClone(const DisplayObject& from, const CloneMap& map) {
    (void)from;
    for (auto& c : _components) c->RemapReferences(map);
    for (auto& child : _children) child->CollectClone(*child, map);
}

}  // namespace engine
