#pragma once
// The base of everything attached to a display object, with the lifecycle the stage drives.
//
// Order per component: Awake (once, when its object is first active in a live tree) -> OnEnable ->
// Start (once, at the next frame step) -> Update (every frame while active and enabled) ->
// OnDisable (whenever it stops being active) -> OnDestroy (once, only if it was awake).

#include <memory>
#include <string_view>
#include <typeinfo>
#include <unordered_map>

namespace engine {

class DisplayObject;
class Component;

// Old-to-new pointers of one deep copy, so copied components can point into their own copy.
class CloneMap {
public:
    // Records that `from` was copied to `to`.
    void Add(const DisplayObject* from, DisplayObject* to) { _objects[from] = to; }
    // Records that component `from` was copied to `to`.
    void Add(const Component* from, Component* to) { _components[from] = to; }
    // The copy of `object`, or `object` itself when it lies outside the copied tree.
    DisplayObject* Map(DisplayObject* object) const {
        auto it = _objects.find(object);
        return it == _objects.end() ? object : it->second;
    }
    // The copy of `component`, or `component` itself when it lies outside the copied tree.
    template <class T>
    T* Map(T* component) const {
        auto it = _components.find(component);
        return it == _components.end() ? component : static_cast<T*>(it->second);
    }

private:
    std::unordered_map<const DisplayObject*, DisplayObject*> _objects;
    std::unordered_map<const Component*, Component*> _components;
};

// A behaviour or property set owned by one display object.
class Component {
public:
    virtual ~Component() = default;
    // Copies the settings only: the copy is unattached, not awake and not started.
    Component(const Component& other) : _enabled(other._enabled) {}
    Component& operator=(const Component&) = delete;

    // The object this component is attached to.
    DisplayObject& Owner() const { return *_owner; }
    // Whether the component is switched on (it still needs an active object to run).
    bool Enabled() const { return _enabled; }
    // Switches the component on or off, calling OnEnable / OnDisable when that changes whether it runs.
    void SetEnabled(bool enabled);
    // Whether it is enabled and its object is active in a live tree.
    bool IsActiveAndEnabled() const;
    // Whether Start has run.
    bool HasStarted() const { return _started; }
    // Whether Awake has run.
    bool IsAwake() const { return _awake; }
    // Expires when the component is freed: lets holders of a raw pointer check it is still there.
    std::weak_ptr<char> Liveness() const { return _life; }

    // A fresh copy of this component's settings (not awake, not started), for DisplayObject::Clone.
    virtual std::unique_ptr<Component> Clone() const = 0;
    // Points references to objects of the copied tree at their copies; called once after Clone.
    virtual void RemapReferences(const CloneMap&) {}
    // A short type name for messages and the scene format ("Image", "Text", ...).
    virtual std::string_view TypeName() const = 0;

protected:
    Component() = default;

    // Once, when the object first becomes active in a live tree (or on AddComponent to such an object).
    virtual void Awake() {}
    // Each time the component starts running.
    virtual void OnEnable() {}
    // Once, at the first frame step after it started running.
    virtual void Start() {}
    // Every frame step while it runs; `deltaTime` in scaled seconds. This default marks the
    // component as having no frame step, so the stage stops calling it.
    virtual void Update(double /*deltaTime*/) { _updates = false; }
    // Each time the component stops running.
    virtual void OnDisable() {}
    // Once, when its object is destroyed (only if Awake ran).
    virtual void OnDestroy() {}

private:
    friend class DisplayObject;
    friend class Stage;

    // Lifecycle steps driven by the owner; each checks its own once-only rules.
    void RunActivate();
    void RunDeactivate();
    void RunStart();
    void RunDestroy();

    DisplayObject* _owner = nullptr;
    bool _enabled = true;
    bool _awake = false;
    bool _running = false;
    bool _started = false;
    bool _destroyed = false;
    bool _updates = true;  // false once the default Update ran: nothing to do each frame
    std::shared_ptr<char> _life = std::make_shared<char>();
};

// Implements Clone for a component type by copy construction.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
public:
    using Base::Base;
    // A copy made with Derived's copy constructor.
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace engine
