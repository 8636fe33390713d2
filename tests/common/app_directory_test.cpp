/*
 * Checks that GetAppDirectory gives the directory of the running executable, as read from
 * /proc/self/exe, with a trailing slash; that a copy run from a directory whose name ends in a
 * blank and a multibyte character still gets the whole name; and that OverrideAppDirectory
 * replaces the result until it is given an empty string.
 */
#include "common/app_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

namespace {

TEST(GetAppDirectory, IsTheTestProgramsOwnDirectoryWithTrailingSlash) {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running executable.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error) << error.message();
    const std::string expected = self.parent_path().string() + "/";

    const std::string directory = GetAppDirectory();
    EXPECT_EQ(directory, expected);
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_TRUE(std::filesystem::exists(directory + self.filename().string()));
}

TEST(GetAppDirectory, KeepsADirectoryNameEndingInAJapaneseCharacter) {
    // A copy of this program in "監視 ソ" (blank and multibyte last character) runs the test
    // above there; it fails unless the whole directory name comes back.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    ASSERT_FALSE(error) << error.message();
    std::string base = (std::filesystem::temp_directory_path() / "kv-appdir-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, so base must be writable and afterwards holds the real
    // directory name.
    ASSERT_NE(mkdtemp(base.data()), nullptr);
    const std::filesystem::path folder = std::filesystem::path(base) / "監視 ソ";
    std::filesystem::create_directory(folder, error);
    ASSERT_FALSE(error) << error.message();
    const std::filesystem::path copy = folder / self.filename();
    std::filesystem::copy_file(self, copy, error);
    ASSERT_FALSE(error) << error.message();

    // Single quotes keep the blank in the path from splitting the command; the filter runs only
    // the first test, and its exit status is 0 only if that test passes.
    const std::string command = "'" + copy.string() +
                                "' --gtest_filter=GetAppDirectory.IsTheTestProgramsOwnDirectory*"
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The temporary tree is removed before the status is checked, so a failure leaves no copy
    // behind.
    std::filesystem::remove_all(base, error);
    EXPECT_EQ(status, 0);
}

}  // namespace

TEST(GetAppDirectory, OverrideTakesEffectAndEmptyRestores) {
    const std::string own = GetAppDirectory();
    // The override is given without a slash, and the result comes back with one appended.
    OverrideAppDirectory("/tmp/elsewhere");
    EXPECT_EQ(GetAppDirectory(), "/tmp/elsewhere/");
    OverrideAppDirectory("");
    EXPECT_EQ(GetAppDirectory(), own);
}
