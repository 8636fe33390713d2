// A console killed while checking runs, with a module still running, leaves nothing that blocks
// the next console or the next module run.

#include "common/object_names.h"
#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

TEST(CheckingConsoleKilled, NextConsoleAndModuleRunsAreNotBlocked) {
    testing_support::TempProgramDir dir{"kvport"};
    std::filesystem::copy_file(std::string(KV_PROGRAM_DIR) + "-tests/kv_fake_module",
                               dir.ProgramPath("kvfake"));
    // The console finds its files beside its program, so it runs from the program directory.
    std::filesystem::copy_file(KV_CHECKING_CONSOLE, dir.ProgramPath("kvchecking"));
    // A category whose module never ends, so a run is under way when the console dies.
    ASSERT_TRUE(WriteRegDword("CategoryCount", 1));
    ASSERT_TRUE(WriteRegDword("CategoryID0", 9));
    ASSERT_TRUE(WriteRegString("ModuleName0", "kvfake"));
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    PutSection(dir.DataFile(), "hang",
               {{"EnableTask", "1"},
                {"Category", "9"},
                {"Server", "127.0.0.1"},
                {"Interval", "1"},
                {"RetryCount", "0"},
                {"TroubleAction", "0"},
                {"FakeHang", "1"}});
    PutSection(dir.path() + "korvanet.kvl", "TaskName", {{"TaskCount", "1"}, {"Name0", "hang"}});
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string firstSlot = std::string(kExecuteTaskSemaphore) + ".0";

    platform::ChildProcess console;
    ASSERT_TRUE(console.Start(std::vector<std::string>{dir.ProgramPath("kvchecking")}));
    ASSERT_TRUE(WaitUntil([&] { return platform::NamedObjectExists(firstSlot); }, 15000))
        << "checking did not start a run";
    console.Kill();
    console.Wait();

    EXPECT_TRUE(WaitUntil([&] { return !platform::NamedObjectExists(firstSlot); }, 5000));
    EXPECT_FALSE(platform::NamedObjectExists(kStopAllMutex));
    platform::NamedSlots slots;
    ASSERT_TRUE(slots.Open(kExecuteTaskSemaphore, 8));
    EXPECT_TRUE(slots.TryAcquireAny());
    slots.Release();

    // A module run goes ahead, and so does the next console's run, although the old module
    // still hangs.
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    PutSection(dir.DataFile(), "port",
               {{"EnableTask", "1"},
                {"Server", "127.0.0.1"},
                {"Port", std::to_string(listener.port())},
                {"Interval", "1"},
                {"RetryCount", "0"},
                {"TroubleAction", "0"}});
    const platform::ExitStatus run = dir.Run("kvport", {"/TaskName(port)"});
    EXPECT_FALSE(run.signalled);
    EXPECT_EQ(run.code, 0);
    platform::ChildProcess next;
    ASSERT_TRUE(next.Start(std::vector<std::string>{dir.ProgramPath("kvchecking")}));
    EXPECT_TRUE(WaitUntil([&] { return platform::NamedObjectExists(firstSlot); }, 15000));
    next.Kill();
    next.Wait();
    testing_support::RunCommand({"pkill", "-9", "-f", dir.ProgramPath("kvfake")});
}

}  // namespace
