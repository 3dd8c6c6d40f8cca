#pragma once
// Sound effects and music. This holds the volumes the options set.

#include "frame/TavrinManager.h"

// Plays effects and music on channels at the option volumes.
class TavrinAudioManager : public TavrinManager {
public:
    explicit TavrinAudioManager(TavrinApplication& application) : TavrinManager(application) {}

    // Volume of sound effects, 0..1.
    float EffectVolume() const { return _effectVolume; }
    // Sets the volume of sound effects.
    virtual void SetEffectVolume(float volume) { _effectVolume = volume; }
    // Volume of music, 0..1.
    float MusicVolume() const { return _musicVolume; }
    // Sets the volume of music.
    virtual void SetMusicVolume(float volume) { _musicVolume = volume; }

private:
    float _effectVolume = 1.0f;
    float _musicVolume = 1.0f;
};
