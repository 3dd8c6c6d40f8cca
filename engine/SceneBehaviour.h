#pragma once
// The scene component: the object of a registered scene class that sits on a scene's root and
// holds the screen's behaviour. Its handlers are called by name; its fields are bound by path
// relative to the scene root, so a copy of the scene binds to its own objects.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Component.h"
#include "engine/EventSlot.h"

namespace engine {

class SceneBehaviour;
class DisplayObject;

// A scene class as registered: factory, handlers and fields by name.
struct SceneClass {
    using Handler = std::function<void(SceneBehaviour&, const HandlerCall&)>;
    // Binds one field from its authored value; returns an error message, empty when bound.
    using FieldBinder = std::function<std::string(SceneBehaviour&, const nlohmann::ordered_json&, DisplayObject& root)>;

    std::string Name;
    std::function<std::unique_ptr<SceneBehaviour>()> Create;
    std::map<std::string, Handler, std::less<>> Handlers;
    std::map<std::string, FieldBinder, std::less<>> Fields;
};

class SceneBehaviour : public Component {
public:
    std::string_view TypeName() const override;
    // A new object of the same class with the same field values (bound again on RemapReferences).
    std::unique_ptr<Component> Clone() const override;
    // Binds the fields again, relative to the (copied) owner.
    void RemapReferences(const CloneMap& map) override;

    // The registered class, or null for an object made outside the registry.
    const SceneClass* Class() const { return _class; }
    // Calls handler `name`; false when the class has no such handler.
    bool InvokeHandler(std::string_view name, const HandlerCall& call);
    // The authored value of field `name` (null when not set).
    const nlohmann::ordered_json& FieldValue(std::string_view name) const;
    // The object a path-valued field points at, or null.
    DisplayObject* FieldObject(std::string_view name) const;
    // Binds every field from `values` relative to the owner; returns the first error, empty when all bound.
    std::string BindFields(const nlohmann::ordered_json& values);

    // Sets the class record (the registry does this for objects it makes).
    void SetClass(const SceneClass* sceneClass) { _class = sceneClass; }

protected:
    SceneBehaviour() = default;
    SceneBehaviour(const SceneBehaviour&) = default;
    // Copies state that is not a bound field onto a fresh copy; nothing by default.
    virtual void CopyStateTo(SceneBehaviour& /*copy*/) const {}

private:
    const SceneClass* _class = nullptr;
    nlohmann::ordered_json _fields = nlohmann::ordered_json::object();
};

// Resolves a path relative to `root` ("" or "." is the root itself).
DisplayObject* ResolveScenePath(DisplayObject& root, std::string_view path);

}  // namespace engine
