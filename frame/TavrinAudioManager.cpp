/*
 * Plays named clips on numbered channels, at most one clip per channel, and gives each caller a
 * task that finishes when the clip ends or is replaced. PlayClip finds the clip in the registered
 * collections, creates a child object with an AudioSource and records it in _playingClips. The
 * source plays through the installed sink, which resolves the name again and drives the device. A
 * loop checks the records every round, releases the ended ones and completes their tasks.
 * Completing a task resumes its waiter inside the call, so the list is brought up to date before
 * any task is completed.
 */
#include "frame/TavrinAudioManager.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <random>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "base/Scheduler.h"
#include "engine/Resources.h"
#include "frame/TavrinAudioCollection.h"
#include "platform/NullAudioDevice.h"

namespace {

// Returns a reference so that callers can assign the slot. Managers stack on it: Install saves the
// previous value and the destructor puts it back.
TavrinAudioManager*& CurrentSlot() {
    static TavrinAudioManager* current = nullptr;
    return current;
}

// A number for the clip object's name; only there to tell objects apart when looking at the tree.
int RandomObjectNumber() {
    thread_local std::mt19937 generator{std::random_device{}()};
    return std::uniform_int_distribution<int>(1000, 9998)(generator);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TavrinAudioDeviceSink

TavrinAudioDeviceSink::TavrinAudioDeviceSink(platform::AudioDevice& device, ClipResolver resolver)
    : _device(device), _resolver(std::move(resolver)) {}

// Returns a handle for the new voice, or -1 when the clip is not found, the device gives no voice,
// or either step throws. Exceptions are logged and stop here, so a broken sound does not reach the
// caller as a failure.
int TavrinAudioDeviceSink::Play(const std::string& clip, float volume, bool loop) {
    // Handles of sounds that ended on their own are forgotten here, so the table stays small.
    std::erase_if(_voices, [this](const auto& entry) { return !_device.IsPlaying(entry.second); });
    std::shared_ptr<platform::AudioClip> found;
    try {
        found = _resolver ? _resolver(clip) : nullptr;
    } catch (const std::exception& e) {
        spdlog::error("Sound '{}' cannot be played: {}", clip, e.what());
        return -1;
    }
    if (!found) return -1;
    platform::Voice voice = platform::NoVoice;
    try {
        voice = _device.Play(found, {.Volume = volume, .Loop = loop});
    } catch (const std::exception& e) {
        spdlog::error("Sound '{}' cannot be played: {}", clip, e.what());
        return -1;
    }
    if (voice == platform::NoVoice) return -1;
    const int handle = _nextHandle++;
    // Wraps before the next increment could overflow: with a 32-bit int, once handle 2147483646 is
    // given out the counter stands at 2147483647 and goes back to 1.
    if (_nextHandle == INT_MAX) _nextHandle = 1;
    _voices[handle] = voice;
    return handle;
}

void TavrinAudioDeviceSink::Stop(int handle) {
    auto it = _voices.find(handle);
    // A handle may already have been forgotten by the sweep in Play, so an unknown one is ignored
    // rather than treated as an error.
    if (it == _voices.end()) return;
    _device.Stop(it->second);
    _voices.erase(it);
}

bool TavrinAudioDeviceSink::IsPlaying(int handle) const {
    auto it = _voices.find(handle);
    // A forgotten handle and a voice that has ended give the same answer, false.
    return it != _voices.end() && _device.IsPlaying(it->second);
}

void TavrinAudioDeviceSink::SetVolume(int handle, float volume) {
    if (auto it = _voices.find(handle); it != _voices.end()) _device.SetVolume(it->second, volume);
}

platform::Voice TavrinAudioDeviceSink::VoiceOf(int handle) const {
    auto it = _voices.find(handle);
    return it == _voices.end() ? platform::NoVoice : it->second;
}

// ---------------------------------------------------------------------------------------------
// Completion of a play task

struct TavrinAudioManager::Completion {
    // Guards against finishing twice: the first Complete or Fail wins and later calls return
    // without effect.
    bool Done = false;
    bool Value = false;
    std::exception_ptr Failure;
    // Room for one suspended coroutine; a second one waiting on the same completion would
    // overwrite the first, which would then not be resumed.
    std::coroutine_handle<> Waiter;

    struct Awaiter {
        Completion& completion;
        // A completion that finished before anyone waited is read without suspending; otherwise
        // the waiter would register after the only resume had passed.
        bool await_ready() const noexcept { return completion.Done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { completion.Waiter = handle; }
        bool await_resume() const {
            if (completion.Failure) std::rethrow_exception(completion.Failure);
            return completion.Value;
        }
    };
};

// The pointer is taken by value, so the coroutine frame keeps the completion alive after the
// playing record that held it has been erased.
base::Task<bool> TavrinAudioManager::Await(std::shared_ptr<Completion> completion) {
    co_return co_await Completion::Awaiter{*completion};
}

void TavrinAudioManager::Complete(const std::shared_ptr<Completion>& completion, bool value) {
    if (!completion || completion->Done) return;
    completion->Done = true;
    completion->Value = value;
    // The handle is cleared before resuming because the waiter runs right here and may call back
    // into the manager.
    if (auto waiter = std::exchange(completion->Waiter, {})) waiter.resume();
}

void TavrinAudioManager::Fail(const std::shared_ptr<Completion>& completion, std::exception_ptr failure) {
    if (!completion || completion->Done) return;
    completion->Done = true;
    completion->Failure = std::move(failure);
    if (auto waiter = std::exchange(completion->Waiter, {})) waiter.resume();
}

// ---------------------------------------------------------------------------------------------
// TavrinAudioManager

TavrinAudioManager::TavrinAudioManager(TavrinApplication& application)
    : TavrinManager(application), _application(&application) {
    // Without a root or device the manager runs on a NullAudioDevice and an object tree of its own
    // until Connect supplies real ones.
    Install(nullptr, nullptr);
}

TavrinAudioManager::TavrinAudioManager(TavrinApplication& application, engine::DisplayObject& root,
                                       platform::AudioDevice& device)
    : TavrinManager(application), _application(&application) {
    Install(&root, &device);
}

// Makes this manager the current one and puts its sink in place of the installed one. The device
// has to be chosen first, since the sink is bound to it by reference. The previous manager and
// sink are kept for the destructor to restore.
void TavrinAudioManager::Install(engine::DisplayObject* root, platform::AudioDevice* device) {
    _previousCurrent = CurrentSlot();
    CurrentSlot() = this;
    if (device) {
        _device = device;
    } else {
        _ownDevice = std::make_unique<platform::NullAudioDevice>();
        _device = _ownDevice.get();
    }
    if (root) {
        _root = root;
        _rootLife = root->Liveness();
    }
    _sink = std::make_unique<TavrinAudioDeviceSink>(*_device, [this](const std::string& name) { return ResolveForSink(name); });
    _previousSink = engine::AudioSink::Current();
    engine::AudioSink::SetCurrent(_sink.get());
    if (root) RegisterCollectionsUnder(*root);
    StartCleanUpLoop();
}

TavrinAudioManager::~TavrinAudioManager() {
    // Set before any waiter is resumed: a PlayClip call made from a continuation then returns a
    // finished task and starts nothing.
    _closing = true;
    _stopLoop.Cancel();
    // Completions are gathered first and failed only after the list is empty, so resumed code does
    // not see records whose sources are released.
    std::vector<std::shared_ptr<Completion>> pending;
    for (auto& clip : _playingClips) {
        ReleaseClip(clip);
        pending.push_back(clip.CompletionSource);
    }
    _playingClips.clear();
    // Waiters learn that the manager is gone rather than that their clip ended: a loop chaining
    // plays must not start new ones on a manager being destroyed.
    for (auto& completion : pending) Fail(completion, std::make_exception_ptr(base::OperationCanceledException()));
    // Restores the earlier sink only while its own is still installed; a manager created later and
    // still in use keeps its place.
    if (engine::AudioSink::Current() == _sink.get()) engine::AudioSink::SetCurrent(_previousSink);
    if (CurrentSlot() == this) CurrentSlot() = _previousCurrent;
    // With a tree of its own the container is freed together with _ownRoot, so only one placed
    // under a foreign root is removed here.
    if (auto* object = _playingClipsObject.Get(); object && !_ownRoot && object->Parent()) {
        if (object->IsLive())
            object->Destroy();
        else
            object->Parent()->RemoveChild(*object);
    }
}

TavrinAudioManager* TavrinAudioManager::Current() { return CurrentSlot(); }

// Moves the manager to another object tree and device. Clips playing now are stopped through the
// old sink before it is replaced, and their tasks finish with true at the very end, when plays
// chained from them already use the new device. Registered collections stay registered.
void TavrinAudioManager::Connect(engine::DisplayObject& root, platform::AudioDevice& device) {
    std::vector<std::shared_ptr<Completion>> ended;
    for (auto& clip : _playingClips) {
        ReleaseClip(clip);
        ended.push_back(clip.CompletionSource);
    }
    _playingClips.clear();
    if (auto* object = _playingClipsObject.Get(); object && object->Parent()) {
        if (object->IsLive())
            object->Destroy();
        else
            object->Parent()->RemoveChild(*object);
    }
    _playingClipsObject = engine::ObjectHandle();
    _ownRoot.reset();
    _root = &root;
    _rootLife = root.Liveness();
    _device = &device;
    // These clips were loaded by the previous device, so they are dropped and loaded again through
    // the new one.
    _resourceClips.clear();
    // Asked before _sink is replaced, because afterwards the comparison would be against the new
    // sink. A sink installed by someone else is left alone.
    const bool installed = engine::AudioSink::Current() == _sink.get();
    _sink = std::make_unique<TavrinAudioDeviceSink>(device, [this](const std::string& name) { return ResolveForSink(name); });
    if (installed) engine::AudioSink::SetCurrent(_sink.get());
    // Freed only now, since the old sink held a reference to this device.
    _ownDevice.reset();
    RegisterCollectionsUnder(root);
    // Does nothing when the loop already runs; it matters when no scheduler existed at
    // construction.
    StartCleanUpLoop();
    for (auto& completion : ended) Complete(completion, true);
}

void TavrinAudioManager::RegisterCollectionsUnder(engine::DisplayObject& root) {
    for (auto* collection : root.GetComponentsInChildren<TavrinAudioCollection>(false)) RegisterCollection(*collection);
}

void TavrinAudioManager::StartCleanUpLoop() {
    // Without a scheduler _loopStarted stays false, so a later Connect can try again.
    if (_loopStarted || !base::Scheduler::TryCurrent()) return;
    _loopStarted = true;
    // Nobody awaits the detached loop; cancelling _stopLoop in the destructor is what ends it.
    CleanUpLoop(this, _stopLoop.Token()).Detach();
}

base::Task<> TavrinAudioManager::CleanUpLoop(TavrinAudioManager* manager, base::CancellationToken token) {
    // `manager` is touched only after a wait that its destructor has not cancelled.
    try {
        while (!token.IsCancellationRequested()) {
            co_await base::NextRound(token);
            if (token.IsCancellationRequested()) co_return;
            manager->CleanUp();
        }
    } catch (const base::OperationCanceledException&) {
    }
}

void TavrinAudioManager::CleanUp() {
    // The device the manager made for itself keeps time with the frame clock.
    if (_ownDevice)
        if (auto* scheduler = base::Scheduler::TryCurrent()) _ownDevice->Advance(scheduler->Clock().UnscaledDeltaTime());
    // The completion is copied out before the record is erased, because erasing ends the life of
    // the record.
    std::vector<std::shared_ptr<Completion>> ended;
    for (std::size_t i = 0; i < _playingClips.size();) {
        PlayingClip& clip = _playingClips[i];
        // A source destroyed along with its tree counts as ended, so its task still completes
        // instead of waiting forever.
        if (SourceAlive(clip) && clip.AudioSource->IsPlaying()) {
            ++i;
            continue;
        }
        ReleaseClip(clip);
        ended.push_back(clip.CompletionSource);
        // Erasing moves the next record to index i, so i is not advanced: with A ended and B
        // playing, A is erased at 0 and B is then examined at 0.
        _playingClips.erase(_playingClips.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Continuations run once the list is settled, so a chained play sees a free channel.
    for (auto& completion : ended) Complete(completion, true);
}

bool TavrinAudioManager::SourceAlive(const PlayingClip& clip) { return clip.AudioSource && !clip.SourceLife.expired(); }

// Silences and removes the clip's object but leaves CompletionSource untouched; the caller must
// take it and finish it, or the waiter hangs. The pointers are cleared, so a second call has
// nothing to do.
void TavrinAudioManager::ReleaseClip(PlayingClip& clip) {
    // Stopped explicitly because a live object is destroyed only at the end of the frame and could
    // sound until then.
    if (SourceAlive(clip)) clip.AudioSource->Stop();
    clip.AudioSource = nullptr;
    if (auto* object = clip.Object.Get(); object && object->Parent()) {
        if (object->IsLive())
            object->Destroy();
        else
            object->Parent()->RemoveChild(*object);  // a detached tree has no end of frame to wait for
    }
    clip.Object = engine::ObjectHandle();
}

engine::DisplayObject& TavrinAudioManager::PlayingClipsParent() {
    // A container already marked for destruction is not reused, as new clips would vanish with it.
    if (auto* object = _playingClipsObject.Get(); object && !object->IsDestroyPending()) return *object;
    engine::DisplayObject* created = nullptr;
    if (_root && !_rootLife.expired()) {
        created = &_root->AddChild("PlayingClips");
    } else {
        _ownRoot = std::make_unique<engine::DisplayObject>("PlayingClips");
        created = _ownRoot.get();
    }
    // A new object already stands at the origin with no rotation and unit scale.
    _playingClipsObject = engine::ObjectHandle(created);
    return *created;
}

// A channel counts as taken while a record exists, so a clip that has ended holds it until the
// next CleanUp.
bool TavrinAudioManager::ChannelHasAvailable(int channelId) const {
    return std::none_of(_playingClips.begin(), _playingClips.end(),
                        [channelId](const PlayingClip& clip) { return clip.ChannelId == channelId; });
}

base::Task<bool> TavrinAudioManager::PlayEffect(const std::string& clipName, int channelId, int priority) {
    return PlayClip(clipName, channelId, priority, false, _effectVolume, ClipType::Effect);
}

base::Task<bool> TavrinAudioManager::PlayMusic(const std::string& clipName, int channelId, int priority, bool loop) {
    return PlayClip(clipName, channelId, priority, loop, _musicVolume, ClipType::Music);
}

base::Task<bool> TavrinAudioManager::StopEffect(int channelId) {
    // Stopping is a play without a name at priority 0: the channel's clip is replaced by nothing.
    // PlayClip's priority rule applies, so a clip with a priority above 0 keeps playing.
    return PlayClip(std::nullopt, channelId, 0, false, _effectVolume, ClipType::Effect);
}

base::Task<bool> TavrinAudioManager::StopMusic(int channelId) {
    return PlayClip(std::nullopt, channelId, 0, false, _musicVolume, ClipType::Music);
}

// Common path of all plays and stops. The task yields true at once when nothing starts: the
// manager is closing, the running clip outranks the request, or no clip is found. In the last case
// the previous clip has been stopped all the same.
base::Task<bool> TavrinAudioManager::PlayClip(const std::optional<std::string>& clipName, int channelId, int priority,
                                              bool loop, float volume, ClipType type) {
    if (_closing) return base::FromResult(true);
    std::shared_ptr<Completion> replaced;
    auto playing = std::find_if(_playingClips.begin(), _playingClips.end(),
                                [channelId](const PlayingClip& clip) { return clip.ChannelId == channelId; });
    if (playing != _playingClips.end()) {
        // INT_MAX replaces anything and INT_MIN replaces nothing; in between, an equal or higher
        // priority wins. Against a running clip of priority 5, a request with 5 replaces it and
        // one with 4 leaves it playing.
        const bool replaces = priority == INT_MAX || (priority != INT_MIN && playing->Priority <= priority);
        if (!replaces) return base::FromResult(true);
        // Moved out first because erasing invalidates the iterator, and the completion is still
        // needed below.
        PlayingClip old = std::move(*playing);
        _playingClips.erase(playing);
        ReleaseClip(old);
        replaced = old.CompletionSource;
    }

    base::Task<bool> result;
    std::shared_ptr<platform::AudioClip> clip;
    try {
        // Only tests whether the name is known, but it also fills the resource cache, so the
        // sink's own lookup finds the clip loaded. It throws when a collection holds duplicate
        // names.
        if (clipName) clip = GetAudioClip(*clipName);
    } catch (...) {
        // The replaced clip has stopped either way; its waiter hears of it before the failure goes up.
        Complete(replaced, true);
        throw;
    }
    if (!clip) {
        result = base::FromResult(true);
    } else {
        auto& object = PlayingClipsParent().AddChild(fmt::format("AudioClip{0}({1})", RandomObjectNumber(), *clipName));
        auto& source = object.AddComponent<engine::AudioSource>();
        // The source plays the clip by the name it was found under: the sink resolves it the same way.
        source.Clip = *clipName;
        // Mute affects only what the source is given; the record keeps the real volume so that
        // unmuting can bring it back.
        source.Volume = _mute ? 0.0f : volume;
        source.Loop = loop;
        source.Play();
        PlayingClip record;
        record.AudioSource = &source;
        record.SourceLife = source.Liveness();
        record.Object = engine::ObjectHandle(&object);
        record.ChannelId = channelId;
        record.Priority = priority;
        record.Type = type;
        record.CompletionSource = std::make_shared<Completion>();
        record.ClipName = *clipName;
        record.Volume = volume;
        record.Muted = _mute;
        // The task must be made before the record is moved into the list, which leaves its
        // CompletionSource empty.
        result = Await(record.CompletionSource);
        _playingClips.push_back(std::move(record));
    }
    // The replaced clip's waiter runs last, when the channel already holds the new clip.
    Complete(replaced, true);
    return result;
}

void TavrinAudioManager::ApplyVolume(PlayingClip& clip) {
    // Mute wins over volume. An effect started while muted stays at 0 even if SetEffectVolume
    // stores 0.5 in its record, since SetMute changes only music records.
    if (SourceAlive(clip)) clip.AudioSource->SetVolume(clip.Muted ? 0.0f : clip.Volume);
}

void TavrinAudioManager::SetEffectVolume(float volume) {
    // Kept for later plays as well; the loop below adjusts only the effects already in the list.
    _effectVolume = volume;
    for (auto& clip : _playingClips)
        if (clip.Type == ClipType::Effect && SourceAlive(clip)) {
            clip.Volume = volume;
            ApplyVolume(clip);
        }
}

void TavrinAudioManager::SetMusicVolume(float volume) {
    _musicVolume = volume;
    for (auto& clip : _playingClips)
        if (clip.Type == ClipType::Music && SourceAlive(clip)) {
            clip.Volume = volume;
            ApplyVolume(clip);
        }
}

void TavrinAudioManager::SetMute(bool mute) {
    _mute = mute;
    // Effects are short: the ones sounding now finish as they started.
    for (auto& clip : _playingClips)
        if (clip.Type == ClipType::Music && SourceAlive(clip)) {
            clip.Muted = mute;
            ApplyVolume(clip);
        }
}

// Asks the collections in order of registration and returns the first clip. The same name may
// occur in several collections; a clip that cannot be loaded from one gives null, and the search
// goes on to the next.
std::shared_ptr<platform::AudioClip> TavrinAudioManager::GetAudioClip(std::string_view name) {
    auto load = [this](const std::string& resource) { return LoadResourceClip(resource); };
    for (auto* collection : RegisteredCollections())
        if (auto clip = collection->Find(name, load)) return clip;
    return nullptr;
}

// Collections come first so that a source started by PlayClip gets the clip found there. A path
// such as "Audio/Switch1" usually matches no collection, whose resource clips go by their last
// segment, and falls through to the resource files.
std::shared_ptr<platform::AudioClip> TavrinAudioManager::ResolveForSink(const std::string& name) {
    if (auto clip = GetAudioClip(name)) return clip;
    // Sources authored in scenes may name a sound resource directly ("Audio/Switch1").
    return LoadResourceClip(name);
}

std::shared_ptr<platform::AudioClip> TavrinAudioManager::LoadResourceClip(const std::string& resource) {
    // A stored null is a remembered failure and is returned like any other entry.
    if (auto it = _resourceClips.find(resource); it != _resourceClips.end()) return it->second;
    std::shared_ptr<platform::AudioClip> clip;
    if (engine::Resources::IsValidName(resource)) {
        for (const char* extension : {".wav", ".ogg"}) {
            // The extension is appended to the whole name, so "Audio/Theme" is looked for as
            // Audio/Theme.wav, then Audio/Theme.ogg, under the resource root.
            const auto path = engine::Resources::Root() / (resource + extension);
            std::error_code error;
            // The overload with an error code reports a missing or unreachable path as false
            // instead of throwing.
            if (!std::filesystem::is_regular_file(path, error)) continue;
            try {
                clip = _device->LoadClip(path);
            } catch (const std::exception& e) {
                spdlog::error("Sound resource '{}' cannot be loaded: {}", resource, e.what());
            }
            // The first file that exists decides: when a .wav is there but fails to load, an .ogg
            // beside it is not tried.
            break;
        }
        if (!clip) spdlog::warn("Sound resource '{}' is missing or unreadable; it stays silent", resource);
    } else {
        spdlog::warn("'{}' is not a sound resource name; it stays silent", resource);
    }
    // A failure is remembered too, so a missing file is reported once rather than on every play.
    _resourceClips[resource] = clip;
    return clip;
}

void TavrinAudioManager::RegisterCollection(TavrinAudioCollection& collection) {
    // A collection found at creation registers again when it starts; once in the list is enough.
    for (const auto& ref : _registeredAudioCollections)
        if (ref.Collection == &collection && !ref.Life.expired()) return;
    // The address alone does not identify a collection, as a new one may reuse the memory of a
    // freed one; the liveness token tells them apart.
    _registeredAudioCollections.push_back({&collection, collection.Liveness()});
}

void TavrinAudioManager::UnregisterCollection(TavrinAudioCollection& collection) {
    // Entries of collections freed without unregistering are swept out on the same pass.
    std::erase_if(_registeredAudioCollections, [&collection](const CollectionRef& ref) {
        return ref.Collection == &collection || ref.Life.expired();
    });
}

std::vector<TavrinAudioCollection*> TavrinAudioManager::RegisteredCollections() const {
    // A separate list, so that a registration made while a caller walks it does not invalidate the
    // walk.
    std::vector<TavrinAudioCollection*> alive;
    for (const auto& ref : _registeredAudioCollections)
        if (!ref.Life.expired()) alive.push_back(ref.Collection);
    return alive;
}

// A snapshot in the order the clips were started; the source pointer is null when the source has
// gone, and otherwise holds only as long as that source lives.
std::vector<TavrinAudioManager::PlayingClipInfo> TavrinAudioManager::PlayingClips() const {
    std::vector<PlayingClipInfo> infos;
    for (const auto& clip : _playingClips)
        infos.push_back({clip.ClipName, clip.ChannelId, clip.Priority, clip.Type, clip.Volume, clip.Muted,
                         SourceAlive(clip) ? clip.AudioSource : nullptr});
    return infos;
}
