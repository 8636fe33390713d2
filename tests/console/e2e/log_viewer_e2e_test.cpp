// The log viewer in the real console after a real run: checking is started from the File menu,
// the port module checks a loopback listener, the viewer opens from the View menu on today's
// log and exports it through its own menu and the real file picker.

#include "common/registry_access.h"
#include "console/core/DateTime.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;
using testing_support::RunCommand;

// Sets up one enabled task "web" aimed at a loopback listener, writing it straight into the data
// file and the task list, with the first-boot flag set so no settings sheet opens. The test starts
// the console, starts checking and polls today's log until the task shows up. It then opens the
// viewer and the export picker; WaitForNewWindow finds each one by leaving out the windows already
// known. Title reads the viewer's caption, and polling for the target file confirms the export.
constexpr int kWaitMs = 20000;

class LogViewerRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        ASSERT_TRUE(m_listener.Start());
        ASSERT_EQ(m_dir.Run("kvport", {"/install", "/s"}).code, 0);
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
        // The task section holds the values the port module reads. Port comes from the listener so
        // the check hits a socket this test owns.
        ASSERT_TRUE(platform::EditProfile(m_dir.DataFile(), [this](platform::ProfileDocument& d) {
            d.Set("web", "EnableTask", "1");
            d.Set("web", "Category", "2");
            d.Set("web", "Server", "127.0.0.1");
            d.Set("web", "Port", std::to_string(m_listener.port()));
            d.Set("web", "Interval", "1");
            d.Set("web", "RetryCount", "0");
            d.Set("web", "TroubleAction", "0");
            return true;
        }));
        // The console lists only tasks named here: TaskCount is 1, so only Name0 is read.
        ASSERT_TRUE(
            platform::EditProfile(m_dir.path() + "korvanet.kvl", [](platform::ProfileDocument& d) {
                d.Set("TaskName", "TaskCount", "1");
                d.Set("TaskName", "Name0", "web");
                return true;
            }));
    }
    // Visible windows of the console other than those named in known.
    std::string WaitForNewWindow(const std::vector<std::string>& known) const {
        // Polls every 50 ms, up to kWaitMs. Each round lists the console's visible windows, one id
        // per line of xdotool output.
        for (int waited = 0; waited < kWaitMs; waited += 50) {
            const auto found = RunCommand(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_console.pid())});
            std::size_t start = 0;
            while (found.code == 0 && start < found.output.size()) {
                const std::size_t end = found.output.find('\n', start);
                const std::string window = found.output.substr(start, end - start);
                if (!window.empty() &&
                    std::find(known.begin(), known.end(), window) == known.end()) {
                    // A window takes keys only a moment after it is mapped.
                    platform::SleepMs(300);
                    return window;
                }
                // Walks the lines: for output "12\n34\n", "12" ends at 2 and start becomes 3; "34"
                // ends at 5 and start becomes 6, which equals the size and ends the loop. With no
                // final newline, end is npos, substr takes the rest and start jumps to the end.
                start = end == std::string::npos ? found.output.size() : end + 1;
            }
            platform::SleepMs(50);
        }
        return {};
    }
    static std::string Title(const std::string& window) {
        std::string name = RunCommand({"xdotool", "getwindowname", window}).output;
        // xdotool ends its output with a newline; stripping it lets the title compare exactly.
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        return name;
    }

    // Members are destroyed in reverse order, so the reaper, declared first, goes last, after the
    // console.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::LoopbackListener m_listener;
    testing_support::TempProgramDir m_dir{"kv", "kvport", "kvport-gui.so"};
    platform::ChildProcess m_console;
};

TEST_F(LogViewerRoad, TheViewerShowsTodaysLogOfARealRunAndExportsIt) {
    ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
    const std::string main = m_display.WaitForWindow(m_console.pid(), kWaitMs);
    ASSERT_FALSE(main.empty());
    // With no window manager, this click gives the main window the keys.
    RunCommand({"xdotool", "mousemove", "--window", main, "200", "200", "click", "1"});
    // File > Start checking: done once the run is logged.
    const std::string today = DateTime::Now().Format("%Y-%m-%d");
    const std::string log = m_dir.path() + "log/" + today + ".kvl";
    ASSERT_TRUE(m_display.Command(
        main, {"alt+f", "c"}, [&] { return ReadFile(log).find("\tweb\t") != std::string::npos; },
        kWaitMs))
        << "no run was logged";

    // View > Show log.
    ASSERT_TRUE(m_display.SendKeys(main, "alt+v"));
    ASSERT_TRUE(m_display.SendKeys(main, "v"));
    // With only main excluded, the first other visible console window is the viewer.
    const std::string viewer = WaitForNewWindow({main});
    ASSERT_FALSE(viewer.empty()) << "the viewer did not open";
    EXPECT_EQ(Title(viewer), "稼動ログ - " + today);

    // File > Export > Text, into a file typed into the picker.
    ASSERT_TRUE(m_display.SendKeys(viewer, "alt+f"));
    ASSERT_TRUE(m_display.SendKeys(viewer, "e"));
    ASSERT_TRUE(m_display.SendKeys(viewer, "t"));
    // Both known windows are excluded, so the window found is the picker.
    const std::string picker = WaitForNewWindow({main, viewer});
    ASSERT_FALSE(picker.empty()) << "the export opened no file picker";
    const std::string target = m_dir.path() + "exported.txt";
    ASSERT_TRUE(m_display.ReplaceText(picker, target));
    ASSERT_TRUE(m_display.SendKeys(picker, "Return"));
    // If the file never appears, ReadFile below yields text that fails both expectations.
    for (int waited = 0; waited < kWaitMs && !std::filesystem::exists(target); waited += 100) {
        platform::SleepMs(100);
    }
    const std::string text = ReadFile(target);
    EXPECT_EQ(text.rfind("日時\tタスク名", 0), 0u) << text;
    // Each exported row holds the task name, the category and the server, separated by tabs.
    EXPECT_NE(text.find("\tweb\tPORT\t127.0.0.1\t"), std::string::npos) << text;
}

}  // namespace
