#pragma once
// The sound device with no sound: voices start, end after their clip's length and stop as asked,
// all in the time Advance reports, so tests run the same way every time. Clips are timed from their
// headers and never decoded.

#include <map>
#include <optional>

#include "platform/AudioDevice.h"

namespace platform {

// Plays nothing and keeps time for every voice.
class NullAudioDevice : public AudioDevice {
public:
    const char* BackendName() const override { return "null"; }
    bool IsNull() const override { return true; }
    using AudioDevice::LoadClip;
    std::shared_ptr<AudioClip> LoadClip(std::span<const std::uint8_t> bytes, const std::string& name) override;
    Voice Play(const std::shared_ptr<AudioClip>& clip, const PlayOptions& options = {}) override;
    void Stop(Voice voice) override;
    void StopAll() override;
    bool IsPlaying(Voice voice) const override;
    void SetVolume(Voice voice, float volume) override;
    void SetMuted(Voice voice, bool muted) override;
    void Advance(double seconds) override;

    // A clip of `seconds` called `name` without any sound data, for tests.
    std::shared_ptr<AudioClip> MakeClip(const std::string& name, double seconds);
    // The volume `voice` was last given, or none when it does not play.
    std::optional<float> VolumeOf(Voice voice) const;
    // Whether `voice` is muted (false when it does not play).
    bool IsMuted(Voice voice) const;
    // Voices playing now.
    std::size_t PlayingCount() const { return _voices.size(); }

private:
    struct Playing {
        double Length = 0;
        double Elapsed = 0;
        bool Loop = false;
        float Volume = 1;
        bool Muted = false;
    };

    std::map<Voice, Playing> _voices;
    Voice _nextVoice = 1;
};

}  // namespace platform
