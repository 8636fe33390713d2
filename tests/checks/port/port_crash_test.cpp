// A process killed while it holds a shared lock must not block the next module run.
// The blocked run is also a chance to see what run mode has loaded.

#include "common/object_names.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

namespace {

TEST(PortModuleCrash, KilledLockHolderDoesNotBlockTheNextRun) {
    for (std::string_view object : {kWriteDataSemaphore, kResolverSemaphore}) {
        SCOPED_TRACE(std::string(object));
        testing_support::TempProgramDir dir{"kvport"};
        testing_support::LoopbackListener listener;
        ASSERT_TRUE(listener.Start());
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Server", "localhost"},
                                  {"Port", std::to_string(listener.port())},
                                  {"Interval", "3"},
                                  {"RetryCount", "0"},
                                  {"TroubleAction", "14"}}) {
            ASSERT_TRUE(platform::WriteProfileString(dir.DataFile(), "t", key, value));
        }

        // Ends the holder and the run when an assertion returns early.
        testing_support::ChildReaper reaper;
        platform::ChildProcess holder;
        ASSERT_TRUE(
            holder.Start(std::vector<std::string>{KV_LOCK_HOLDER, "hold", std::string(object)}));
        for (int i = 0; i < 5000 && !platform::NamedObjectExists(object); ++i) {
            platform::SleepMs(1);
        }
        ASSERT_TRUE(platform::NamedObjectExists(object));

        platform::ChildProcess run;
        ASSERT_TRUE(run.Start(std::vector<std::string>{dir.ProgramPath("kvport"), "/TaskName(t)"}));
        platform::SleepMs(300);
        EXPECT_TRUE(run.IsRunning()) << "the run did not wait for the lock";
        // Caught mid-run: run mode must not have loaded any GUI library.
        const std::string maps =
            testing_support::ReadFile("/proc/" + std::to_string(run.pid()) + "/maps");
        EXPECT_FALSE(maps.empty());
        EXPECT_EQ(maps.find("libQt"), std::string::npos);

        holder.Kill();
        holder.Wait();
        const platform::ExitStatus status = run.Wait();
        EXPECT_FALSE(status.signalled);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(platform::ReadProfileString(dir.DataFile(), "t", "CheckResult", ""), "1");
    }
}

}  // namespace
