// The external program of a failing task, started by the real console after a real run of the
// port module against a loopback port nobody listens on: a program whose path holds a blank, as
// the browse button stores it, without quotes.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::ReadFile;

// The first run follows the start of checking within seconds; a bound, not a timing.
constexpr int kWaitMs = 60000;

class ExternalProgramRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        ASSERT_EQ(m_dir.Run("kvport", {"/install", "/s"}).code, 0);
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
        // A program under a folder with a blank, beside a folder whose name is the path's
        // first word, which is no program.
        std::filesystem::create_directories(m_dir.path() + "my");
        std::filesystem::create_directories(m_dir.path() + "my scripts");
        m_program = m_dir.path() + "my scripts/alert.sh";
        testing_support::WriteFile(m_program,
                                   "#!/bin/sh\necho \"$*\" >> '" + m_dir.path() + "ran.txt'\n");
        ASSERT_EQ(chmod(m_program.c_str(), 0755), 0);
    }
    void TearDown() override {
        if (m_console.pid() > 0 && m_console.IsRunning()) {
            m_console.Kill();
            m_console.Wait();
        }
    }
    // A port task that fails at once and starts the external program (and nothing else).
    void PutFailingTask(const std::string& name, const std::string& program) {
        const std::uint16_t port = testing_support::FreeLoopbackPort();
        ASSERT_TRUE(platform::EditProfile(m_dir.DataFile(), [&](platform::ProfileDocument& d) {
            d.Set(name, "EnableTask", "1");
            d.Set(name, "Category", "2");
            d.Set(name, "Server", "127.0.0.1");
            d.Set(name, "Port", std::to_string(port));
            d.Set(name, "Interval", "60");
            d.Set(name, "RetryCount", "0");
            d.Set(name, "TimeOut", "5");
            d.Set(name, "TroubleAction", "16");
            if (!program.empty()) {
                d.Set(name, "OtherProgram", program);
            }
            return true;
        }));
    }
    std::string WaitForRuns(std::size_t lines) const {
        std::string text;
        for (int waited = 0; waited < kWaitMs; waited += 100) {
            text = ReadFile(m_dir.path() + "ran.txt");
            if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) {
                break;
            }
            platform::SleepMs(100);
        }
        return text;
    }

    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvport", "kvport-gui.so"};
    platform::ChildProcess m_console;
    std::string m_program;
};

TEST_F(ExternalProgramRoad, AFailingTaskStartsAProgramUnderAFolderWithABlank) {
    PutFailingTask("own", m_program + " own program");
    PutFailingTask("default", "");
    ASSERT_TRUE(WriteRegString("DefaultProgramFile", m_program + " default program"));
    ASSERT_TRUE(
        platform::EditProfile(m_dir.path() + "korvanet.kvl", [](platform::ProfileDocument& d) {
            d.Set("TaskName", "TaskCount", "2");
            d.Set("TaskName", "Name0", "own");
            d.Set("TaskName", "Name1", "default");
            return true;
        }));

    ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
    const std::string main = m_display.WaitForWindow(m_console.pid(), kWaitMs);
    ASSERT_FALSE(main.empty()) << "the console showed no window";
    // File > Start checking: done once a failing run started its program.
    ASSERT_TRUE(m_display.Command(
        main, {"alt+f", "c"}, [&] { return !ReadFile(m_dir.path() + "ran.txt").empty(); }, kWaitMs))
        << "no program ran";

    const std::string ran = WaitForRuns(2);
    EXPECT_NE(ran.find("own program\n"), std::string::npos) << ran;
    EXPECT_NE(ran.find("default program\n"), std::string::npos) << ran;
    EXPECT_EQ(platform::ReadProfileString(m_dir.DataFile(), "own", "CheckResult", ""), "0");
    EXPECT_EQ(platform::ReadProfileString(m_dir.DataFile(), "default", "CheckResult", ""), "0");
}

}  // namespace
