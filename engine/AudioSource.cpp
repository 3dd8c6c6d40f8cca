/*
 * Plays each source's clip through one program-wide sink, keeping the sink's handle while a sound
 * is owned; -1 means none.
 */
#include "engine/AudioSource.h"

#include <algorithm>

namespace engine {

namespace {
AudioSink*& Slot() {
    static AudioSink* sink = nullptr;
    return sink;
}
}  // namespace

AudioSink* AudioSink::Current() { return Slot(); }
void AudioSink::SetCurrent(AudioSink* sink) { Slot() = sink; }

void AudioSource::Play() {
    Stop();
    if (auto* sink = AudioSink::Current(); sink && !Clip.empty()) _handle = sink->Play(Clip, std::clamp(Volume, 0.f, 1.f), Loop);
}

void AudioSource::Stop() {
    // Makes repeated stops harmless, such as Play's own on a source that never played.
    if (_handle < 0) return;
    if (auto* sink = AudioSink::Current()) sink->Stop(_handle);
    _handle = -1;
}

bool AudioSource::IsPlaying() const {
    auto* sink = AudioSink::Current();
    return _handle >= 0 && sink && sink->IsPlaying(_handle);
}

// The clamped value is stored even when nothing plays, so the next Play uses it.
void AudioSource::SetVolume(float volume) {
    Volume = std::clamp(volume, 0.f, 1.f);
    if (auto* sink = AudioSink::Current(); sink && _handle >= 0) sink->SetVolume(_handle, Volume);
}

}  // namespace engine
