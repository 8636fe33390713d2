#pragma once

// Plays alarm sounds from WAV files, one at a time, without blocking the caller.

#include <memory>
#include <string>

namespace platform {

class SoundPlayer {
public:
    // Relative file names are taken from baseDirectory (the program directory); an empty one
    // leaves them relative to the current directory. Needs a Qt application object to sound.
    explicit SoundPlayer(std::string baseDirectory);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing the WAV file and returns at once. False, leaving the sound that plays
    // untouched, while a sound still plays; false with lastError() for a file it cannot play.
    bool Play(const std::string& path);
    // True from an accepted request until its sound has ended.
    bool IsPlaying() const;
    // Why the last refused request was refused; empty after an accepted one.
    const std::string& lastError() const { return m_lastError; }

private:
    struct Output;

    std::string m_baseDirectory;
    std::string m_lastError;
    std::unique_ptr<Output> m_output;
};

}  // namespace platform
