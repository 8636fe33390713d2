#pragma once

// Builds WAV files byte by byte, so tests can make valid, odd and broken ones.

#include <cstdint>
#include <string>

namespace sound_test {

inline std::string Le16(std::uint16_t value) {
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

inline std::string Le32(std::uint32_t value) {
    return Le16(static_cast<std::uint16_t>(value & 0xFFFF)) +
           Le16(static_cast<std::uint16_t>(value >> 16));
}

inline std::string Chunk(const std::string& id, const std::string& body) {
    std::string chunk = id + Le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2 != 0) {
        chunk.push_back('\0');
    }
    return chunk;
}

inline std::string FormatBody(std::uint16_t tag, int channels, int rate, int bits) {
    const int blockAlign = channels * bits / 8;
    return Le16(tag) + Le16(static_cast<std::uint16_t>(channels)) +
           Le32(static_cast<std::uint32_t>(rate)) +
           Le32(static_cast<std::uint32_t>(rate * blockAlign)) +
           Le16(static_cast<std::uint16_t>(blockAlign)) + Le16(static_cast<std::uint16_t>(bits));
}

inline std::string Riff(const std::string& chunks) {
    return "RIFF" + Le32(static_cast<std::uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// A silent PCM file of the given length: nothing is heard where a sound device exists.
inline std::string SilentWav(int milliseconds, int rate = 8000, int channels = 1, int bits = 8) {
    const std::size_t frames = static_cast<std::size_t>(rate) * milliseconds / 1000;
    const char silence = bits == 8 ? '\x80' : '\0';
    return Riff(Chunk("fmt ", FormatBody(1, channels, rate, bits)) +
                Chunk("data", std::string(frames * channels * bits / 8, silence)));
}

}  // namespace sound_test
