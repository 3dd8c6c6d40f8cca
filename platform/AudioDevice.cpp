/*
 * Works out how long a sound plays from its headers, loads clips from files and picks the output
 * device. MeasureClipSeconds looks at the leading bytes and hands the data to MeasureWav or
 * MeasureOgg, which walk it chunk by chunk or page by page and throw when a value they need is
 * missing. The path form of LoadClip reads the file and passes its bytes to the device's own
 * LoadClip. OpenAudioDevice falls back to the null device when the mixer's constructor throws.
 */
#include "platform/AudioDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include <spdlog/spdlog.h>

#include "base/Exceptions.h"
#include "platform/MixerAudioDevice.h"
#include "platform/NullAudioDevice.h"
#include "platform/ReadFile.h"

namespace platform {

namespace {

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 44 AC 00 00 gives 44100. The caller must have checked that four bytes are there.
std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint64_t ReadLe64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(ReadLe32(p)) | static_cast<std::uint64_t>(ReadLe32(p + 4)) << 32;
}

std::uint16_t ReadLe16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// RIFF chunks: "fmt " gives the rate, frame size and byte rate, "data" the sample bytes (only as
// many as the file really holds), "fact" the sample count of compressed data. Nothing is decoded:
// compressed data without a sample count is timed by its byte rate.
double MeasureWav(std::span<const std::uint8_t> bytes, const std::string& name) {
    auto fail = [&](const char* why) -> double {
        throw base::Exception("Cannot read the sound " + name + ": " + why);
    };
    std::optional<std::uint16_t> format;
    std::uint32_t rate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::optional<std::uint64_t> dataBytes;
    std::optional<std::uint32_t> factSamples;
    // Skips the 12-byte RIFF/WAVE header that MeasureClipSeconds has already checked; with fewer
    // bytes the unsigned subtraction in the loop condition would wrap.
    std::size_t offset = 12;
    while (bytes.size() - offset >= 8) {
        const std::uint8_t* chunk = bytes.data() + offset;
        const std::uint64_t declared = ReadLe32(chunk + 4);
        const std::uint64_t available = bytes.size() - offset - 8;
        // A declared size that runs past the end is cut to the bytes present, so a truncated data
        // chunk is timed by what is there.
        const std::uint64_t size = std::min(declared, available);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) fail("a broken format chunk");
            format = ReadLe16(chunk + 8);
            rate = ReadLe32(chunk + 12);
            byteRate = ReadLe32(chunk + 16);
            blockAlign = ReadLe16(chunk + 20);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataBytes = size;
        } else if (std::memcmp(chunk, "fact", 4) == 0 && size >= 4) {
            factSamples = ReadLe32(chunk + 8);
        }
        // Chunks are padded to an even length.
        offset += 8 + static_cast<std::size_t>(size) + (size & 1);
        // The padding byte may be missing after an odd last chunk, which puts offset one past the
        // end; without this exit the loop condition would wrap to a huge value and the next read
        // would leave the buffer.
        if (offset > bytes.size()) break;
    }
    if (!format) fail("no format chunk");
    if (!dataBytes) fail("no sample data");
    if (rate == 0 || blockAlign == 0) fail("no sample format");
    const bool plain = *format == 1 || *format == 3 || *format == 0xFFFE;  // PCM, float, extensible
    // The integer division drops an incomplete last frame: 176402 bytes in 4-byte frames are 44100
    // frames, 1 second at 44100 Hz.
    if (plain) return static_cast<double>(*dataBytes / blockAlign) / rate;
    if (factSamples) return static_cast<double>(*factSamples) / rate;
    if (byteRate == 0) fail("compressed data with neither a sample count nor a byte rate");
    return static_cast<double>(*dataBytes) / byteRate;
}

