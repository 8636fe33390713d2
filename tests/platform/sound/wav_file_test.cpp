/*
 * ReadWavFile parses a WAV file into a WavSound that holds the channel count, sample rate, sample
 * format, raw sample bytes and duration in milliseconds, and it reports failure with text naming
 * the file. The tests build each file byte by byte with wav_builder, write it into a TempDir and
 * read it back. They cover the accepted layouts, how a part frame and 24-bit samples are handled,
 * the refusal text, and the default alarm sound shipped with the program.
 */
#include "platform/sound/wav_file.h"

#include "tests/platform/sound/wav_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using platform::ReadWavFile;
using platform::WavSampleFormat;
using platform::WavSound;
using sound_test::Chunk;
using sound_test::FormatBody;
using sound_test::Le16;
using sound_test::Le32;
using sound_test::Riff;
using testing_support::TempDir;
using testing_support::WriteFile;

// An extensible header whose sub-format GUID names PCM or float.
std::string ExtensibleBody(std::uint16_t subFormat, int channels, int rate, int bits) {
    // Tag 0xFFFE marks the extensible layout; its first sixteen bytes match a plain format chunk.
    std::string body = FormatBody(0xFFFE, channels, rate, bits);
    // The extension size is 22: valid bits (2 bytes), a zero channel mask (4 bytes), then the
    // 16-byte sub-format, which begins with the two-byte code.
    body += Le16(22) + Le16(static_cast<std::uint16_t>(bits)) + Le32(0) + Le16(subFormat);
    body += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return body;
}

// Expected sizes follow from the data length. For example, 16-bit stereo uses 4-byte frames, so
// 88200 bytes are 22050 frames at 44100 Hz, or 500 ms. Ten 24-bit frames take 30 bytes and widen
// to 4 bytes each, giving 40 bytes and 10 ms at 1000 Hz. The LIST body "abc" has odd length, so
// the reader must skip its pad byte. In the part-frame row, 19 bytes hold four whole 4-byte
// frames, or 16 bytes, and 4 frames at 3000 Hz is 1.33 ms, which rounds up to 2.
TEST(WavFile, ReadsTheLayoutsAnAlarmMayUse) {
    const struct {
        const char* name;
        std::string file;
        int channels;
        int sampleRate;
        WavSampleFormat format;
        std::size_t sampleBytes;
        std::uint64_t durationMs;
    } kCases[] = {
        {"8-bit mono",
         Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 8)) + Chunk("data", std::string(8000, '\x80'))),
         1, 8000, WavSampleFormat::UInt8, 8000, 1000},
        {"16-bit stereo",
         Riff(Chunk("fmt ", FormatBody(1, 2, 44100, 16)) +
              Chunk("data", std::string(44100 * 4 / 2, '\0'))),
         2, 44100, WavSampleFormat::Int16, 88200, 500},
        {"24-bit widened",
         Riff(Chunk("fmt ", FormatBody(1, 1, 1000, 24)) + Chunk("data", std::string(3 * 10, '\0'))),
         1, 1000, WavSampleFormat::Int32, 40, 10},
        {"32-bit float",
         Riff(Chunk("fmt ", FormatBody(3, 1, 48000, 32)) +
              Chunk("data", std::string(4 * 480, '\0'))),
         1, 48000, WavSampleFormat::Float32, 1920, 10},
        {"extensible PCM",
         Riff(Chunk("fmt ", ExtensibleBody(1, 2, 8000, 16)) +
              Chunk("data", std::string(4 * 80, '\0'))),
         2, 8000, WavSampleFormat::Int16, 320, 10},
        {"odd chunk before format",
         Riff(Chunk("LIST", "abc") + Chunk("fmt ", FormatBody(1, 1, 8000, 8)) +
              Chunk("data", std::string(80, '\x80'))),
         1, 8000, WavSampleFormat::UInt8, 80, 10},
        // A part frame at the end is dropped; the length rounds up to whole milliseconds.
        {"part frame",
         Riff(Chunk("fmt ", FormatBody(1, 2, 3000, 16)) +
              Chunk("data", std::string(4 * 4 + 3, '\0'))),
         2, 3000, WavSampleFormat::Int16, 16, 2},
        {"no samples", Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 8)) + Chunk("data", "")), 1, 8000,
         WavSampleFormat::UInt8, 0, 0},
    };
    TempDir dir;
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        WriteFile(dir.path() + "sound.wav", row.file);
        WavSound sound;
        std::string error;
        // ASSERT stops at the first row that fails to read and prints its error.
        ASSERT_TRUE(ReadWavFile(dir.path() + "sound.wav", &sound, &error)) << error;
        EXPECT_EQ(sound.channels, row.channels);
        EXPECT_EQ(sound.sampleRate, row.sampleRate);
        EXPECT_EQ(sound.format, row.format);
        EXPECT_EQ(sound.samples.size(), row.sampleBytes);
        EXPECT_EQ(sound.durationMs, row.durationMs);
    }
}

TEST(WavFile, WidensTwentyFourBitSamplesIntoTheTopBytes) {
    TempDir dir;
    WriteFile(dir.path() + "s24.wav",
              Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 24)) +
                   Chunk("data", std::string("\x01\x02\x83\xAA\xBB\xCC", 6))));
    WavSound sound;
    std::string error;
    ASSERT_TRUE(ReadWavFile(dir.path() + "s24.wav", &sound, &error)) << error;
    // Each 3-byte little-endian sample gains a zero byte below it, so 01 02 83 becomes 00 01 02
    // 83; the value moves into the top three bytes with its sign bit in place.
    EXPECT_EQ(sound.samples, std::string("\x00\x01\x02\x83\x00\xAA\xBB\xCC", 8));
}

TEST(WavFile, RefusalsSayWhichFile) {
    TempDir dir;
    WriteFile(dir.path() + "junk.wav", "not a sound");
    WavSound sound;
    std::string error;
    EXPECT_FALSE(ReadWavFile(dir.path() + "junk.wav", &sound, &error));
    EXPECT_NE(error.find("junk.wav"), std::string::npos) << error;
    // A null error pointer is accepted.
    EXPECT_FALSE(ReadWavFile(dir.path() + "absent.wav", &sound, nullptr));
}

// Our own default alarm: the format and length it was drawn with, loud enough and not clipped.
TEST(WavFile, DefaultAlarmIsAShortMonoSoundWithHeadroom) {
    WavSound sound;
    std::string error;
    // The build supplies the file's path through this macro.
    ASSERT_TRUE(ReadWavFile(KV_DEFAULT_ALARM_SOURCE, &sound, &error)) << error;
    EXPECT_EQ(sound.channels, 1);
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_EQ(sound.format, WavSampleFormat::Int16);
    EXPECT_GE(sound.durationMs, 1000u);
    EXPECT_LE(sound.durationMs, 1500u);
    int peak = 0;
    // Samples are read as 16-bit little-endian pairs; the at + 1 bound skips an odd trailing byte.
    for (std::size_t at = 0; at + 1 < sound.samples.size(); at += 2) {
        const auto sample =
            static_cast<std::int16_t>(static_cast<unsigned char>(sound.samples[at]) |
                                      static_cast<unsigned char>(sound.samples[at + 1]) << 8);
        // The sample is widened to int before abs, so -32768 gives 32768 without overflow.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    // 32767 / 8 is 4095 and 32767 * 3 / 4 is 24575, so the peak must lie between those two levels.
    EXPECT_GT(peak, 32767 / 8);      // clearly audible
    EXPECT_LT(peak, 32767 * 3 / 4);  // headroom, no clipping
}

}  // namespace
