#pragma once
// A set of named sound clips placed in a scene; the audio manager looks clip names up in it.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "platform/AudioDevice.h"

namespace engine {
class SceneRegistry;
}

class TavrinAudioManager;

// Named clips: resource names from the scene asset ("Audio/UpbeatFeeling" is the clip
// "UpbeatFeeling") and clips set in code. Names compare without regard to case.
class TavrinAudioCollection : public engine::ComponentOf<TavrinAudioCollection> {
public:
    // Loads the clip of a resource name; null when it cannot be loaded.
    using ClipLoader = std::function<std::shared_ptr<platform::AudioClip>(const std::string& resource)>;

    TavrinAudioCollection() = default;
    // Copies the clip lists; the copy registers with a manager of its own when it starts.
    TavrinAudioCollection(const TavrinAudioCollection& other);
    ~TavrinAudioCollection() override;

    std::string_view TypeName() const override { return "TavrinAudioCollection"; }

    // Resource names of clips, loaded on first play; the clip is named after the last segment.
    std::vector<std::string> Clips;
    // Clips already loaded, named by their own name.
    std::vector<std::shared_ptr<platform::AudioClip>> AudioClips;

    // Registers with `manager` when it starts instead of the current manager (tests, tools).
    void SetManager(TavrinAudioManager* manager) { _manager = manager; }

    // The clip named `name` (any case), loading resource clips through `load`; null when the
    // collection has no such name. Throws base::InvalidOperationException when two clips share a
    // name; the lookup is built on first use and again after the lists change.
    std::shared_ptr<platform::AudioClip> Find(std::string_view name, const ClipLoader& load);
    // Whether the collection holds a clip named `name` (any case); throws like Find.
    bool Contains(std::string_view name);
    // Drops the lookup so that changed lists are read again.
    void Invalidate() { _lookup.reset(); }

    // Makes "TavrinAudioCollection" readable from scene assets, with the property "clips" (an array
    // of resource names).
    static void Register(engine::SceneRegistry& registry);

    // The clip name of resource `resource`: its last path segment.
    static std::string ClipNameOf(std::string_view resource);

protected:
    void Start() override;
    void OnDestroy() override;

private:
    struct Entry {
        std::string Resource;
        std::shared_ptr<platform::AudioClip> Clip;
    };
    const std::map<std::string, Entry>& Lookup();

    std::optional<std::map<std::string, Entry>> _lookup;
    TavrinAudioManager* _manager = nullptr;
    TavrinAudioManager* _registeredWith = nullptr;
    std::weak_ptr<char> _registeredLife;
};
