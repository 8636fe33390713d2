/*
 * Reads a WAV file whole into memory, after a size check, and turns it into the layout, samples
 * and playing time the sound player needs. ReadWavFile checks the RIFF/WAVE header and then walks
 * the chunks in order. A "fmt " chunk is parsed by ParseFormat into channels, rate and sample
 * format. The first "data" chunk after it is cut to whole frames, widened if its samples are
 * 24-bit, and timed. Other chunks are skipped, *sound is written only on success, and every
 * refusal goes through Fail.
 */
#include "platform/sound/wav_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace platform {
namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// An alarm is seconds long; this bounds what one request may pull into memory.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024u * 1024u;
// The sub-format GUID of an extensible header carries the format tag in its first two bytes.
constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian read; the caller must keep at+1 inside bytes, as the 16-byte check in ParseFormat
// and the 8-byte bound of the chunk loop do.
std::uint16_t Read16(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The low half comes first, so bytes 01 02 03 04 give 0x04030201.
std::uint32_t Read32(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint32_t>(Read16(bytes, at)) |
           static_cast<std::uint32_t>(Read16(bytes, at + 2)) << 16;
}

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

bool ReadAll(const std::string& path, std::string* bytes, std::string* error) {
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(path, code);
    if (code) {
        return Fail(error, path + ": " + code.message());
    }
    // The size is checked before the resize below, so an oversized file is refused without
    // allocating for it.
    if (size > kMaxFileBytes) {
        return Fail(error, path + ": too large for an alarm sound");
    }
    std::ifstream in(path, std::ios::binary);
    bytes->resize(static_cast<std::size_t>(size));
    if (!in || !in.read(bytes->data(), static_cast<std::streamsize>(size))) {
        return Fail(error, path + ": cannot be read");
    }
    return true;
}

// Fills the layout fields from a "fmt " chunk body.
bool ParseFormat(const std::string& body, WavSound* sound, int* bits, std::string* error) {
    // The plain layout needs 16 bytes, ending with the bits field at offset 14.
    if (body.size() < 16) {
        return Fail(error, "format chunk too short");
    }
    std::uint16_t tag = Read16(body, 0);
    const int channels = Read16(body, 2);
    const std::uint32_t rate = Read32(body, 4);
    const int blockAlign = Read16(body, 12);
    *bits = Read16(body, 14);
    if (tag == kFormatExtensible) {
        // An extensible body needs 40 bytes: the real tag sits at offset 24 and the 14 compared
        // bytes at offsets 26 to 39.
        if (body.size() < 40 || std::memcmp(body.data() + 26, kSubFormatTail, 14) != 0) {
            return Fail(error, "unknown extensible sub-format");
        }
        tag = Read16(body, 24);
    }
    // At least one channel, and each accepted encoding has at least 8 bits, so the frame size in
    // ReadWavFile is never zero. The bound on the rate also keeps the int cast below in range.
    if (channels < 1 || rate < 1 || rate > 1000000) {
        return Fail(error, "bad channel count or sample rate");
    }
    if (tag == kFormatPcm && *bits == 8) {
        sound->format = WavSampleFormat::UInt8;
    } else if (tag == kFormatPcm && *bits == 16) {
        sound->format = WavSampleFormat::Int16;
    } else if (tag == kFormatPcm && (*bits == 24 || *bits == 32)) {
        sound->format = WavSampleFormat::Int32;
    } else if (tag == kFormatFloat && *bits == 32) {
        sound->format = WavSampleFormat::Float32;
    } else {
        return Fail(error, "unsupported encoding " + std::to_string(tag) + " with " +
                               std::to_string(*bits) + " bits");
    }
    // For example, stereo 16-bit needs 2 * 16 / 8 = 4, and stereo 24-bit needs 6.
    if (blockAlign != channels * *bits / 8) {
        return Fail(error, "block size does not match the layout");
    }
    sound->channels = channels;
    sound->sampleRate = static_cast<int>(rate);
    return true;
}

// 24-bit samples become the top three bytes of 32-bit ones.
std::string Widen24(const std::string& packed) {
    std::string wide;
    wide.reserve(packed.size() / 3 * 4);
    // A trailing one or two bytes are dropped. Each sample gains a low zero byte, so the value is
    // shifted left by 8.
    for (std::size_t at = 0; at + 3 <= packed.size(); at += 3) {
        wide.push_back('\0');
        wide.append(packed, at, 3);
    }
    return wide;
}

}  // namespace

bool ReadWavFile(const std::string& path, WavSound* sound, std::string* error) {
    std::string bytes;
    if (!ReadAll(path, &bytes, error)) {
        return false;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        return Fail(error, path + ": not a WAV file");
    }
    WavSound result;
    int bits = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = Read32(bytes, at + 4);
        at += 8;
        // This is compared against what remains, so a huge size cannot overflow at + size.
        if (size > bytes.size() - at) {
            return Fail(error, path + ": chunk \"" + id + "\" is cut short");
        }
        if (id == "fmt ") {
            std::string reason;
            if (!ParseFormat(bytes.substr(at, size), &result, &bits, &reason)) {
                return Fail(error, path + ": " + reason);
            }
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) {
                return Fail(error, path + ": samples before their format");
            }
            const std::size_t frameBytes = static_cast<std::size_t>(result.channels) * bits / 8;
            // For example, 10 bytes of 4-byte frames give 2 frames, and only 8 bytes are kept.
            const std::size_t frames = size / frameBytes;
            result.samples = bytes.substr(at, frames * frameBytes);
            if (bits == 24) {
                result.samples = Widen24(result.samples);
            }
            const auto rate = static_cast<std::uint64_t>(result.sampleRate);
            // This rounds up: 1 frame at 44100 Hz gives (1000 + 44099) / 44100 = 1 ms.
            result.durationMs = (static_cast<std::uint64_t>(frames) * 1000 + rate - 1) / rate;
            *sound = std::move(result);
            return true;
        }
        // A chunk of size 5 is followed by 6 skipped bytes. A position past the end simply ends
        // the loop.
        at += size + (size & 1);  // chunks are padded to an even length
    }
    // This is reached when the chunks run out before any data chunk.
    return Fail(error, path + (haveFormat ? ": no samples" : ": no format"));
}

}  // namespace platform
