/*
 * Plays clips through SDL_mixer, whose state is global to the process, so a flag admits one device
 * at a time. Loading decodes the bytes into a chunk; playing puts that chunk on a free mixer
 * channel and answers a fresh voice number. The _channels table runs parallel to the mixer's
 * channels and records which voice last took each one, with its volume and mute state. Later calls
 * look the voice up there, and a voice whose channel has been reused is no longer found.
 */
#include "platform/MixerAudioDevice.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/Exceptions.h"
#include "platform/SdlPixels.h"

namespace platform {

namespace {

constexpr int InitialChannels = 16;
constexpr int MaximumChannels = 256;
std::atomic<bool> g_mixerOpen{false};

// Owns its chunk, hence no copying: two owners would free it twice.
class MixerClip : public AudioClip {
public:
    MixerClip(std::string name, Mix_Chunk* chunk, double seconds) : _name(std::move(name)), _chunk(chunk), _seconds(seconds) {}
    // Freeing a chunk halts the channels that still play it.
    ~MixerClip() override { Mix_FreeChunk(_chunk); }
    MixerClip(const MixerClip&) = delete;
    MixerClip& operator=(const MixerClip&) = delete;
    const std::string& Name() const override { return _name; }
    double LengthSeconds() const override { return _seconds; }
    Mix_Chunk* Chunk() const { return _chunk; }

private:
    std::string _name;
    Mix_Chunk* _chunk;
    double _seconds;
};

}  // namespace

MixerAudioDevice::MixerAudioDevice(int frequency) {
    // exchange claims the flag and tests it in one step, so two threads cannot both pass. The
    // failure paths below give it back.
    if (g_mixerOpen.exchange(true)) throw base::Exception("Another sound device is already open");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        g_mixerOpen = false;
        throw base::Exception("Cannot start audio: " + SdlError());
    }
    Mix_Init(MIX_INIT_OGG);
    // Two output channels and a buffer of 1024 sample frames, about 23 ms at 44100 per second.
    if (Mix_OpenAudio(frequency, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // The message is taken before the shutdown calls, which may replace SDL's last error.
        std::string error = SdlError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        g_mixerOpen = false;
        throw base::Exception("Cannot open the sound device: " + error);
    }
    _channels.resize(static_cast<std::size_t>(Mix_AllocateChannels(InitialChannels)));
}

MixerAudioDevice::~MixerAudioDevice() {
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // SDL as a whole is shut down when no other subsystem, such as video, is still in use.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    // Cleared last, so that a new device cannot open while this one is still closing.
    g_mixerOpen = false;
}

std::shared_ptr<AudioClip> MixerAudioDevice::LoadClip(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.empty()) throw base::Exception("Cannot read the sound " + name + ": it is empty");
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw base::Exception("Cannot read the sound " + name + ": it is too large");
    SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!stream) throw base::Exception("Cannot read the sound " + name + ": " + SdlError());
    // The 1 hands the stream over: SDL_mixer closes it on success and on failure. The samples are
    // decoded before the call returns, so `bytes` is not needed afterwards.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(stream, 1);
    if (!chunk) throw base::Exception("Cannot read the sound " + name + ": " + SdlError());
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&frequency, &format, &channels);
    const double frameBytes = static_cast<double>(SDL_AUDIO_BITSIZE(format) / 8) * channels;
    // The chunk is already in the device's output format, so that format gives its length: 176400
    // bytes of 16-bit stereo are 4 bytes a frame, 44100 frames, 1 second at 44100.
    const double seconds = frameBytes > 0 && frequency > 0 ? chunk->alen / frameBytes / frequency : 0.0;
    return std::make_shared<MixerClip>(name, chunk, seconds);
}

int MixerAudioDevice::ChannelOf(Voice voice) const {
    // Channels without a voice hold NoVoice too, so without this test NoVoice would match one of
    // them.
    if (voice == NoVoice) return -1;
    for (std::size_t i = 0; i < _channels.size(); ++i)
        if (_channels[i].Current == voice) return static_cast<int>(i);
    return -1;
}

// Takes the lowest channel that is silent, else doubles their number from 16 up to 256 and answers
// the first new one. Growing may move the elements of _channels, so references into it must be
// taken after this call.
int MixerAudioDevice::FreeChannel() {
    for (std::size_t i = 0; i < _channels.size(); ++i)
        if (!Mix_Playing(static_cast<int>(i))) return static_cast<int>(i);
    if (_channels.size() >= MaximumChannels) return -1;
    const int first = static_cast<int>(_channels.size());
    _channels.resize(static_cast<std::size_t>(Mix_AllocateChannels(first * 2)));
    return static_cast<int>(_channels.size()) > first ? first : -1;
}

void MixerAudioDevice::ApplyVolume(int channel) {
    const Channel& state = _channels[static_cast<std::size_t>(channel)];
    // MIX_MAX_VOLUME is 128, so a volume of 0.3 becomes 38.4, plus 0.5, cut to 38. Muting leaves
    // the stored volume alone, which unmuting then restores.
    Mix_Volume(channel, state.Muted ? 0 : static_cast<int>(state.Volume * MIX_MAX_VOLUME + 0.5f));
}

Voice MixerAudioDevice::Play(const std::shared_ptr<AudioClip>& clip, const PlayOptions& options) {
    // The cast yields null for a null clip as well as for one from another device.
    auto* mixerClip = dynamic_cast<const MixerClip*>(clip.get());
    if (!mixerClip) throw base::ArgumentException("The sound clip was not loaded by this device");
    const int channel = FreeChannel();
    if (channel < 0) return NoVoice;
    Channel& state = _channels[static_cast<std::size_t>(channel)];
    // Overwrites whatever ended voice the channel still names. The device keeps no reference to
    // the clip, so the caller must hold it for as long as it should sound.
    state = Channel{_nextVoice++, std::clamp(options.Volume, 0.0f, 1.0f), options.Muted};
    // The volume is set before the start so the first samples already sound at it.
    ApplyVolume(channel);
    if (Mix_PlayChannel(channel, mixerClip->Chunk(), options.Loop ? -1 : 0) < 0) {
        state.Current = NoVoice;
        return NoVoice;
    }
    return state.Current;
}

void MixerAudioDevice::Stop(Voice voice) {
    const int channel = ChannelOf(voice);
    if (channel < 0) return;
    Mix_HaltChannel(channel);
    _channels[static_cast<std::size_t>(channel)].Current = NoVoice;
}

void MixerAudioDevice::StopAll() {
    Mix_HaltChannel(-1);
    for (auto& channel : _channels) channel.Current = NoVoice;
}

bool MixerAudioDevice::IsPlaying(Voice voice) const {
    const int channel = ChannelOf(voice);
    // A clip that ran out leaves its voice in the table until the channel is reused, so the mixer
    // is asked as well.
    return channel >= 0 && Mix_Playing(channel) != 0;
}

void MixerAudioDevice::SetVolume(Voice voice, float volume) {
    const int channel = ChannelOf(voice);
    if (channel < 0) return;
    _channels[static_cast<std::size_t>(channel)].Volume = std::clamp(volume, 0.0f, 1.0f);
    ApplyVolume(channel);
}

void MixerAudioDevice::SetMuted(Voice voice, bool muted) {
    const int channel = ChannelOf(voice);
    if (channel < 0) return;
    _channels[static_cast<std::size_t>(channel)].Muted = muted;
    ApplyVolume(channel);
}

}  // namespace platform