// Ogg pages: the first carries the codec's identification header (its sample rate), the last
// granule position of the stream counts its samples.
double MeasureOgg(std::span<const std::uint8_t> bytes, const std::string& name) {
    auto fail = [&](const char* why) -> double {
        throw base::Exception("Cannot read the sound " + name + ": " + why);
    };
    std::size_t offset = 0;
    std::optional<std::uint32_t> serial;
    double rate = 0;
    std::uint64_t preSkip = 0;
    std::optional<std::uint64_t> lastGranule;
    while (offset < bytes.size()) {
        if (bytes.size() - offset < 27 || std::memcmp(bytes.data() + offset, "OggS", 4) != 0)
            fail("a broken Ogg page");
        const std::uint8_t* page = bytes.data() + offset;
        const std::size_t segments = page[26];
        if (bytes.size() - offset < 27 + segments) fail("a broken Ogg page");
        std::size_t bodySize = 0;
        // The body size is the sum of the segment table: entries 255, 255 and 10 make 520 bytes.
        for (std::size_t i = 0; i < segments; ++i) bodySize += page[27 + i];
        const std::size_t bodyStart = offset + 27 + segments;
        if (bytes.size() - bodyStart < bodySize) fail("a cut-off Ogg page");
        const std::uint8_t* body = bytes.data() + bodyStart;
        const std::uint32_t pageSerial = ReadLe32(page + 14);
        if (!serial) {
            // The first page fixes the stream to measure; pages with another serial are still
            // checked and stepped over, but their granules are ignored.
            serial = pageSerial;
            if (bodySize >= 16 && std::memcmp(body, "\x01vorbis", 7) == 0) {
                rate = ReadLe32(body + 12);
            } else if (bodySize >= 19 && std::memcmp(body, "OpusHead", 8) == 0) {
                rate = 48000;  // Opus granules always count 48 kHz samples
                preSkip = static_cast<std::uint64_t>(body[10]) | static_cast<std::uint64_t>(body[11]) << 8;
            } else {
                fail("an Ogg stream that is neither Vorbis nor Opus");
            }
        }
        const std::uint64_t granule = ReadLe64(page + 6);
        // A granule of all ones marks a page on which no packet ends, so it gives no position.
        if (pageSerial == *serial && granule != std::numeric_limits<std::uint64_t>::max()) lastGranule = granule;
        offset = bodyStart + bodySize;
    }
    if (rate <= 0) fail("no sample rate");
    if (!lastGranule) fail("no sample count");
    // Opus playback drops the first preSkip samples: granule 96312 with 312 to skip leaves 96000
    // samples, 2 seconds. The comparison keeps the unsigned subtraction from wrapping on a very
    // short stream.
    return *lastGranule > preSkip ? static_cast<double>(*lastGranule - preSkip) / rate : 0.0;
}

}  // namespace

double MeasureClipSeconds(std::span<const std::uint8_t> bytes, const std::string& name) {
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw base::Exception("Cannot read the sound " + name + ": it is too large");
    if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 && std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        return MeasureWav(bytes, name);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0) return MeasureOgg(bytes, name);
    throw base::Exception("Cannot read the sound " + name + ": not a WAV or Ogg file");
}

std::shared_ptr<AudioClip> AudioDevice::LoadClip(const std::filesystem::path& path) {
    std::error_code error;
    // With an error_code the lookup returns false instead of throwing a filesystem error, so a
    // path that cannot be examined is also reported as base::Exception.
    if (!std::filesystem::is_regular_file(path, error)) throw base::Exception("Sound not found: " + path.string());
    const auto bytes = ReadFile(path);
    if (!bytes) throw base::Exception("Cannot read the sound " + path.string());
    return LoadClip(AsBytes(*bytes), path.stem().string());
}

std::unique_ptr<AudioDevice> OpenAudioDevice(const AudioOptions& options) {
    if (!options.ForceNull) {
        try {
            return std::make_unique<MixerAudioDevice>(options.Frequency);
        } catch (const std::exception& e) {
            spdlog::info("No sound device ({}); sounds are timed but silent", e.what());
        }
    }
    return std::make_unique<NullAudioDevice>();
}

}  // namespace platform
