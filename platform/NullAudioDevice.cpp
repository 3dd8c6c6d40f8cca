/*
 * Simulates playback without sound: a voice is an entry in a map, and time moves when Advance is
 * called. Loading measures a clip's length, playing adds an entry, and the entry goes when the
 * voice is stopped or its time is up. Being in the map is what playing means here, so calls on an
 * ended voice do nothing.
 */
#include "platform/NullAudioDevice.h"

#include <algorithm>
#include <cmath>

#include "base/Exceptions.h"

namespace platform {

namespace {

class NullClip : public AudioClip {
public:
    NullClip(std::string name, double seconds) : _name(std::move(name)), _seconds(seconds) {}
    const std::string& Name() const override { return _name; }
    double LengthSeconds() const override { return _seconds; }

private:
    std::string _name;
    double _seconds;
};

}  // namespace

std::shared_ptr<AudioClip> NullAudioDevice::LoadClip(std::span<const std::uint8_t> bytes, const std::string& name) {
    return std::make_shared<NullClip>(name, MeasureClipSeconds(bytes, name));
}

std::shared_ptr<AudioClip> NullAudioDevice::MakeClip(const std::string& name, double seconds) {
    // A negative length becomes 0, which Play treats as a clip that is over at once.
    return std::make_shared<NullClip>(name, std::max(0.0, seconds));
}

Voice NullAudioDevice::Play(const std::shared_ptr<AudioClip>& clip, const PlayOptions& options) {
    if (!clip || !dynamic_cast<const NullClip*>(clip.get()))
        throw base::ArgumentException("The sound clip was not loaded by this device");
    const double length = clip->LengthSeconds();
    // An empty clip ends the moment it starts, looping or not.
    if (length <= 0) return _nextVoice++;
    const Voice voice = _nextVoice++;
    _voices[voice] = Playing{length, 0, options.Loop, std::clamp(options.Volume, 0.0f, 1.0f), options.Muted};
    return voice;
}

void NullAudioDevice::Stop(Voice voice) { _voices.erase(voice); }

void NullAudioDevice::StopAll() { _voices.clear(); }

bool NullAudioDevice::IsPlaying(Voice voice) const { return _voices.count(voice) != 0; }

void NullAudioDevice::SetVolume(Voice voice, float volume) {
    if (auto it = _voices.find(voice); it != _voices.end()) it->second.Volume = std::clamp(volume, 0.0f, 1.0f);
}

void NullAudioDevice::SetMuted(Voice voice, bool muted) {
    if (auto it = _voices.find(voice); it != _voices.end()) it->second.Muted = muted;
}

void NullAudioDevice::Advance(double seconds) {
    // Written this way round so that NaN is turned away along with zero and negative times.
    if (!(seconds > 0)) return;
    for (auto it = _voices.begin(); it != _voices.end();) {
        Playing& playing = it->second;
        playing.Elapsed += seconds;
        if (playing.Loop) {
            // Keeps the position within the clip across several rounds: 1.5 s into a 2 s clip, 3
            // more seconds give 4.5, which wraps to 0.5.
            playing.Elapsed = std::fmod(playing.Elapsed, playing.Length);
            ++it;
        } else if (playing.Elapsed >= playing.Length) {
            // erase answers the following entry, so the loop must not step on as well.
            it = _voices.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<float> NullAudioDevice::VolumeOf(Voice voice) const {
    auto it = _voices.find(voice);
    if (it == _voices.end()) return std::nullopt;
    return it->second.Volume;
}

bool NullAudioDevice::IsMuted(Voice voice) const {
    auto it = _voices.find(voice);
    return it != _voices.end() && it->second.Muted;
}

}  // namespace platform
