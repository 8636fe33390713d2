// A console killed while checking runs, with a module still running, leaves nothing that blocks
// the next console or the next module run.

#include "common/object_names.h"
#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <signal.h>
#include <string>
#include <vector>

namespace {

// True once the condition holds, waiting up to timeoutMs.
template <class Condition>
bool WaitUntil(Condition condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 20) {
        if (condition()) {
            return true;
        }
        platform::SleepMs(20);
    }
    return condition();
}

void PutSection(const std::string& file, const std::string& name,
                const std::vector<std::pair<std::string, std::string>>& keys) {
    ASSERT_TRUE(platform::EditProfile(file, [&](platform::ProfileDocument& document) {
        for (const auto& [key, value] : keys) {
            document.Set(name, key, value);
        }
        return true;
    }));
}

// A program directory whose checking console starts, at once, a run of a module that never
// ends.
class HangingRunConsole : public ::testing::Test {
protected:
    HangingRunConsole() {
        std::filesystem::copy_file(std::string(KV_PROGRAM_DIR) + "-tests/kv_fake_module",
                                   m_dir.ProgramPath("kvfake"));
        // The console finds its files beside its program, so it runs from the program directory.
        std::filesystem::copy_file(KV_CHECKING_CONSOLE, m_dir.ProgramPath("kvchecking"));
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    void SetUp() override {
        ASSERT_TRUE(WriteRegDword("CategoryCount", 1));
        ASSERT_TRUE(WriteRegDword("CategoryID0", 9));
        ASSERT_TRUE(WriteRegString("ModuleName0", "kvfake"));
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
        PutSection(m_dir.DataFile(), "hang",
                   {{"EnableTask", "1"},
                    {"Category", "9"},
                    {"Server", "127.0.0.1"},
                    {"Interval", "1"},
                    {"RetryCount", "0"},
                    {"TroubleAction", "0"},
                    {"FakeHang", "1"}});
        PutSection(m_dir.path() + "korvanet.kvl", "TaskName",
                   {{"TaskCount", "1"}, {"Name0", "hang"}});
    }

    // Starts a checking console; true once its run holds the first unit of the run limit.
    bool StartConsoleWithRun(platform::ChildProcess* console) {
        return console->Start(std::vector<std::string>{m_dir.ProgramPath("kvchecking")}) &&
               WaitUntil([&] { return platform::NamedObjectExists(m_firstSlot); }, 15000);
    }

    testing_support::TempProgramDir m_dir{"kvport"};
    const std::string m_firstSlot = std::string(kExecuteTaskSemaphore) + ".0";
};

class CheckingConsoleKilled : public HangingRunConsole {
protected:
    // Goes before the directory, so the consoles and modules end first.
    testing_support::ChildReaper m_reaper;
};

TEST_F(CheckingConsoleKilled, NextConsoleAndModuleRunsAreNotBlocked) {
    platform::ChildProcess console;
    ASSERT_TRUE(StartConsoleWithRun(&console)) << "checking did not start a run";
    console.Kill();
    console.Wait();

    EXPECT_TRUE(WaitUntil([&] { return !platform::NamedObjectExists(m_firstSlot); }, 5000));
    EXPECT_FALSE(platform::NamedObjectExists(kStopAllMutex));
    platform::NamedSlots slots;
    ASSERT_TRUE(slots.Open(kExecuteTaskSemaphore, 8));
    EXPECT_TRUE(slots.TryAcquireAny());
    slots.Release();

    // A module run goes ahead, and so does the next console's run, although the old module
    // still hangs.
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    PutSection(m_dir.DataFile(), "port",
               {{"EnableTask", "1"},
                {"Server", "127.0.0.1"},
                {"Port", std::to_string(listener.port())},
                {"Interval", "1"},
                {"RetryCount", "0"},
                {"TroubleAction", "0"}});
    const platform::ExitStatus run = m_dir.Run("kvport", {"/TaskName(port)"});
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.code, 0);
    platform::ChildProcess next;
    EXPECT_TRUE(StartConsoleWithRun(&next));
    // The reaper ends the second console and both hung modules.
}

// What every test here relies on: the test's processes end with it, even when it returns before
// its own kill (as a failed assertion does), and even a module whose console was killed.
// Without a reaper of its own, so that only the one under test adopts orphans.
using TestProcesses = HangingRunConsole;

TEST_F(TestProcesses, EveryProcessOfTheTestEndsWithItsReaper) {
    std::set<int> seen;
    const auto look = [&] {
        for (int pid : testing_support::ChildReaper::Descendants()) {
            seen.insert(pid);
        }
    };
    {
        testing_support::ChildReaper reaper;
        platform::ChildProcess first;
        ASSERT_TRUE(StartConsoleWithRun(&first));
        look();
        first.Kill();
        first.Wait();
        ASSERT_TRUE(WaitUntil([&] { return !platform::NamedObjectExists(m_firstSlot); }, 5000));
        platform::ChildProcess second;
        ASSERT_TRUE(StartConsoleWithRun(&second));
        look();
        // Two consoles and their modules, the first one's orphaned.
        EXPECT_EQ(seen.size(), 4u);
    }
    for (int pid : seen) {
        EXPECT_FALSE(testing_support::ProcessRuns(pid)) << "pid " << pid << " outlived the test";
        if (testing_support::ProcessRuns(pid)) {
            kill(pid, SIGKILL);
        }
    }
}

}  // namespace
