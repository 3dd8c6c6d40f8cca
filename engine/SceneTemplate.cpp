/*
 * Turns the JSON text of a scene asset into a prototype object tree, held by a SceneTemplate that
 * instances are cloned from. Load finds the text, ParseShared answers it from a process-wide cache
 * where it can, and Parse does the actual work. Parse builds the tree through ReadNode, attaches
 * the scene component, then resolves references, binds handlers and binds fields, in that order,
 * since each step needs what the earlier ones put in place. The reading helpers throw plain format
 * errors that start with the object's path; Parse catches them and rethrows them under the asset's
 * name.
 */
#include "engine/SceneTemplate.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "engine/Resources.h"

namespace engine {

using Json = nlohmann::ordered_json;

namespace {

glm::vec2 Vec2(const Json& v, const std::string& where, const char* name) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        throw base::FormatException(where + ": \"" + name + "\" must be an array of 2 numbers");
    return {v[0].get<float>(), v[1].get<float>()};
}

void ReadRect(RectTransform& rect, const Json& json, const std::string& where) {
    if (!json.is_object()) throw base::FormatException(where + ": \"rect\" must be an object");
    // Keys are applied in file order. The four names skipped here are handled after the loop; they
    // are listed so that they don't fall through to the unknown-property error.
    for (auto& [key, value] : json.items()) {
        if (key == "anchorMin") rect.SetAnchorMin(Vec2(value, where, "anchorMin"));
        else if (key == "anchorMax") rect.SetAnchorMax(Vec2(value, where, "anchorMax"));
        else if (key == "pivot") rect.SetPivot(Vec2(value, where, "pivot"));
        else if (key == "anchoredPosition") rect.SetAnchoredPosition(Vec2(value, where, "anchoredPosition"));
        else if (key == "sizeDelta") rect.SetSizeDelta(Vec2(value, where, "sizeDelta"));
        else if (key == "offsetMin" || key == "offsetMax" || key == "scale" || key == "rotation") continue;
        else throw base::FormatException(where + ": unknown rect property \"" + key + "\"");
    }
    // Offsets go last: they are relative to anchors and pivot set above.
    if (json.contains("offsetMin")) rect.SetOffsetMin(Vec2(json["offsetMin"], where, "offsetMin"));
    if (json.contains("offsetMax")) rect.SetOffsetMax(Vec2(json["offsetMax"], where, "offsetMax"));
    if (json.contains("scale")) {
        auto& s = json["scale"];
        if (s.is_number()) rect.SetLocalScale(glm::vec3(s.get<float>()));
        else {
            // Vec2 accepts exactly two elements, so a three-element scale is cut to x and y first:
            // [2, 3, 4] gives v = (2, 3) and z = 4, while [2, 3] passes whole and gets z = 1. A
            // lone number, handled above, scales all three axes.
            auto v = Vec2(s.is_array() && s.size() == 3 ? Json::array({s[0], s[1]}) : s, where, "scale");
            float z = s.is_array() && s.size() == 3 && s[2].is_number() ? s[2].get<float>() : 1.0f;
            rect.SetLocalScale({v.x, v.y, z});
        }
    }
    if (json.contains("rotation")) {
        auto& r = json["rotation"];
        if (!r.is_number()) throw base::FormatException(where + ": \"rotation\" must be a number of degrees");
        rect.SetLocalEulerAngles({0, 0, r.get<float>()});
    }
}

// Builds one object with its components and, by recursion, its subtree. Only the root call, with a
// null parent, returns the object; otherwise the parent already owns it and the result is null.
std::unique_ptr<DisplayObject> ReadNode(const Json& json, DisplayObject* parent, const SceneRegistry& registry,
                                        SceneReadContext& context, const std::string& parentPath) {
    // Until the name is known the object has no path of its own, so these first errors use the
    // parent's path, or "root" at the top.
    if (!json.is_object()) throw base::FormatException((parentPath.empty() ? "root" : parentPath) + ": an object must be a JSON object");
    auto nameIt = json.find("name");
    if (nameIt == json.end() || !nameIt->is_string() || nameIt->get<std::string>().empty())
        throw base::FormatException((parentPath.empty() ? "root" : parentPath) + ": an object needs a non-empty \"name\"");
    auto object = std::make_unique<DisplayObject>(nameIt->get<std::string>());
    DisplayObject* placed = object.get();
    std::unique_ptr<DisplayObject> owned;
    // The object joins its parent before anything else is read, so Path() below covers the whole
    // chain and component readers see the object in its place in the tree.
    if (parent) placed = &parent->AddChild(std::move(object));
    else owned = std::move(object);
    std::string where = placed->Path();

    for (auto& [key, value] : json.items()) {
        // Components and children wait until the loop is over, so active state and rect are set
        // before any component reader runs, whatever the key order in the file.
        if (key == "name" || key == "components" || key == "children") continue;
        if (key == "active") {
            if (!value.is_boolean()) throw base::FormatException(where + ": \"active\" must be true or false");
            placed->SetActive(value.get<bool>());
        } else if (key == "rect") {
            ReadRect(placed->Rect(), value, where);
        } else {
            throw base::FormatException(where + ": unknown object property \"" + key + "\"");
        }
    }
    if (auto it = json.find("components"); it != json.end()) {
        if (!it->is_array()) throw base::FormatException(where + ": \"components\" must be an array");
        for (auto& component : *it) {
            // The key is tested before it is looked up: on a const JSON object, operator[] must
            // not be given a missing key.
            if (!component.is_object() || !component.contains("type") || !component["type"].is_string())
                throw base::FormatException(where + ": every component needs a \"type\"");
            auto type = component["type"].get<std::string>();
            auto* reader = registry.FindComponent(type);
            if (!reader) throw base::FormatException(where + ": unknown component type \"" + type + "\"");
            (*reader)(*placed, component, context);
        }
    }
    if (auto it = json.find("children"); it != json.end()) {
        if (!it->is_array()) throw base::FormatException(where + ": \"children\" must be an array");
        // The returned pointer is null here, because the child already belongs to `placed`.
        for (auto& child : *it) ReadNode(child, placed, registry, context, where);
    }
    return owned;
}

}  // namespace

