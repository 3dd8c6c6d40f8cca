#pragma once
// What scene assets may name: component types (with a reader of their properties) and scene
// classes (a factory, handlers by name and fields by name).

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/DisplayObject.h"
#include "engine/EventSlot.h"
#include "engine/SceneBehaviour.h"

namespace engine {

// State of one asset being read: references and handler bindings resolved once the tree exists.
struct SceneReadContext {
    std::string Asset;
    DisplayObject* Root = nullptr;
    // Binds a handler to the scene component once it exists; checked against its class.
    struct PendingHandler {
        EventSlot* Slot;
        std::string Handler;
        std::optional<int> Argument;
        std::string Where;
    };
    std::vector<PendingHandler> Handlers;
    // Resolves an object reference after the tree is built; returns an error, empty when fine.
    std::vector<std::function<std::string()>> References;

    // Records `value` ("Name" or {"handler": "Name", "arg": 3}) as a binding of `slot`; throws on a bad value.
    void BindHandler(EventSlot& slot, const nlohmann::ordered_json& value, const std::string& where);
    // Records that `target` is the object at path `value` relative to the scene root.
    void BindObject(DisplayObject*& target, const nlohmann::ordered_json& value, const std::string& where);
};

namespace detail {
template <class M>
struct IsVector : std::false_type {};
template <class E>
struct IsVector<std::vector<E>> : std::true_type {};

// Binds one field value of type M from authored JSON; returns an error or empty.
template <class M>
std::string BindField(M& field, const nlohmann::ordered_json& value, DisplayObject& root) {
    if constexpr (std::is_same_v<M, std::string>) {
        if (!value.is_string()) return "expected a string";
        field = value.get<std::string>();
    } else if constexpr (std::is_same_v<M, bool>) {
        if (!value.is_boolean()) return "expected true or false";
        field = value.get<bool>();
    } else if constexpr (std::is_arithmetic_v<M>) {
        if (!value.is_number()) return "expected a number";
        field = value.get<M>();
    } else if constexpr (std::is_pointer_v<M>) {
        using T = std::remove_pointer_t<M>;
        if (!value.is_string()) return "expected a path";
        auto path = value.get<std::string>();
        DisplayObject* object = ResolveScenePath(root, path);
        if (!object) return "no object at path '" + path + "'";
        if constexpr (std::is_same_v<T, DisplayObject>) {
            field = object;
        } else if constexpr (std::is_same_v<T, RectTransform>) {
            field = &object->Rect();
        } else {
            T* component = object->GetComponent<T>();
            if (!component) return "the object at '" + path + "' has no component of the field's type";
            field = component;
        }
    } else if constexpr (IsVector<M>::value) {
        if (!value.is_array()) return "expected an array";
        M items;
        for (auto& element : value) {
            typename M::value_type item{};
            if (auto error = BindField(item, element, root); !error.empty()) return error;
            items.push_back(item);
        }
        field = std::move(items);
    } else {
        static_assert(sizeof(M) == 0, "unsupported scene field type");
    }
    return {};
}
}  // namespace detail

// Adds handlers and fields to a registered scene class T.
template <class T>
class SceneClassBuilder {
public:
    explicit SceneClassBuilder(SceneClass& sceneClass) : _class(sceneClass) {}
    // A handler without arguments.
    SceneClassBuilder& Handler(const std::string& name, void (T::*fn)()) {
        _class.Handlers[name] = [fn](SceneBehaviour& s, const HandlerCall&) { (static_cast<T&>(s).*fn)(); };
        return *this;
    }
    // A handler of pointer events (a default event when called without one).
    SceneClassBuilder& Handler(const std::string& name, void (T::*fn)(const PointerEvent&)) {
        _class.Handlers[name] = [fn](SceneBehaviour& s, const HandlerCall& call) {
            static const PointerEvent none;
            (static_cast<T&>(s).*fn)(call.Event ? *call.Event : none);
        };
        return *this;
    }
    // A handler taking the binding's integer argument (0 when none).
    SceneClassBuilder& Handler(const std::string& name, void (T::*fn)(int)) {
        _class.Handlers[name] = [fn](SceneBehaviour& s, const HandlerCall& call) {
            (static_cast<T&>(s).*fn)(call.Argument.value_or(0));
        };
        return *this;
    }
    // A handler taking the text of an input-field event.
    SceneClassBuilder& Handler(const std::string& name, void (T::*fn)(const std::string&)) {
        _class.Handlers[name] = [fn](SceneBehaviour& s, const HandlerCall& call) { (static_cast<T&>(s).*fn)(call.Text); };
        return *this;
    }
    // A field bound from the asset: objects, RectTransforms and components by path; strings,
    // numbers and booleans as written; vectors of those from arrays.
    template <class M>
    SceneClassBuilder& Field(const std::string& name, M T::*member) {
        _class.Fields[name] = [member](SceneBehaviour& s, const nlohmann::ordered_json& value, DisplayObject& root) {
            return detail::BindField(static_cast<T&>(s).*member, value, root);
        };
        return *this;
    }

private:
    SceneClass& _class;
};

class SceneRegistry {
public:
    // Reads one component's properties onto a new component of `object`; throws base::FormatException.
    using ComponentReader = std::function<void(DisplayObject& object, const nlohmann::ordered_json& properties, SceneReadContext&)>;

    // A registry knowing the built-in components and no scene classes.
    SceneRegistry();
    // The program's registry.
    static SceneRegistry& Global();

    // Registers scene class T (default-constructible, derived from SceneBehaviour) as `name`.
    template <class T>
    SceneClassBuilder<T> RegisterScene(const std::string& name) {
        static_assert(std::is_base_of_v<SceneBehaviour, T>);
        ++_version;
        auto& slot = _scenes[name];
        slot = std::make_unique<SceneClass>();
        slot->Name = name;
        SceneClass* sceneClass = slot.get();
        slot->Create = [sceneClass]() -> std::unique_ptr<SceneBehaviour> {
            auto object = std::make_unique<T>();
            object->SetClass(sceneClass);
            return object;
        };
        return SceneClassBuilder<T>(*slot);
    }
    // The scene class `name`, or null.
    const SceneClass* FindScene(std::string_view name) const;
    // Registers (or replaces) the reader of component type `type`.
    void RegisterComponent(const std::string& type, ComponentReader reader) {
        ++_version;
        _components[type] = std::move(reader);
    }
    // The reader of `type`, or null.
    const ComponentReader* FindComponent(std::string_view type) const;
    // Changes with every registration, so parsed templates can tell they are out of date.
    std::uint64_t Version() const { return _version; }

private:
    std::uint64_t _version = 0;
    std::map<std::string, std::unique_ptr<SceneClass>, std::less<>> _scenes;
    std::map<std::string, ComponentReader, std::less<>> _components;
};

}  // namespace engine
