// Folders and replacing copies on real files.

#include "platform/folder.h"

#include "platform/file.h"
#include "platform/system_error.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(MakeFolder, AcceptsAnExistingFolderAndNamesWhatIsInTheWay) {
    TempDir dir;
    std::string error;
    EXPECT_TRUE(platform::MakeFolder(dir.path() + "a", &error));
    // Asking again for a folder that exists still succeeds.
    EXPECT_TRUE(platform::MakeFolder(dir.path() + "a", &error));
    WriteFile(dir.path() + "file", "x");
    EXPECT_FALSE(platform::MakeFolder(dir.path() + "file", &error));
    // error holds the same text SystemErrorText gives for the errno.
    EXPECT_EQ(error, platform::SystemErrorText(ENOTDIR));
    // Missing parents are not made, so this fails with ENOENT.
    EXPECT_FALSE(platform::MakeFolder(dir.path() + "missing/b", &error));
    EXPECT_EQ(error, platform::SystemErrorText(ENOENT));
}

TEST(MakeFolderTree, MakesEveryMissingParent) {
    TempDir dir;
    std::string error;
    // A trailing slash is accepted.
    EXPECT_TRUE(platform::MakeFolderTree(dir.path() + "a/b/c/", &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.path() + "a/b/c"));
    WriteFile(dir.path() + "a/file", "x");
    // The walk stops at a/file, which is not a folder, and reports ENOTDIR.
    EXPECT_FALSE(platform::MakeFolderTree(dir.path() + "a/file/d/e", &error));
    EXPECT_EQ(error, platform::SystemErrorText(ENOTDIR));
}

TEST(RemoveEmptyFolder, LeavesAFolderWithAnythingInIt) {
    TempDir dir;
    fs::create_directories(dir.path() + "full/inner");
    fs::create_directories(dir.path() + "empty");
    // A folder with anything in it is kept, contents too, and the call returns false.
    EXPECT_FALSE(platform::RemoveEmptyFolder(dir.path() + "full"));
    EXPECT_TRUE(fs::is_directory(dir.path() + "full/inner"));
    EXPECT_TRUE(platform::RemoveEmptyFolder(dir.path() + "empty"));
    EXPECT_FALSE(fs::exists(dir.path() + "empty"));
}

TEST(ListFolder, NamesEntriesWithoutFollowingLinks) {
    TempDir dir;
    fs::create_directories(dir.path() + "sub");
    WriteFile(dir.path() + "file", "x");
    fs::create_directory_symlink(dir.path() + "sub", dir.path() + "link");
    bool sawSub = false;
    bool sawFile = false;
    bool sawLink = false;
    for (const platform::FolderEntry& entry : platform::ListFolder(dir.path())) {
        if (entry.name == "sub") {
            sawSub = entry.isFolder && !entry.isRegularFile;
        } else if (entry.name == "file") {
            sawFile = entry.isRegularFile && !entry.isFolder;
        } else if (entry.name == "link") {
            // The link counts as neither folder nor file, so the entry describes the link itself
            // and not the folder it points to.
            sawLink = !entry.isFolder && !entry.isRegularFile;
        }
    }
    EXPECT_TRUE(sawSub);
    EXPECT_TRUE(sawFile);
    EXPECT_TRUE(sawLink);
    // A missing folder gives an empty list rather than an error.
    EXPECT_TRUE(platform::ListFolder(dir.path() + "missing").empty());
}

TEST(CopyFileReplacing, CopiesBytesAndModeOverAnOldFile) {
    TempDir dir;
    WriteFile(dir.path() + "source", std::string("a\0b", 3));
    fs::permissions(dir.path() + "source", fs::perms(0750));
    // The old target is longer than the source, so any leftover tail would show in the comparison
    // below.
    WriteFile(dir.path() + "target", "old and longer");
    std::string error;
    ASSERT_TRUE(platform::CopyFileReplacing(dir.path() + "source", dir.path() + "target", &error))
        << error;
    EXPECT_EQ(ReadFile(dir.path() + "target"), std::string("a\0b", 3));
    EXPECT_EQ(platform::FileMode(dir.path() + "target"), 0750);
}

TEST(CopyFileReplacing, KeepsTheFileCapabilitiesOfAProgram) {
    // Setting capabilities needs root and the setcap tool; without either, the test is skipped.
    if (geteuid() != 0 || RunCommand({"sh", "-c", "command -v setcap"}).code != 0) {
        GTEST_SKIP() << "setting file capabilities needs root and setcap";
    }
    TempDir dir;
    fs::copy_file("/bin/true", dir.path() + "kvping");
    const auto set = RunCommand({"setcap", "cap_net_raw+ep", dir.path() + "kvping"});
    if (set.code != 0) {
        GTEST_SKIP() << "this file system takes no capabilities: " << set.output;
    }
    ASSERT_TRUE(platform::CopyFileReplacing(dir.path() + "kvping", dir.path() + "copy"));
    const auto got = RunCommand({"getcap", dir.path() + "copy"});
    EXPECT_NE(got.output.find("cap_net_raw"), std::string::npos) << got.output;
}

TEST(CopyFileReplacing, CopiesEmptyFilesAndAcrossFileSystems) {
    TempDir dir;
    WriteFile(dir.path() + "empty", "");
    ASSERT_TRUE(platform::CopyFileReplacing(dir.path() + "empty", dir.path() + "copy"));
    EXPECT_TRUE(fs::is_regular_file(dir.path() + "copy"));
    EXPECT_EQ(ReadFile(dir.path() + "copy"), "");
    if (!fs::is_directory("/dev/shm")) {
        GTEST_SKIP() << "no /dev/shm to copy from";
    }
    // /dev/shm is normally a separate tmpfs, so this copy crosses file systems; the pid keeps
    // concurrent runs apart.
    const std::string other = "/dev/shm/kv-copy-test-" + std::to_string(getpid());
    const std::string content(300000, 'k');
    WriteFile(other, content);
    std::string error;
    const bool copied = platform::CopyFileReplacing(other, dir.path() + "copy", &error);
    // The source is removed before the assert, so a failed copy does not leave it behind.
    fs::remove(other);
    ASSERT_TRUE(copied) << error;
    EXPECT_EQ(ReadFile(dir.path() + "copy"), content);
}

TEST(CopyFileReplacing, FailsWithTheReasonAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(platform::CopyFileReplacing(dir.path() + "missing", dir.path() + "t", &error));
    EXPECT_EQ(error, platform::SystemErrorText(ENOENT));
    WriteFile(dir.path() + "source", "x");
    EXPECT_FALSE(
        platform::CopyFileReplacing(dir.path() + "source", dir.path() + "no/such/t", &error));
    EXPECT_FALSE(error.empty());
    // Only source may remain: neither failed copy left a temporary file in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++entries;
    }
    EXPECT_EQ(entries, 1);
}

TEST(HomeDirectory, IsHomeWithoutATrailingSlash) {
    testing_support::ScopedEnvironment environment;
    environment.Set("HOME", "/srv/op/");
    // The trailing slash of HOME is dropped.
    EXPECT_EQ(platform::HomeDirectory(), "/srv/op");
    environment.Unset("HOME");
    // Without HOME, a non-empty home directory is still returned.
    EXPECT_FALSE(platform::HomeDirectory().empty());
}

}  // namespace
