/*
 * Links a scene object to the class record it was registered with: events reach its methods
 * through a lookup by name, and its fields are bound from JSON against the owner's tree. The JSON
 * is kept after binding, because a copy takes it along and binds it again to its own objects. An
 * object without a class record answers no handler, stores fields without binding them and cannot
 * be copied.
 */
#include "engine/SceneBehaviour.h"

#include "engine/DisplayObject.h"

namespace engine {

void EventSlot::Invoke(HandlerCall call) const {
    // Copies: a handler may change this slot (or free its owner) while it runs.
    auto bindings = _bindings;
    auto listeners = _listeners;
    for (auto& b : bindings) {
        if (auto* scene = dynamic_cast<SceneBehaviour*>(b.Target)) {
            HandlerCall c = call;
            // An argument written in the binding replaces the caller's; without one the caller's
            // is passed on.
            if (b.Argument) c.Argument = b.Argument;
            scene->InvokeHandler(b.Name, c);
        }
    }
    for (auto& l : listeners) l(call);
}

DisplayObject* ResolveScenePath(DisplayObject& root, std::string_view path) {
    if (path.empty() || path == ".") return &root;
    return root.Find(path, true);
}

std::string_view SceneBehaviour::TypeName() const { return _class ? std::string_view(_class->Name) : "SceneBehaviour"; }

std::unique_ptr<Component> SceneBehaviour::Clone() const {
    if (!_class || !_class->Create)
        throw base::InvalidOperationException("A scene component made outside the registry cannot be copied");
    auto copy = _class->Create();
    copy->_class = _class;
    // Only the JSON is copied here. The bound members of the new object are filled later by
    // RemapReferences.
    copy->_fields = _fields;
    CopyStateTo(*copy);
    return copy;
}

void SceneBehaviour::RemapReferences(const CloneMap&) { (void)BindFields(_fields); }

bool SceneBehaviour::InvokeHandler(std::string_view name, const HandlerCall& call) {
    if (!_class) return false;
    auto it = _class->Handlers.find(name);
    if (it == _class->Handlers.end()) return false;
    it->second(*this, call);
    return true;
}

const nlohmann::ordered_json& SceneBehaviour::FieldValue(std::string_view name) const {
    // Static, because the function returns a reference that must outlive the call.
    static const nlohmann::ordered_json none;
    auto it = _fields.find(std::string(name));
    return it == _fields.end() ? none : *it;
}

DisplayObject* SceneBehaviour::FieldObject(std::string_view name) const {
    const auto& value = FieldValue(name);
    if (!value.is_string()) return nullptr;
    return ResolveScenePath(Owner(), value.get<std::string>());
}

std::string SceneBehaviour::BindFields(const nlohmann::ordered_json& values) {
    if (!values.is_object()) return "fields must be an object";
    // Stored before binding, so the values are kept even when a field below fails. Fields bound
    // before the first error stay bound, and later ones are not tried.
    _fields = values;
    if (!_class) return {};
    for (auto& [name, value] : values.items()) {
        auto binder = _class->Fields.find(name);
        if (binder == _class->Fields.end()) return "'" + name + "' is not a field of " + _class->Name;
        std::string error = binder->second(*this, value, Owner());
        if (!error.empty()) return "field '" + name + "': " + error;
    }
    return {};
}

}  // namespace engine
