#pragma once
// A sound on an object, played through the audio sink the audio manager installs.

#include <string>
#include <string_view>

#include "engine/Component.h"

namespace engine {

// Plays clips by name; the program's audio manager provides one (tests use a recording one).
class AudioSink {
public:
    virtual ~AudioSink() = default;
    // Starts `clip` at `volume` (0..1), looping when asked; returns a handle for Stop / IsPlaying.
    virtual int Play(const std::string& clip, float volume, bool loop) = 0;
    // Stops a sound started by Play (unknown handles are ignored).
    virtual void Stop(int handle) = 0;
    // Whether the sound is still playing.
    virtual bool IsPlaying(int handle) const = 0;
    // Changes the volume of a playing sound.
    virtual void SetVolume(int handle, float volume) = 0;

    // The sink in use, or null (sounds are then silent).
    static AudioSink* Current();
    // Installs `sink` (null removes it); the caller keeps it alive while installed.
    static void SetCurrent(AudioSink* sink);
};

class AudioSource : public ComponentOf<AudioSource> {
public:
    AudioSource() = default;
    // Copies the settings; the copy plays nothing yet.
    AudioSource(const AudioSource& o)
        : ComponentOf<AudioSource>(o), Clip(o.Clip), Volume(o.Volume), Loop(o.Loop), PlayOnAwake(o.PlayOnAwake) {}
    std::string_view TypeName() const override { return "AudioSource"; }
    // Clip name as the sink knows it.
    std::string Clip;
    // Volume 0..1.
    float Volume = 1;
    // Repeats without end.
    bool Loop = false;
    // Plays when the object first runs.
    bool PlayOnAwake = false;

    // Starts the clip (stopping the one this source was playing).
    void Play();
    // Stops the clip.
    void Stop();
    // Whether this source's clip is playing.
    bool IsPlaying() const;
    // Sets the volume, also of the playing sound.
    void SetVolume(float volume);

protected:
    void Start() override {
        if (PlayOnAwake) Play();
    }
    void OnDisable() override { Stop(); }

private:
    int _handle = -1;
};

}  // namespace engine
