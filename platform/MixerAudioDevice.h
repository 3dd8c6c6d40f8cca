#pragma once
// The sound device over SDL_mixer: every clip is decoded into memory and plays on a mixer channel.

#include <map>
#include <vector>

#include "platform/AudioDevice.h"

namespace platform {

// Opens SDL's audio subsystem and the mixer for the life of the object; one may be open at a time.
class MixerAudioDevice : public AudioDevice {
public:
    // Opens the default sound device at `frequency` samples per second. Throws base::Exception
    // when there is none (no sound card, no driver) or another mixer device is open.
    explicit MixerAudioDevice(int frequency = 44100);
    ~MixerAudioDevice() override;
    MixerAudioDevice(const MixerAudioDevice&) = delete;
    MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

    const char* BackendName() const override { return "mixer"; }
    bool IsNull() const override { return false; }
    using AudioDevice::LoadClip;
    std::shared_ptr<AudioClip> LoadClip(std::span<const std::uint8_t> bytes, const std::string& name) override;
    Voice Play(const std::shared_ptr<AudioClip>& clip, const PlayOptions& options = {}) override;
    void Stop(Voice voice) override;
    void StopAll() override;
    bool IsPlaying(Voice voice) const override;
    void SetVolume(Voice voice, float volume) override;
    void SetMuted(Voice voice, bool muted) override;
    void Advance(double) override {}

private:
    struct Channel {
        Voice Current = NoVoice;
        float Volume = 1;
        bool Muted = false;
    };

    int ChannelOf(Voice voice) const;
    int FreeChannel();
    void ApplyVolume(int channel);

    std::vector<Channel> _channels;
    Voice _nextVoice = 1;
};

}  // namespace platform
