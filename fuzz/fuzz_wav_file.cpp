// The alarm sound reader on any file: it reads a WAV file or refuses it with a reason, and what
// it reads holds whole frames of the layout it reports, with the playing time they make.

#include "fuzz/fuzz_support.h"

#include "platform/sound/wav_file.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = fuzz::ScratchDir() + "alarm.wav";
    fuzz::WriteWholeFile(path, bytes);
    platform::WavSound sound;
    std::string error;
    if (!platform::ReadWavFile(path, &sound, &error)) {
        FUZZ_CHECK(!error.empty(), bytes);
        return 0;
    }
    FUZZ_CHECK(sound.channels >= 1 && sound.sampleRate >= 1 && sound.sampleRate <= 1000000, bytes);
    const std::size_t sampleBytes = sound.format == platform::WavSampleFormat::UInt8   ? 1
                                    : sound.format == platform::WavSampleFormat::Int16 ? 2
                                                                                       : 4;
    const std::size_t frameBytes = sampleBytes * static_cast<std::size_t>(sound.channels);
    FUZZ_CHECK(sound.samples.size() % frameBytes == 0, bytes);
    const std::uint64_t frames = sound.samples.size() / frameBytes;
    // 24-bit samples are widened by a third; never more than the file held.
    FUZZ_CHECK(frames * frameBytes * 3 / 4 <= bytes.size(), bytes);
    const auto rate = static_cast<std::uint64_t>(sound.sampleRate);
    FUZZ_CHECK(sound.durationMs == (frames * 1000 + rate - 1) / rate, bytes);
    return 0;
}
