#pragma once
// Sound output: clips loaded from WAV or Ogg, played on voices with a volume, looped, muted, stopped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace platform {

// A decoded sound made by one AudioDevice and played only by it.
class AudioClip {
public:
    virtual ~AudioClip() = default;
    // The name the clip was loaded under (its file name, or the name given with its bytes).
    virtual const std::string& Name() const = 0;
    // Length of one play in seconds.
    virtual double LengthSeconds() const = 0;
};

// One playing of a clip; 0 is no voice.
using Voice = std::uint64_t;
// The voice that never plays.
constexpr Voice NoVoice = 0;

// How a clip starts playing.
struct PlayOptions {
    float Volume = 1;    // 0..1, clamped
    bool Loop = false;   // plays again from the start until stopped
    bool Muted = false;  // sounds at no volume but runs on, as if playing
};

// The sound device: the real mixer, or the null device that plays nothing but keeps time.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // "mixer" or "null", for logs.
    virtual const char* BackendName() const = 0;
    // Whether sounds are only timed, not heard.
    virtual bool IsNull() const = 0;

    // The clip in the WAV or Ogg file at `path`. Throws base::Exception naming the file when it is
    // missing or not a sound this device decodes.
    std::shared_ptr<AudioClip> LoadClip(const std::filesystem::path& path);
    // The clip held in `bytes`, called `name`. Throws base::Exception when it is not a sound.
    virtual std::shared_ptr<AudioClip> LoadClip(std::span<const std::uint8_t> bytes, const std::string& name) = 0;

    // Starts `clip` and returns its voice, or NoVoice when the device has no room for it. Throws
    // base::ArgumentException for a clip another device made.
    virtual Voice Play(const std::shared_ptr<AudioClip>& clip, const PlayOptions& options = {}) = 0;
    // Stops `voice`; nothing happens when it has already ended.
    virtual void Stop(Voice voice) = 0;
    // Stops every voice.
    virtual void StopAll() = 0;
    // Whether `voice` still plays (a muted voice counts as playing; an ended or stopped one does not).
    virtual bool IsPlaying(Voice voice) const = 0;
    // Changes the volume of `voice` (0..1, clamped).
    virtual void SetVolume(Voice voice, float volume) = 0;
    // Mutes or unmutes `voice`, keeping its volume for later.
    virtual void SetMuted(Voice voice, bool muted) = 0;
    // Moves the null device's time on by `seconds` of real time; the frame loop calls it every
    // frame. The mixer keeps its own time and ignores it.
    virtual void Advance(double seconds) = 0;
};

// How to open the sound device.
struct AudioOptions {
    bool ForceNull = false;  // no sound device at all (headless runs, tests)
    int Frequency = 44100;   // output samples per second
};

// The mixer on the system's sound device, or the null device when `options` ask for it or no
// device opens (the reason is logged). Never throws for a missing sound card.
std::unique_ptr<AudioDevice> OpenAudioDevice(const AudioOptions& options = {});

// Length in seconds of the WAV or Ogg (Vorbis or Opus) sound in `bytes`, read from its headers
// without a sound device and without decoding it. Throws base::Exception (labelled with `name`)
// when the bytes are no such sound.
double MeasureClipSeconds(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace platform
