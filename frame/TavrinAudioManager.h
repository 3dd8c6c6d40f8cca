#pragma once
// Sound effects and music on numbered channels, one clip per channel, with priorities that decide
// whether a new clip may replace the one playing. Every play answers a task that completes when
// the clip has ended, been replaced or been stopped.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/CancellationToken.h"
#include "base/Task.h"
#include "engine/AudioSource.h"
#include "engine/DisplayObject.h"
#include "frame/TavrinManager.h"
#include "platform/AudioDevice.h"

class TavrinAudioCollection;

// The engine's sound sink over a platform sound device: clip names are resolved to clips by the
// given resolver and played as voices of the device.
class TavrinAudioDeviceSink : public engine::AudioSink {
public:
    // Resolves a clip name to a clip of the device, or null for an unknown name.
    using ClipResolver = std::function<std::shared_ptr<platform::AudioClip>(const std::string& name)>;

    // Plays on `device`, which must outlive the sink.
    TavrinAudioDeviceSink(platform::AudioDevice& device, ClipResolver resolver);

    // Starts the clip resolved from `clip`; -1 when the name is unknown or the device refuses it.
    int Play(const std::string& clip, float volume, bool loop) override;
    void Stop(int handle) override;
    bool IsPlaying(int handle) const override;
    void SetVolume(int handle, float volume) override;

    // The device voice behind `handle`, or NoVoice.
    platform::Voice VoiceOf(int handle) const;
    // The device played on.
    platform::AudioDevice& Device() const { return _device; }

private:
    platform::AudioDevice& _device;
    ClipResolver _resolver;
    std::map<int, platform::Voice> _voices;
    int _nextHandle = 1;
};

// Plays effects and music on channels at the option volumes.
class TavrinAudioManager : public TavrinManager {
public:
    // The two kinds of clip, each with its own volume.
    enum class ClipType { Effect = 0, Music = 1 };

    // What one playing clip looks like from outside.
    struct PlayingClipInfo {
        std::string ClipName;
        int ChannelId = 0;
        int Priority = 0;
        ClipType Type = ClipType::Effect;
        float Volume = 1;  // the volume asked for, kept while muted
        bool Muted = false;
        engine::AudioSource* AudioSource = nullptr;  // null once its object is gone
    };

    // A manager whose clips hang under an object of its own and play on a device of its own that
    // makes no sound but keeps time with the frame clock; Connect gives it the real ones.
    explicit TavrinAudioManager(TavrinApplication& application);
    // A manager that hangs "PlayingClips" under `root` and plays on `device` (both must outlive it).
    TavrinAudioManager(TavrinApplication& application, engine::DisplayObject& root, platform::AudioDevice& device);
    // Ends the clean-up loop and stops every clip; waiting tasks end with a cancellation failure.
    ~TavrinAudioManager() override;

    // The most recently created manager still alive, or null; collections register with it.
    static TavrinAudioManager* Current();
    // Expires when the manager is destroyed.
    std::weak_ptr<char> Liveness() const { return _life; }

    // Moves sound to `device` and the playing-clips object under `root` (both must outlive the
    // manager); clips playing now are stopped and their tasks complete with true. Collections found
    // active under `root` are registered.
    void Connect(engine::DisplayObject& root, platform::AudioDevice& device);

    // Plays effect `clipName` on `channelId` at the effect volume, never looping.
    base::Task<bool> PlayEffect(const std::string& clipName, int channelId = 0, int priority = 0);
    // Plays music `clipName` on `channelId` at the music volume.
    base::Task<bool> PlayMusic(const std::string& clipName, int channelId = 0, int priority = 0, bool loop = false);
    // Stops the effect on `channelId` unless it was started with a priority above 0.
    base::Task<bool> StopEffect(int channelId = 0);
    // Stops the music on `channelId` unless it was started with a priority above 0.
    base::Task<bool> StopMusic(int channelId = 0);
    // Whether no playing clip uses `channelId`.
    bool ChannelHasAvailable(int channelId) const;

    // Volume of effects, 1 at creation.
    float EffectVolume() const { return _effectVolume; }
    // Sets the effect volume, also of the effects playing now.
    void SetEffectVolume(float volume);
    // Volume of music, 1 at creation.
    float MusicVolume() const { return _musicVolume; }
    // Sets the music volume, also of the music playing now.
    void SetMusicVolume(float volume);
    // Whether new clips start silent and music is silenced.
    bool Mute() const { return _mute; }
    // Sets mute: the music playing now follows at once, effects sounding now keep their state.
    void SetMute(bool mute);

