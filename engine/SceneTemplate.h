#pragma once
// A scene asset parsed once: instancing builds a fresh object tree without touching files.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/DisplayObject.h"
#include "engine/Resources.h"
#include "engine/SceneRegistry.h"

namespace engine {

class SceneTemplate {
public:
    // Parses asset `asset` from `json`; throws engine::ResourceException (a base::FormatException)
    // naming the asset and the problem, with the parser's line and column for bad JSON.
    static SceneTemplate Parse(const std::string& asset, std::string_view json, const SceneRegistry& registry = SceneRegistry::Global());
    // As Parse, but parsed once per process: under the program's registry, an asset of the same name
    // and text is answered from a cache until the registry changes. Other registries parse each time.
    static SceneTemplate ParseShared(const std::string& asset, std::string_view json,
                                     const SceneRegistry& registry = SceneRegistry::Global());
    // Reads resources/scenes/<name>.json and parses it (through ParseShared); throws
    // engine::ResourceException naming the file when absent or bad.
    static SceneTemplate Load(const std::string& name, const SceneRegistry& registry = SceneRegistry::Global());

    // Names of the scene assets in resources/scenes (file names without ".json"), in name order.
    static std::vector<std::string> AssetNames();

    // The asset name.
    const std::string& Name() const { return _name; }
    // The scene component's class name, or empty when the asset has none.
    const std::string& SceneClassName() const { return _className; }
    // A fresh, detached copy of the tree: handlers bound to the copy's scene component, fields
    // bound to the copy's objects. Nothing runs until it is added to a live tree.
    std::unique_ptr<DisplayObject> Instantiate() const { return _prototype->Clone(); }
    // The parsed tree (never live).
    const DisplayObject& Prototype() const { return *_prototype; }

private:
    std::string _name;
    std::string _className;
    std::shared_ptr<DisplayObject> _prototype;
};

}  // namespace engine