SceneTemplate SceneTemplate::Parse(const std::string& asset, std::string_view text, const SceneRegistry& registry) {
    // Gives every failure the same shape: the bare reason for callers that add their own context,
    // and a full message that names the asset.
    const auto failure = [&asset](const std::string& reason) {
        return ResourceException(asset, reason, "Scene asset '" + asset + "': " + reason);
    };
    try {
        Json json = Resources::ParseJson(asset, text);
        if (!json.is_object()) throw base::FormatException("the asset must be a JSON object");
        for (auto& [key, value] : json.items())
            if (key != "class" && key != "fields" && key != "root")
                throw base::FormatException("unknown top-level property \"" + key + "\"");
        if (!json.contains("root")) throw base::FormatException("missing \"root\"");

        SceneTemplate result;
        result._name = asset;
        SceneReadContext context;
        context.Asset = asset;
        const SceneClass* sceneClass = nullptr;
        if (json.contains("class")) {
            if (!json["class"].is_string()) throw base::FormatException("\"class\" must be a string");
            result._className = json["class"].get<std::string>();
            // Looked up before the tree is read, so an unknown class fails before any component
            // reader has run.
            sceneClass = registry.FindScene(result._className);
            if (!sceneClass) throw base::FormatException("unknown scene class \"" + result._className + "\"");
        }

        auto root = ReadNode(json["root"], nullptr, registry, context, "");
        // Set only once the whole tree is read: component readers run too early to see it, the
        // resolvers below do see it.
        context.Root = root.get();
        SceneBehaviour* scene = nullptr;
        if (sceneClass) {
            auto created = sceneClass->Create();
            created->SetClass(sceneClass);
            // Ownership moves into the root on the next statement; this raw pointer stays for
            // binding handlers and fields. It is null exactly when the asset names no class.
            scene = created.get();
            // The scene component goes first so that lookups by its base type meet it before anything else.
            root->Attach(std::move(created), 0);
        }
        // Runs after the whole tree and the scene component exist, so a reference may point to an
        // object that comes later in the file. An empty string means success; the first error ends
        // the parse.
        for (auto& resolve : context.References)
            if (auto error = resolve(); !error.empty()) throw base::FormatException(error);
        for (auto& pending : context.Handlers) {
            if (!sceneClass) throw base::FormatException(pending.Where + ": handler \"" + pending.Handler + "\" needs a scene \"class\"");
            // The name is checked against the class's handlers before binding, so a misspelt
            // handler fails at load and not when its event fires.
            if (!sceneClass->Handlers.count(pending.Handler))
                throw base::FormatException(pending.Where + ": \"" + pending.Handler + "\" is not a handler of " + sceneClass->Name);
            pending.Slot->Bind(scene, pending.Handler, pending.Argument);
        }
        if (json.contains("fields")) {
            if (!scene) throw base::FormatException("\"fields\" need a scene \"class\"");
            if (auto error = scene->BindFields(json["fields"]); !error.empty()) throw base::FormatException(error);
        }
        // The prototype becomes shared here: copies of a template, including the cached one, point
        // to one tree.
        result._prototype = std::move(root);
        return result;
    } catch (const ResourceException& e) {
        // This catch must stay ahead of the base::Exception one, which would also match. Taking
        // only the reason keeps a message that already names the asset from getting a second
        // prefix.
        throw failure(e.Reason());
    } catch (const Json::exception& e) {
        throw failure(std::string("bad JSON: ") + e.what());
    } catch (const base::Exception& e) {
        throw failure(e.Message());
    }
}

