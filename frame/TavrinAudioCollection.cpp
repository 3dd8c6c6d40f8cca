/*
 * Resolves clip names for one scene component and ties that component to an audio manager. Both
 * clip lists feed one lookup keyed by folded name, built on first use and kept until Invalidate.
 * Start enters the collection in the manager's list and OnDestroy takes it out. The scene reader
 * forces the lookup at once, so bad names surface while the asset is read.
 */
#include "frame/TavrinAudioCollection.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "base/Exceptions.h"
#include "engine/DisplayObject.h"
#include "engine/SceneRegistry.h"
#include "frame/TavrinAudioManager.h"

namespace {

// Case folding of clip names: ASCII letters only, the same on every device.
std::string Fold(std::string_view name) {
    std::string folded(name);
    // The cast keeps bytes above 127 from reaching tolower as negative values, which would be
    // undefined.
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}  // namespace

// The lookup and the registration fields start empty in the copy, so destroying a copy that never
// started does not unregister anything.
TavrinAudioCollection::TavrinAudioCollection(const TavrinAudioCollection& other)
    : engine::ComponentOf<TavrinAudioCollection>(other), Clips(other.Clips), AudioClips(other.AudioClips),
      _manager(other._manager) {}

TavrinAudioCollection::~TavrinAudioCollection() {
    // Freed without OnDestroy (a tree dropped whole): the manager notices through Liveness.
}

std::string TavrinAudioCollection::ClipNameOf(std::string_view resource) {
    // "Audio/Music/Theme" has its last slash at index 11 and gives "Theme"; a name ending in a
    // slash gives an empty name, which Lookup refuses.
    const auto slash = resource.find_last_of('/');
    return std::string(slash == std::string_view::npos ? resource : resource.substr(slash + 1));
}

const std::map<std::string, TavrinAudioCollection::Entry>& TavrinAudioCollection::Lookup() {
    if (_lookup) return *_lookup;
    // Built in a local map so that a throw leaves _lookup unset: the next call builds and fails
    // again instead of serving half a table.
    std::map<std::string, Entry> lookup;
    auto add = [&](const std::string& name, Entry entry) {
        if (name.empty()) throw base::InvalidOperationException("An audio collection holds a clip without a name");
        if (!lookup.emplace(Fold(name), std::move(entry)).second)
            throw base::InvalidOperationException("The audio collection holds two clips named '" + name + "'");
    };
    for (const auto& clip : AudioClips)
        if (clip) add(clip->Name(), Entry{{}, clip});
    // Both lists share one set of names: a loaded clip "Beep" and a resource "Audio/beep" both
    // fold to "beep" and throw.
    for (const auto& resource : Clips) add(ClipNameOf(resource), Entry{resource, nullptr});
    _lookup = std::move(lookup);
    return *_lookup;
}

std::shared_ptr<platform::AudioClip> TavrinAudioCollection::Find(std::string_view name, const ClipLoader& load) {
    const auto& lookup = Lookup();
    auto it = lookup.find(Fold(name));
    if (it == lookup.end()) return nullptr;
    if (it->second.Clip) return it->second.Clip;
    return load ? load(it->second.Resource) : nullptr;
}

bool TavrinAudioCollection::Contains(std::string_view name) { return Lookup().count(Fold(name)) != 0; }

void TavrinAudioCollection::Start() {
    TavrinAudioManager* manager = _manager ? _manager : TavrinAudioManager::Current();
    if (!manager) return;
    manager->RegisterCollection(*this);
    _registeredWith = manager;
    _registeredLife = manager->Liveness();
}

void TavrinAudioCollection::OnDestroy() {
    // The manager may be gone before the scene is, so its raw pointer is followed only while its
    // liveness token holds.
    if (_registeredWith && !_registeredLife.expired()) _registeredWith->UnregisterCollection(*this);
    _registeredWith = nullptr;
}

void TavrinAudioCollection::Register(engine::SceneRegistry& registry) {
    registry.RegisterComponent("TavrinAudioCollection", [](engine::DisplayObject& object,
                                                           const nlohmann::ordered_json& properties,
                                                           engine::SceneReadContext&) {
        const std::string where = object.Path() + ": TavrinAudioCollection";
        std::vector<std::string> clips;
        for (const auto& [key, value] : properties.items()) {
            if (key == "type") continue;
            if (key != "clips") throw base::FormatException(where + ": unknown property \"" + key + "\"");
            if (!value.is_array()) throw base::FormatException(where + ": \"clips\" must be an array of resource names");
            for (const auto& item : value) {
                if (!item.is_string() || item.get<std::string>().empty())
                    throw base::FormatException(where + ": \"clips\" must hold resource names only");
                clips.push_back(item.get<std::string>());
            }
        }
        auto& collection = object.AddComponent<TavrinAudioCollection>();
        collection.Clips = std::move(clips);
        // A duplicate is an authoring mistake: report it while the asset is read.
        try {
            // The answer is ignored; the call only makes Lookup run, which throws on empty or
            // duplicate names.
            collection.Contains("");
        } catch (const base::Exception& e) {
            throw base::FormatException(where + ": " + e.Message());
        }
    });
}
