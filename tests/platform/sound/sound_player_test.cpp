// The alarm player on real files. Where the machine has no sound device (CI) a valid file plays
// silently for its length, so these hold with and without one.

#include "platform/sound/SoundPlayer.h"
#include "tests/platform/sound/wav_builder.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using platform::SoundPlayer;
using sound_test::Chunk;
using sound_test::FormatBody;
using sound_test::Riff;
using sound_test::SilentWav;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the event loop until the player's sound has ended; false if it never ends.
bool WaitUntilQuiet(const SoundPlayer& player) {
    // The 30-second cap makes a player that never goes quiet fail the test instead of hanging it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (player.IsPlaying()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        // Pending events are processed between polls, so anything the player posts to the event
        // loop can be delivered while the test waits.
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(SoundPlayer, RefusesEveryRequestWhileASoundPlays) {
    TempDir dir;
    // The sixty-second sound is still playing during every check below.
    WriteFile(dir.path() + "long.wav", SilentWav(60000));
    WriteFile(dir.path() + "short.wav", SilentWav(100));
    SoundPlayer player(dir.path());

    EXPECT_FALSE(player.IsPlaying());
    ASSERT_TRUE(player.Play(dir.path() + "long.wav")) << player.lastError();
    EXPECT_TRUE(player.IsPlaying());
    // Both the same file and a different file are refused while the first sound plays, and each
    // refusal leaves error text.
    EXPECT_FALSE(player.Play(dir.path() + "long.wav"));
    EXPECT_FALSE(player.Play(dir.path() + "short.wav"));
    EXPECT_FALSE(player.lastError().empty());
    EXPECT_TRUE(player.IsPlaying());  // the refused requests did not stop the first sound
}

TEST(SoundPlayer, AcceptsAgainOnceTheSoundHasEnded) {
    TempDir dir;
    // The 300 ms sound is played three times, each round waiting for the end, so a finished sound
    // must free the player again.
    WriteFile(dir.path() + "short.wav", SilentWav(300));
    SoundPlayer player(dir.path());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(player.Play(dir.path() + "short.wav")) << player.lastError();
        // A successful Play leaves lastError empty.
        EXPECT_TRUE(player.lastError().empty());
        ASSERT_TRUE(WaitUntilQuiet(player));
    }
}

TEST(SoundPlayer, FilesThatCannotPlayFailEveryRequest) {
    TempDir dir;
    const std::string valid = SilentWav(500);
    // The files are a missing one, an empty one, plain text, a valid file cut in half, a header
    // alone, RIFF without WAVE, format tag 2, no format chunk, no data chunk, and zero channels.
    const struct {
        const char* name;
        bool exists;
        std::string content;
    } kCases[] = {
        {"missing.wav", false, ""},
        {"empty.wav", true, ""},
        {"text.wav", true, "This is a note, not a sound.\n"},
        {"truncated.wav", true, valid.substr(0, valid.size() / 2)},
        {"header-only.wav", true, valid.substr(0, 20)},
        {"not-wave.wav", true, "RIFF" + sound_test::Le32(4) + "AVI "},
        {"adpcm.wav", true, Riff(Chunk("fmt ", FormatBody(2, 1, 8000, 4)) + Chunk("data", "abcd"))},
        {"no-format.wav", true, Riff(Chunk("data", std::string(800, '\x80')))},
        {"no-samples.wav", true, Riff(Chunk("fmt ", FormatBody(1, 1, 8000, 8)))},
        {"zero-channels.wav", true,
         Riff(Chunk("fmt ", FormatBody(1, 0, 8000, 8)) + Chunk("data", std::string(8, 'x')))},
    };
    for (const auto& row : kCases) {
        // missing.wav is never written.
        if (row.exists) {
            WriteFile(dir.path() + row.name, row.content);
        }
    }
    WriteFile(dir.path() + "valid.wav", valid);

    SoundPlayer player(dir.path());
    for (const auto& row : kCases) {
        SCOPED_TRACE(row.name);
        // Three attempts per file: a failed request must leave no state that changes the next
        // result.
        for (int attempt = 0; attempt < 3; ++attempt) {
            EXPECT_FALSE(player.Play(dir.path() + row.name));
            EXPECT_FALSE(player.lastError().empty());
            EXPECT_FALSE(player.IsPlaying());
        }
    }
    // Nothing of the failures lingers: a good file plays at once.
    EXPECT_TRUE(player.Play(dir.path() + "valid.wav")) << player.lastError();
}

TEST(SoundPlayer, RelativeNamesAreTakenFromTheBaseDirectory) {
    TempDir programDir;
    TempDir otherDir;
    std::filesystem::create_directory(programDir.path() + "alarm");
    WriteFile(programDir.path() + "alarm/alarm.wav", SilentWav(50));
    WriteFile(otherDir.path() + "absolute.wav", SilentWav(50));

    SoundPlayer elsewhere(otherDir.path());
    // A relative name is resolved against the player's own base directory, so it is not found in
    // otherDir.
    EXPECT_FALSE(elsewhere.Play("alarm/alarm.wav"));
    // An absolute path is used as given, whatever the base directory.
    EXPECT_TRUE(elsewhere.Play(programDir.path() + "alarm/alarm.wav")) << elsewhere.lastError();

    SoundPlayer player(programDir.path());
    ASSERT_TRUE(player.Play("alarm/alarm.wav")) << player.lastError();
    // The wait is needed because a second Play is refused while the first sound still plays.
    ASSERT_TRUE(WaitUntilQuiet(player));
    EXPECT_TRUE(player.Play(otherDir.path() + "absolute.wav")) << player.lastError();
}

TEST(SoundPlayer, EmptyNameFails) {
    TempDir dir;
    SoundPlayer player(dir.path());
    // An empty name fails with error text and starts nothing.
    EXPECT_FALSE(player.Play(""));
    EXPECT_FALSE(player.lastError().empty());
    EXPECT_FALSE(player.IsPlaying());
}

}  // namespace
