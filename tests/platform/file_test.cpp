// Appending whole lines to real files, a full disk stood in for by a file-size limit.

#include "platform/file.h"

#include "tests/support/append_only_file.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(AppendWhole, MakesAMissingFileThenAddsEachTextAtItsEnd) {
    TempDir dir;
    const std::string path = dir.path() + "day.log";
    EXPECT_EQ(platform::AppendWhole(path, "one\n"), 0);
    EXPECT_EQ(platform::AppendWhole(path, "two\n"), 0);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    EXPECT_EQ(platform::AppendWhole(dir.path() + "missing/day.log", "x\n"), ENOENT);
}

TEST(AppendWhole, TextWithoutRoomLeavesTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.path() + "day.log";
    WriteFile(path, "head\n");
    struct Case {
        const char* name;
        std::size_t room;  // bytes the file may still grow by
    };
    for (const Case& c : {Case{"part of the text fits", 3}, Case{"nothing fits", 0}}) {
        SCOPED_TRACE(c.name);
        {
            testing_support::ScopedFileSizeLimit limit(5 + c.room);
            ASSERT_TRUE(limit.active());
            EXPECT_NE(platform::AppendWhole(path, "a line of text\n"), 0);
        }
        EXPECT_EQ(ReadFile(path), "head\n");
    }
    EXPECT_EQ(platform::AppendWhole(path, "next\n"), 0);
    EXPECT_EQ(ReadFile(path), "head\nnext\n");
}

TEST(AppendWholePrivate, AddsToItsOwnFileAndPutsOneInPlaceOfAnythingElse) {
    TempDir dir;
    const std::string path = dir.path() + "private.log";
    EXPECT_EQ(platform::AppendWholePrivate(path, "one\n"), 0);
    EXPECT_EQ(platform::AppendWholePrivate(path, "two\n"), 0);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n");
    EXPECT_EQ(platform::FileMode(path), 0600);
    // A FIFO nobody reads would block an open for ever; it is replaced instead.
    std::filesystem::remove(path);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(platform::AppendWholePrivate(path, "three\n"), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(ReadFile(path), "three\n");
    // A folder is not removed: the text is refused.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_NE(platform::AppendWholePrivate(path, "four\n"), 0);
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// A narrow umask must not leave a new log its owner can no longer append to.
TEST(AppendWholePrivate, NewFileIsMadeReadableAndWritableByItsOwnerWhateverTheUmask) {
    TempDir dir;
    const std::string path = dir.path() + "private.log";
    const mode_t old = umask(0277);
    const int result = platform::AppendWholePrivate(path, "one\n");
    umask(old);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(platform::FileMode(path), 0600);
}

// An append-only file (chattr +a) refuses any change of mode, even to the one it has.
TEST(AppendWholePrivate, AnAppendOnlyFileTakesTextOnlyWhenItIsPrivateAlready) {
    TempDir dir;
    const std::string path = dir.path() + "private.log";
    struct Case {
        const char* name;
        std::filesystem::perms mode;
        int result;
        std::string text;  // the file's text afterwards
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"private already", perms::owner_read | perms::owner_write, 0, "earlier\nnext\n"},
        {"readable by others",
         perms::owner_read | perms::owner_write | perms::group_read | perms::others_read, EPERM,
         "earlier\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, "earlier\n");
        std::filesystem::permissions(path, c.mode);
        {
            testing_support::ScopedAppendOnlyFile appendOnly(path);
            if (!appendOnly.active()) {
                GTEST_SKIP() << appendOnly.reason();
            }
            EXPECT_EQ(platform::AppendWholePrivate(path, "next\n"), c.result);
        }
        EXPECT_EQ(ReadFile(path), c.text);
        EXPECT_EQ(platform::FileMode(path), static_cast<int>(c.mode));
    }
}

}  // namespace
