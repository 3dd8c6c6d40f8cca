#pragma once
// An event of a component (a button's click, a pointer event of a frame): handlers bound by name
// to a scene component, which copies of the tree carry over, plus listeners added in code.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/PointerEvents.h"

namespace engine {

// What a bound handler is called with.
struct HandlerCall {
    HandlerCall() = default;
    // A call carrying `event`, an integer argument and a text, each optional.
    HandlerCall(const PointerEvent* event, std::optional<int> argument = std::nullopt, std::string text = {})
        : Event(event), Argument(argument), Text(std::move(text)) {}
    const PointerEvent* Event = nullptr;  // the pointer event, when the event comes from the pointer
    std::optional<int> Argument;          // the integer given in the binding, if any
    std::string Text;                     // the text, for input-field events
};

// One handler bound by name to a target component (a SceneBehaviour).
struct HandlerBinding {
    Component* Target = nullptr;
    std::string Name;
    std::optional<int> Argument;
};

class EventSlot {
public:
    EventSlot() = default;
    // Copies the bindings, not the code listeners (they belong to the original's owner).
    EventSlot(const EventSlot& other) : _bindings(other._bindings) {}
    EventSlot& operator=(const EventSlot& other) {
        _bindings = other._bindings;
        _listeners.clear();
        return *this;
    }

    // Binds handler `name` of `target`, with an optional integer argument.
    void Bind(Component* target, std::string name, std::optional<int> argument = std::nullopt) {
        _bindings.push_back({target, std::move(name), argument});
    }
    // Adds a listener in code.
    void AddListener(std::function<void(const HandlerCall&)> listener) { _listeners.push_back(std::move(listener)); }
    // Drops the code listeners.
    void RemoveAllListeners() { _listeners.clear(); }
    // The bindings by name.
    const std::vector<HandlerBinding>& Bindings() const { return _bindings; }
    // Whether a binding names `handler`.
    bool IsBoundTo(std::string_view handler) const {
        for (auto& b : _bindings)
            if (b.Name == handler) return true;
        return false;
    }
    // Whether anything would be called.
    bool Empty() const { return _bindings.empty() && _listeners.empty(); }
    // Points bindings whose target was copied at the copy.
    void Remap(const CloneMap& map) {
        for (auto& b : _bindings) b.Target = map.Map(b.Target);
    }
    // Calls the bound handlers, then the listeners.
    void Invoke(HandlerCall call = {}) const;

private:
    std::vector<HandlerBinding> _bindings;
    std::vector<std::function<void(const HandlerCall&)>> _listeners;
};

}  // namespace engine
