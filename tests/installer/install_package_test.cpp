// Which files of a package folder an installation takes, and the list it keeps of them.

#include "installer/install_package.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Only regular files are taken: the three programs, the icon, the -gui.so libraries and .wav files
// in alarm in any letter case. A folder named like a library, the settings file, notes, backups,
// unknown programs, other images and logs are left out. Programs and the icon come first, in a
// fixed order, then libraries, then sounds in byte order, so "Bell.WAV" sorts before "alarm.wav".
TEST(PackageFiles, AreTheProgramsDialogLibrariesAndAlarmSoundsOnly) {
    TempDir package;
    const std::string dir = package.path();
    for (const char* name :
         {"kvport", "kv", "kvinstall", "kvport-gui.so", "kvsmail-gui.so", "korvanet.kvd",
          "notes.txt", "kvport.bak", "kvunknown", "korvane.png", "other.png"}) {
        WriteFile(dir + name, "x");
    }
    for (const char* sub : {"alarm", "log", "work", "kvping-gui.so"}) {
        std::filesystem::create_directory(dir + sub);
    }
    WriteFile(dir + "alarm/alarm.wav", "RIFF");
    WriteFile(dir + "alarm/Bell.WAV", "RIFF");
    WriteFile(dir + "alarm/readme.txt", "x");
    WriteFile(dir + "log/2026-01-01.kvl", "x");

    const std::vector<std::string> expected{"kv",
                                            "kvport",
                                            "kvinstall",
                                            "korvane.png",
                                            "kvport-gui.so",
                                            "kvsmail-gui.so",
                                            "alarm/Bell.WAV",
                                            "alarm/alarm.wav"};
    EXPECT_EQ(PackageFiles(dir), expected);
}

TEST(InstalledFileList, RoundTripsWithoutRepeatsAndDropsWhatLeadsOutside) {
    TempDir folder;
    // Writing keeps the first of any repeats and drops absolute entries and those with "..", "."
    // or an empty element, leaving two entries in first-seen order.
    ASSERT_TRUE(WriteInstalledFileList(folder.path(), {"kv", "alarm/alarm.wav", "kv", "../x",
                                                       "/etc/passwd", "a//b", "alarm/./x"}));
    const std::vector<std::string> expected{"kv", "alarm/alarm.wav"};
    EXPECT_EQ(ReadInstalledFileList(folder.path()), expected);

    // A list edited by hand is read with the same care.
    WriteFile(folder.path() + std::string(kInstalledFileList),
              "kv\r\n../../home/op/.bashrc\n/etc/passwd\nalarm/../kv\n\nkvport");
    const std::vector<std::string> read{"kv", "kvport"};
    EXPECT_EQ(ReadInstalledFileList(folder.path()), read);
}

TEST(InstalledFileList, IsEmptyWhenMissing) {
    TempDir folder;
    // A missing list is read as an empty list, not as an error.
    EXPECT_TRUE(ReadInstalledFileList(folder.path()).empty());
}

}  // namespace
