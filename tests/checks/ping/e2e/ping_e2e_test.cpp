// The real kvping opening its task dialog on a virtual display, and a ping task created in the
// real console, checked there and shown as a success: the road an operator takes.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::RunCommand;

// A window that needs a round trip through two processes, or a check run; a bound, not a timing.
constexpr int kWaitMs = 15000;

class PingRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }
    void TearDown() override {
        for (platform::ChildProcess* child : {&m_console, &m_module}) {
            if (child->pid() > 0 && child->IsRunning()) {
                child->Kill();
                child->Wait();
            }
        }
    }
    // The visible window whose title is name; empty when none shows in time.
    static std::string WaitForTitle(const std::string& name) {
        for (int waited = 0; waited < kWaitMs; waited += 50) {
            const auto found =
                RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
            if (found.code == 0 && !found.output.empty()) {
                return found.output.substr(0, found.output.find('\n'));
            }
            platform::SleepMs(50);
        }
        return {};
    }
    std::string Get(const char* section, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), section, key, "<absent>");
    }
    // The value of key once it reads expected, waiting up to kWaitMs.
    std::string WaitFor(const char* section, const char* key, const std::string& expected) const {
        for (int waited = 0; waited < kWaitMs && Get(section, key) != expected; waited += 50) {
            platform::SleepMs(50);
        }
        return Get(section, key);
    }

    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvping", "kvping-gui.so"};
    platform::ChildProcess m_console;
    platform::ChildProcess m_module;
};

TEST_F(PingRoad, NewTaskAcceptedWithDefaultsIsSavedExactly) {
    ASSERT_TRUE(
        m_module.Start(std::vector<std::string>{m_dir.ProgramPath("kvping"), "/NewTaskName(gw)"}));
    const std::string window = m_display.WaitForWindow(m_module.pid());
    ASSERT_FALSE(window.empty());
    // A key can reach the dialog before it takes input; Return again is harmless.
    for (int attempt = 0; attempt < 3 && m_module.IsRunning(); ++attempt) {
        ASSERT_TRUE(m_display.SendKeys(window, "Return"));
        m_module.WaitFor(3000);
    }
    const auto status = m_module.WaitFor(kWaitMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    const auto document = platform::LoadProfile(m_dir.DataFile());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"EnableTask", "1"}, {"Category", "1"},   {"Server", "localhost"}, {"Port", "-1"},
        {"Interval", "3"},   {"RetryCount", "3"}, {"TimeOut", "1"},        {"TroubleAction", "14"}};
    EXPECT_EQ(document->Entries("gw"), expected);
}

TEST_F(PingRoad, TaskMadeInTheConsoleGoesFromNeverRunToSuccess) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "raw ICMP sockets need root";
    }
    ASSERT_EQ(m_dir.Run("kvping", {"/install", "/s"}).code, 0);
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
    const std::string main = m_display.WaitForWindow(m_console.pid(), kWaitMs);
    ASSERT_FALSE(main.empty()) << "the console showed no window";

    // A click makes the window take keys (no window manager); Enter on the new-task row opens
    // the console's dialog, then the module's.
    ASSERT_EQ(RunCommand({"xdotool", "mousemove", "--window", main, "40", "73", "click", "1"}).code,
              0);
    ASSERT_TRUE(m_display.SendKeys(main, "Home"));
    ASSERT_TRUE(m_display.SendKeys(main, "Return"));
    const std::string newTask = WaitForTitle("新しいタスクの作成");
    ASSERT_FALSE(newTask.empty());
    ASSERT_TRUE(m_display.Type(newTask, "gw1"));
    ASSERT_TRUE(m_display.SendKeys(newTask, "Return"));
    const std::string module = WaitForTitle("gw1 のﾌﾟﾛﾊﾟﾃｨｰ");
    ASSERT_FALSE(module.empty()) << "the ping module's dialog did not show";
    // The server field has the focus: the task pings 127.0.0.1 three times.
    ASSERT_TRUE(m_display.SendKeys(module, "ctrl+a"));
    ASSERT_TRUE(m_display.Type(module, "127.0.0.1"));
    ASSERT_TRUE(m_display.SendKeys(module, "Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "ctrl+a"));
    ASSERT_TRUE(m_display.Type(module, "3"));
    ASSERT_TRUE(m_display.SendKeys(module, "Return"));
    EXPECT_EQ(WaitFor("gw1", "RetryCount", "2"), "2");
    EXPECT_EQ(Get("gw1", "Server"), "127.0.0.1");
    EXPECT_EQ(Get("gw1", "CheckResult"), "<absent>") << "never run yet";

    // File menu, start checking: the never-run task is due at once.
    ASSERT_TRUE(m_display.SendKeys(main, "alt+f"));
    ASSERT_TRUE(m_display.SendKeys(main, "c"));
    EXPECT_EQ(WaitFor("gw1", "CheckResult", "1"), "1");
    const std::string text = Get("gw1", "ReusltDescription");
    EXPECT_EQ(text.rfind("Pinging 127.0.0.1 with 32 bytes of data: Sent=3 Received=3 Lost=0 "
                         "(0% loss) ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find(" TTL="), std::string::npos) << text;
    // The console then takes the result in and stores the run's time with it.
    for (int waited = 0; waited < kWaitMs && Get("gw1", "LastExecDT") == "<absent>"; waited += 50) {
        platform::SleepMs(50);
    }
    EXPECT_NE(Get("gw1", "LastExecDT"), "<absent>");
    EXPECT_EQ(Get("gw1", "CheckResult"), "1");
}

}  // namespace