    // The clip named `name` (any case) in the first registered collection that has it, or null.
    std::shared_ptr<platform::AudioClip> GetAudioClip(std::string_view name);
    // Adds `collection` to the end of the lookup list unless it is already in it.
    void RegisterCollection(TavrinAudioCollection& collection);
    // Removes every registration of `collection`.
    void UnregisterCollection(TavrinAudioCollection& collection);
    // Collections registered and still alive, in registration order.
    std::vector<TavrinAudioCollection*> RegisteredCollections() const;

    // Plays `clipName` (none: a stop request) on `channelId` by the priority rules: the largest int
    // always replaces the clip there, the smallest never replaces one, otherwise an equal or higher
    // priority replaces. The task completes with true when the clip ends, is replaced or stopped;
    // refused, stop and unknown-name requests answer a completed task.
    base::Task<bool> PlayClip(const std::optional<std::string>& clipName, int channelId, int priority, bool loop,
                              float volume, ClipType type);

    // The clips playing now, in start order.
    std::vector<PlayingClipInfo> PlayingClips() const;
    // The "PlayingClips" object, or null before the first play.
    engine::DisplayObject* PlayingClipsObject() const { return _playingClipsObject.Get(); }
    // The device sound goes to.
    platform::AudioDevice& Device() const { return *_device; }
    // The engine sink over that device (installed as the current sink by the manager).
    TavrinAudioDeviceSink& Sink() const { return *_sink; }

private:
    struct Completion;
    struct PlayingClip {
        engine::AudioSource* AudioSource = nullptr;
        std::weak_ptr<char> SourceLife;
        engine::ObjectHandle Object;
        int ChannelId = 0;
        int Priority = 0;
        ClipType Type = ClipType::Effect;
        std::shared_ptr<Completion> CompletionSource;
        std::string ClipName;
        float Volume = 1;
        bool Muted = false;
    };
    struct CollectionRef {
        TavrinAudioCollection* Collection;
        std::weak_ptr<char> Life;
    };

    static base::Task<bool> Await(std::shared_ptr<Completion> completion);
    static void Complete(const std::shared_ptr<Completion>& completion, bool value);
    static void Fail(const std::shared_ptr<Completion>& completion, std::exception_ptr failure);
    static base::Task<> CleanUpLoop(TavrinAudioManager* manager, base::CancellationToken token);

    void Install(engine::DisplayObject* root, platform::AudioDevice* device);
    void StartCleanUpLoop();
    void CleanUp();
    engine::DisplayObject& PlayingClipsParent();
    void ReleaseClip(PlayingClip& clip);
    static bool SourceAlive(const PlayingClip& clip);
    void ApplyVolume(PlayingClip& clip);
    std::shared_ptr<platform::AudioClip> ResolveForSink(const std::string& name);
    std::shared_ptr<platform::AudioClip> LoadResourceClip(const std::string& resource);
    void RegisterCollectionsUnder(engine::DisplayObject& root);

    std::vector<PlayingClip> _playingClips;
    TavrinApplication* _application;
    engine::ObjectHandle _playingClipsObject;
    std::vector<CollectionRef> _registeredAudioCollections;
    float _effectVolume = 1.0f;
    float _musicVolume = 1.0f;
    bool _mute = false;

    engine::DisplayObject* _root = nullptr;
    std::weak_ptr<char> _rootLife;
    std::unique_ptr<engine::DisplayObject> _ownRoot;
    std::unique_ptr<platform::AudioDevice> _ownDevice;
    platform::AudioDevice* _device = nullptr;
    std::unique_ptr<TavrinAudioDeviceSink> _sink;
    engine::AudioSink* _previousSink = nullptr;
    std::map<std::string, std::shared_ptr<platform::AudioClip>> _resourceClips;
    base::CancellationTokenSource _stopLoop;
    bool _loopStarted = false;
    bool _closing = false;
    TavrinAudioManager* _previousCurrent = nullptr;
    std::shared_ptr<char> _life = std::make_shared<char>();
};
