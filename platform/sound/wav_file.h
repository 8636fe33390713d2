#pragma once

// Reading RIFF/WAVE files into memory, as far as the alarm player needs: the sample layout, the
// samples, and the playing time.

#include <cstdint>
#include <string>

namespace platform {

enum class WavSampleFormat { UInt8, Int16, Int32, Float32 };

struct WavSound {
    int channels = 0;
    int sampleRate = 0;  // frames per second
    WavSampleFormat format = WavSampleFormat::Int16;
    std::string samples;  // interleaved frames in format, little-endian
    std::uint64_t durationMs = 0;
};

// Reads a PCM (8, 16, 24 or 32-bit integer) or 32-bit float WAV file; 24-bit samples come back
// widened to Int32. False with a reason for a missing or unreadable file, a file that is not a
// WAV, an encoding other than these, or a data chunk cut short.
bool ReadWavFile(const std::string& path, WavSound* sound, std::string* error);

}  // namespace platform
