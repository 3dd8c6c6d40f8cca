/*
 * Checks how clip lengths are measured and how voices behave on two audio devices, without needing
 * sound hardware. The helpers build small WAV and Ogg files byte by byte, and the tests pass them
 * to MeasureClipSeconds or to a device's LoadClip. On the null device time moves through Advance,
 * so playback ends at exact, repeatable moments. The mixer runs on SDL's dummy driver, which has
 * to be chosen before the device is opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include <unistd.h>

#include "base/Exceptions.h"
#include "platform/AudioDevice.h"
#include "platform/MixerAudioDevice.h"
#include "platform/NullAudioDevice.h"

using namespace platform;

namespace {

// Writes the low byte first, as WAV and Ogg store numbers: 8000 (0x1F40) in 4 bytes becomes 40 1F
// 00 00. Higher bytes that don't fit in the given count are dropped.
void PutLe(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A mono 16-bit PCM WAV file of `samples` silent samples at `rate`.
std::vector<std::uint8_t> Wav(int rate, int samples) {
    std::vector<std::uint8_t> out;
    const std::uint32_t data = static_cast<std::uint32_t>(samples) * 2;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes. The 36 covers "WAVE" (4), the format chunk
    // (8 + 16) and the data chunk's header (8).
    PutLe(out, 36 + data, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);         // PCM
    PutLe(out, 1, 2);         // mono
    PutLe(out, rate, 4);
    PutLe(out, rate * 2, 4);  // bytes per second
    PutLe(out, 2, 2);         // bytes per frame
    PutLe(out, 16, 2);        // bits per sample
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, data, 4);
    // Zero bytes are silence in signed 16-bit samples.
    out.resize(out.size() + data, 0);
    return out;
}

// A WAV file of compressed data (format tag `format`, e.g. 0x11 for IMA ADPCM): `dataBytes` bytes at
// `byteRate` bytes a second, with a "fact" chunk of `factSamples` when given.
std::vector<std::uint8_t> CompressedWav(std::uint16_t format, std::uint32_t rate, std::uint32_t byteRate,
                                        std::uint32_t dataBytes, std::optional<std::uint32_t> factSamples) {
    std::vector<std::uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe(out, 0, 4);  // patched below
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The format chunk is 4 bytes longer than for PCM: 16 common bytes, the 2-byte count of extra
    // bytes, and the 2 extra bytes it announces.
    PutLe(out, 20, 4);
    PutLe(out, format, 2);
    PutLe(out, 1, 2);  // mono
    PutLe(out, rate, 4);
    PutLe(out, byteRate, 4);
    PutLe(out, 256, 2);  // block size
    PutLe(out, 4, 2);    // bits per sample
    PutLe(out, 2, 2);    // extra format bytes
    PutLe(out, 505, 2);  // samples per block
    // Without this chunk the file carries no total sample count, and the length has to come from
    // the byte rate.
    if (factSamples) {
        out.insert(out.end(), {'f', 'a', 'c', 't'});
        PutLe(out, 4, 4);
        PutLe(out, *factSamples, 4);
    }
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataBytes, 4);
    // Noise rather than real ADPCM: measuring must not decode it.
    for (std::uint32_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    // Known only now because the "fact" chunk is optional. With 8110 data bytes and no "fact"
    // chunk the file has 8158 bytes, so 8150 is written at offset 4.
    const std::uint32_t riff = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return out;
}

// One Ogg page of stream 7 holding `body` (under 255 bytes) at granule position `granule`.
void OggPage(std::vector<std::uint8_t>& out, std::uint64_t granule, const std::vector<std::uint8_t>& body) {
    out.insert(out.end(), {'O', 'g', 'g', 'S', 0, 0});
    PutLe(out, granule, 8);
    PutLe(out, 7, 4);  // serial
    PutLe(out, 0, 4);  // sequence
    PutLe(out, 0, 4);  // checksum (not checked when measuring)
    // One segment, whose length fits in the next byte. In Ogg a length of 255 would mean that the
    // packet goes on in another segment, hence the limit on body.
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

// The pages of a Vorbis stream at `rate` whose last page ends at sample `samples`.
std::vector<std::uint8_t> Ogg(std::uint32_t rate, std::uint64_t samples) {
    // A Vorbis identification header: packet type 1, the name, a 4-byte version of 0 and 2
    // channels, then the rate. The remaining fields up to the fixed 30 bytes stay zero, as
    // measuring doesn't need them.
    std::vector<std::uint8_t> identification{1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    PutLe(identification, rate, 4);
    identification.resize(30, 0);
    std::vector<std::uint8_t> out;
    OggPage(out, 0, identification);
    // A page halfway through makes sure that the last position counts: for 44100 samples at 22050
    // Hz, stopping here would give 1 second and not 2.
    OggPage(out, samples / 2, std::vector<std::uint8_t>(40, 0x55));
    OggPage(out, samples, std::vector<std::uint8_t>(40, 0x55));
    return out;
}

// A view without the terminating zero. It owns nothing, so text must outlive it, as string
// literals do.
std::span<const std::uint8_t> Bytes(const char* text) { return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)}; }

}  // namespace

TEST(ClipLength, MeasuredFromWavAndOggWithoutADevice) {
    // 12000 samples at 8000 a second make 1.5 seconds.
    EXPECT_DOUBLE_EQ(MeasureClipSeconds(Wav(8000, 12000), "wav"), 1.5);
    EXPECT_DOUBLE_EQ(MeasureClipSeconds(Ogg(22050, 44100), "ogg"), 2.0);

    auto truncated = Ogg(22050, 44100);
    // Cuts into the 40-byte body of the last page, so its header promises more than is there.
    truncated.resize(truncated.size() - 10);
    auto cutWav = Wav(8000, 100);
    // Ends inside the format chunk, which reaches to byte 36. The other two broken inputs have no
    // known signature or no bytes at all.
    cutWav.resize(30);
    const std::vector<std::vector<std::uint8_t>> broken{truncated, cutWav, std::vector<std::uint8_t>(64, 'x'), {}};
    for (const auto& bytes : broken) EXPECT_THROW(MeasureClipSeconds(bytes, "bad"), base::Exception);
}

TEST(ClipLength, CompressedWavIsTimedFromItsHeadersWithoutDecoding) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::optional<double> seconds;  // none: refused
    };
    // The expected values are 24000 / 8000 = 3, 8110 / 4055 = 2 and 500 / 1000 = 0.5. In the last
    // case the byte rate is 0 and there is no sample count, so nothing is left to divide by and
    // the clip must be refused.
    const std::vector<Case> cases{
        {"a sample count wins", CompressedWav(0x11, 8000, 4055, 8110, 24000), 3.0},
        {"else the byte rate", CompressedWav(0x11, 8000, 4055, 8110, std::nullopt), 2.0},
        {"an unknown codec by its byte rate", CompressedWav(0x7777, 8000, 1000, 500, std::nullopt), 0.5},
        {"neither", CompressedWav(0x11, 8000, 0, 8110, std::nullopt), std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(MeasureClipSeconds(c.bytes, "adpcm"), *c.seconds) << c.what;
            // Loading through a device must accept the same bytes and report the same length as
            // measuring them directly.
            NullAudioDevice device;
            EXPECT_DOUBLE_EQ(device.LoadClip(c.bytes, "adpcm")->LengthSeconds(), *c.seconds) << c.what;
        } else {
            EXPECT_THROW(MeasureClipSeconds(c.bytes, "adpcm"), base::Exception) << c.what;
        }
    }
}

TEST(ClipLength, ScrambledClipsFailCleanly) {
    // A real opening, then a stretch of it overwritten with noise: a length or a base::Exception, never a crash.
    std::uint32_t state = 777;
    // A simple generator with a fixed seed, so each run damages the same bytes and a failure can
    // be repeated. The unsigned product wraps around, which is well defined.
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (const auto& original : {Wav(8000, 64), Ogg(44100, 1000)}) {
        for (int round = 0; round < 100; ++round) {
            auto bytes = original;
            const std::size_t start = next() % bytes.size();
            for (std::size_t i = start; i < std::min(bytes.size(), start + 8); ++i) bytes[i] = static_cast<std::uint8_t>(next() >> 24);
            // Drops 0 to 15 bytes from the end as well. Both originals are longer than 150 bytes,
            // so the size can't go below zero.
            bytes.resize(bytes.size() - next() % 16);
            try {
                EXPECT_GE(MeasureClipSeconds(bytes, "scrambled"), 0.0);
            } catch (const base::Exception&) {
            }
        }
    }
}

TEST(NullAudio, VoiceFinishesAfterTheClipLength) {
    NullAudioDevice device;
    // The times below add up to 0.3, 0.49 and 0.51 seconds, so the voice is checked just before
    // and just after its end at 0.5.
    auto clip = device.LoadClip(Wav(8000, 4000), "Switch1");  // half a second
    EXPECT_EQ(clip->Name(), "Switch1");
    EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 0.5);
    const Voice voice = device.Play(clip, {.Volume = 0.25f});
    ASSERT_NE(voice, NoVoice);
    EXPECT_TRUE(device.IsPlaying(voice));
    EXPECT_FLOAT_EQ(*device.VolumeOf(voice), 0.25f);
    device.Advance(0.3);
    EXPECT_TRUE(device.IsPlaying(voice));
    device.Advance(0.19);
    EXPECT_TRUE(device.IsPlaying(voice));
    device.Advance(0.02);
    EXPECT_FALSE(device.IsPlaying(voice));
    EXPECT_EQ(device.PlayingCount(), 0u);
}

TEST(NullAudio, LoopsStopMuteAndVolume) {
    NullAudioDevice device;
    auto music = device.MakeClip("UpbeatFeeling", 2.0);
    auto effect = device.MakeClip("Warning", 0.1);
    const Voice looping = device.Play(music, {.Loop = true});
    const Voice once = device.Play(effect, {.Volume = 3.0f, .Muted = true});
    EXPECT_NE(looping, once);
    EXPECT_FLOAT_EQ(*device.VolumeOf(once), 1.0f);  // clamped
    EXPECT_TRUE(device.IsMuted(once));
    EXPECT_TRUE(device.IsPlaying(once));  // muted still plays
    // 600 frames of 1/60 second are ten seconds: five passes of the 2-second loop, and far beyond
    // the 0.1-second effect.
    for (int frame = 0; frame < 600; ++frame) device.Advance(1.0 / 60);
    EXPECT_TRUE(device.IsPlaying(looping));  // ten seconds later a loop still plays
    EXPECT_FALSE(device.IsPlaying(once));

    device.SetMuted(looping, true);
    device.SetVolume(looping, 0.5f);
    EXPECT_TRUE(device.IsMuted(looping));
    EXPECT_FLOAT_EQ(*device.VolumeOf(looping), 0.5f);
    device.Stop(looping);
    EXPECT_FALSE(device.IsPlaying(looping));
    device.Stop(looping);  // stopping twice is harmless
    // A handle whose voice has ended must still be accepted, so callers need not check before
    // changing the volume.
    device.SetVolume(looping, 1);

    const Voice a = device.Play(music);
    const Voice b = device.Play(music);
    device.StopAll();
    EXPECT_FALSE(device.IsPlaying(a) || device.IsPlaying(b));
    EXPECT_FALSE(device.IsPlaying(NoVoice));
    // A clip of length 0 has ended as soon as it is started, without a call to Advance.
    EXPECT_FALSE(device.IsPlaying(device.Play(device.MakeClip("silence", 0))));
}

TEST(NullAudio, BadClipsAndForeignClipsAreRefused) {
    NullAudioDevice device;
    EXPECT_THROW(device.LoadClip(Bytes("not a sound"), "bad"), base::Exception);
    try {
        device.LoadClip(std::filesystem::path("/no/such/Sound.wav"));
        ADD_FAILURE() << "a missing sound loaded";
    } catch (const base::Exception& e) {
        EXPECT_STREQ(e.what(), "Sound not found: /no/such/Sound.wav");
    }
    // A clip type that the device did not create. It is a complete AudioClip, so the device has to
    // check what kind of clip it gets and not just whether there is one.
    class OtherClip : public AudioClip {
    public:
        const std::string& Name() const override { return name; }
        double LengthSeconds() const override { return 1; }
        std::string name = "other";
    };
    EXPECT_THROW(device.Play(std::make_shared<OtherClip>()), base::ArgumentException);
    EXPECT_THROW(device.Play(nullptr), base::ArgumentException);
}

TEST(AudioDevice, ForcedNullAndFileLoading) {
    auto device = OpenAudioDevice({.ForceNull = true});
    EXPECT_TRUE(device->IsNull());
    EXPECT_STREQ(device->BackendName(), "null");
    // The process id keeps test runs going on at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() / ("lettrix-audio-" + std::to_string(::getpid()) + ".wav");
    const auto wav = Wav(8000, 800);
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before LoadClip reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    auto clip = device->LoadClip(path);
    // Removed before the checks, so a failed expectation leaves no file behind.
    std::filesystem::remove(path);
    EXPECT_EQ(clip->Name(), path.stem().string());
    EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 0.1);
}

TEST(AudioDevice, MixerOnTheDummyDriverPlaysAndStops) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // SDL reads the driver name when audio is opened, so the variable has to be set first.
    auto device = OpenAudioDevice();
    ASSERT_FALSE(device->IsNull()) << "the dummy driver should open";
    EXPECT_STREQ(device->BackendName(), "mixer");
    EXPECT_THROW(MixerAudioDevice second, base::Exception);  // one mixer at a time
    // Thirty seconds is far longer than the test takes, so a voice that stops playing was stopped
    // and did not simply run out.
    auto clip = device->LoadClip(Wav(8000, 8000 * 30), "long");
    EXPECT_NEAR(clip->LengthSeconds(), 30.0, 0.01);
    const Voice voice = device->Play(clip, {.Volume = 0.5f});
    ASSERT_NE(voice, NoVoice);
    EXPECT_TRUE(device->IsPlaying(voice));
    device->SetMuted(voice, true);
    device->SetVolume(voice, 0.2f);
    device->Stop(voice);
    EXPECT_FALSE(device->IsPlaying(voice));
    // A later voice may reuse the channel; the old handle must not see it.
    const Voice next = device->Play(clip);
    EXPECT_TRUE(device->IsPlaying(next));
    EXPECT_FALSE(device->IsPlaying(voice));
    std::vector<Voice> many;
    // All forty must play at once, beside the voice in next, so a new voice may neither be refused
    // nor take the place of one still playing.
    for (int i = 0; i < 40; ++i) many.push_back(device->Play(clip));  // more than the first channels
    EXPECT_TRUE(std::all_of(many.begin(), many.end(), [&](Voice v) { return device->IsPlaying(v); }));
    device->StopAll();
    EXPECT_FALSE(device->IsPlaying(next));
    EXPECT_THROW(device->LoadClip(Bytes("junk bytes, not audio"), "junk"), base::Exception);
    NullAudioDevice other;
    // A clip belongs to the kind of device that made it: one from the null device has to be
    // refused by the mixer.
    EXPECT_THROW(device->Play(other.MakeClip("x", 1)), base::ArgumentException);
}
