// Implementation notes
// - The alarm loop asks for a sound every 100 ms and advances only on success, so the answer
//   must be synchronous: "busy" while a sound plays, "fail" for a file that cannot play. The
//   file is therefore decoded here, before anything is handed to the audio system, and a sound
//   counts as playing for the length its header gives.
// - Without an audio device (a server without sound, a session without a sound server) a valid
//   file still "plays" for its length, silently: the loop then keeps its order and its pace. Qt's
//   own players are no help there: QSoundEffect stays "playing" for ever and QMediaPlayer's
//   default backend crashes when its GStreamer elements are missing.
// - With a device the samples go to a QAudioSink; a sink that fails to start falls back to the
//   silent timing. The sink may lag its nominal length by its buffer, so a sound still draining
//   counts as playing for a short grace, which also keeps a stalled device from holding the loop.

#include "platform/sound/SoundPlayer.h"

#include "platform/sound/wav_file.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>

#include <chrono>
#include <filesystem>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Long enough for a device's buffer to drain, short enough that a stalled one is passed over.
constexpr std::chrono::milliseconds kDrainGrace{2000};

QAudioFormat::SampleFormat ToQtFormat(WavSampleFormat format) {
    switch (format) {
        case WavSampleFormat::UInt8:
            return QAudioFormat::UInt8;
        case WavSampleFormat::Int16:
            return QAudioFormat::Int16;
        case WavSampleFormat::Int32:
            return QAudioFormat::Int32;
        case WavSampleFormat::Float32:
            return QAudioFormat::Float;
    }
    return QAudioFormat::Unknown;
}

}  // namespace

struct SoundPlayer::Output {
    Clock::time_point end;
    // Declared before the sink, so the sink goes first and never reads a freed buffer.
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QAudioSink> sink;

    // Sends the sound to the default device; false when there is none or it refuses.
    bool Start(const WavSound& sound) {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            return false;
        }
        QAudioFormat format;
        format.setSampleRate(sound.sampleRate);
        format.setChannelCount(sound.channels);
        format.setSampleFormat(ToQtFormat(sound.format));
        if (!device.isFormatSupported(format)) {
            return false;
        }
        buffer = std::make_unique<QBuffer>();
        buffer->setData(
            QByteArray(sound.samples.data(), static_cast<qsizetype>(sound.samples.size())));
        buffer->open(QIODevice::ReadOnly);
        sink = std::make_unique<QAudioSink>(device, format);
        QAudioSink* started = sink.get();
        QObject::connect(
            started, &QAudioSink::stateChanged, started, [started](QAudio::State state) {
                if (state == QAudio::IdleState) {
                    started->stop();  // releases the device stream once everything was heard
                }
            });
        sink->start(buffer.get());
        return sink->error() == QAudio::NoError && sink->state() != QAudio::StoppedState;
    }
};

SoundPlayer::SoundPlayer(std::string baseDirectory) : m_baseDirectory(std::move(baseDirectory)) {}

SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::Play(const std::string& path) {
    if (IsPlaying()) {
        m_lastError = "a sound is still playing";
        return false;
    }
    if (path.empty()) {
        m_lastError = "no sound file named";
        return false;
    }
    std::filesystem::path file(path);
    if (file.is_relative() && !m_baseDirectory.empty()) {
        file = std::filesystem::path(m_baseDirectory) / file;
    }
    WavSound sound;
    if (!ReadWavFile(file.string(), &sound, &m_lastError)) {
        return false;
    }
    m_output.reset();
    auto output = std::make_unique<Output>();
    output->end = Clock::now() + std::chrono::milliseconds(sound.durationMs);
    if (!output->Start(sound)) {
        output->sink.reset();  // silent: the length alone keeps the time
        output->buffer.reset();
    }
    m_output = std::move(output);
    m_lastError.clear();
    return true;
}

bool SoundPlayer::IsPlaying() const {
    if (!m_output) {
        return false;
    }
    const Clock::time_point now = Clock::now();
    if (now < m_output->end) {
        return true;
    }
    return m_output->sink && m_output->sink->state() == QAudio::ActiveState &&
           now < m_output->end + kDrainGrace;
}

}  // namespace platform
