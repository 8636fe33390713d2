// Finding the processes of a program file: by the file, and by its path once it was replaced.

#include "platform/process_list.h"

#include "platform/folder.h"
#include "platform/process.h"
#include "tests/support/child_reaper.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Contains(const std::vector<int>& pids, int pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessesRunningProgram, FindsTheProgramByFileAndByPathAfterAReplacement) {
    testing_support::ChildReaper reaper;
    testing_support::TempDir dir;
    const std::string program = dir.path() + "kv";
    fs::copy_file("/bin/sleep", program);
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start(std::vector<std::string>{program, "30"}));

    EXPECT_TRUE(Contains(platform::ProcessesRunningProgram(program), child.pid()));
    // Through a path spelled otherwise.
    EXPECT_TRUE(Contains(platform::ProcessesRunningProgram(dir.path() + "./kv"), child.pid()));
    // The same program elsewhere is another program.
    fs::copy_file("/bin/sleep", dir.path() + "other");
    EXPECT_FALSE(Contains(platform::ProcessesRunningProgram(dir.path() + "other"), child.pid()));

    // Replaced by a new installation, then removed: the running copy still counts.
    ASSERT_TRUE(platform::CopyFileReplacing(dir.path() + "other", program));
    EXPECT_TRUE(Contains(platform::ProcessesRunningProgram(program), child.pid()));
    fs::remove(program);
    EXPECT_TRUE(Contains(platform::ProcessesRunningProgram(program), child.pid()));

    child.Kill();
    child.Wait();
    EXPECT_FALSE(Contains(platform::ProcessesRunningProgram(program), child.pid()));
}

TEST(ProcessesRunningProgram, FindsNothingForARelativePath) {
    EXPECT_TRUE(platform::ProcessesRunningProgram("sleep").empty());
    EXPECT_TRUE(platform::ProcessesRunningProgram("").empty());
}

}  // namespace