std::vector<std::string> SceneTemplate::AssetNames() {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep a missing directory from throwing: the list is then simply empty.
    // Subdirectories are not searched.
    for (std::filesystem::directory_iterator it(Resources::Root() / "scenes", error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json" && it->is_regular_file(error)) names.push_back(it->path().stem().string());
    // Directory iteration has no defined order.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Parsed templates of the program's registry by asset name, with the text and registry version
// they were parsed from. Never destroyed: the prototypes hold scene components whose destructors
// must not run after the rest of the program has gone at exit.
struct SharedTemplates {
    struct Entry {
        std::string Text;
        std::uint64_t Version = 0;
        SceneTemplate Template;
    };
    std::mutex Mutex;
    std::map<std::string, Entry, std::less<>> Entries;

    static SharedTemplates& Instance() {
        // Initialisation of a local static is thread-safe, so first callers on different threads
        // get the same object.
        static auto* templates = new SharedTemplates;
        return *templates;
    }
};

}  // namespace

SceneTemplate SceneTemplate::ParseShared(const std::string& asset, std::string_view json, const SceneRegistry& registry) {
    // Entries don't record which registry they came from, so only the global one may use the
    // cache.
    if (&registry != &SceneRegistry::Global()) return Parse(asset, json, registry);
    auto& shared = SharedTemplates::Instance();
    // Read before parsing: if the registry's version moves on meanwhile, the entry is stored under
    // the old number and the next call parses again.
    const std::uint64_t version = registry.Version();
    {
        std::lock_guard lock(shared.Mutex);
        if (auto it = shared.Entries.find(asset);
            it != shared.Entries.end() && it->second.Version == version && it->second.Text == json)
            return it->second.Template;
    }
    // Parsed outside the lock (a reader may load templates of its own); a failed parse throws here
    // and leaves no entry behind.
    SceneTemplate parsed = Parse(asset, json, registry);
    std::lock_guard lock(shared.Mutex);
    // Two threads may parse the same asset at once; the later one replaces the entry. Templates
    // handed out earlier keep their own share of the old prototype.
    shared.Entries.insert_or_assign(asset, SharedTemplates::Entry{std::string(json), version, parsed});
    return parsed;
}

SceneTemplate SceneTemplate::Load(const std::string& name, const SceneRegistry& registry) {
    if (!Resources::IsValidName(name)) throw base::FormatException("Scene asset '" + name + "': not a valid resource name");
    auto path = Resources::Root() / "scenes" / (name + ".json");
    auto text = Resources::LoadText("scenes/" + name + ".json");
    // Lets a name carry its extension: "menu.json" first looks for scenes/menu.json.json, then
    // finds scenes/menu.json.
    if (!text) text = Resources::LoadText("scenes/" + name);
    const std::string shown = Resources::DisplayName(path);
    if (!text) throw ResourceException(shown, "not found", "Scene asset '" + name + "': not found at " + path.string());
    try {
        return ParseShared(name, *text, registry);
    } catch (const ResourceException& e) {
        // Names the file in place of the asset and keeps the reason and message as they were.
        throw ResourceException(shown, e.Reason(), e.what());
    }
}

}  // namespace engine
