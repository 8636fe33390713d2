// The whole new, edit and delete road with the real console and the real port module on a
// virtual display, driven with real key presses.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;

// A window that needs a round trip through two processes; a bound, not a timing.
constexpr int kWindowWaitMs = 15000;

class ViewRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        ASSERT_EQ(m_dir.Run("kvport", {"/install", "/s"}).code, 0);
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
        ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
        m_main = m_display.WaitForWindow(m_console.pid(), kWindowWaitMs);
        ASSERT_FALSE(m_main.empty()) << "the console showed no window";
    }
    void TearDown() override {
        if (m_console.pid() > 0 && m_console.IsRunning()) {
            m_console.Kill();
            m_console.Wait();
        }
    }
    std::string WaitForTitle(const std::string& name) const {
        return m_display.WaitForTitle(name, kWindowWaitMs);
    }
    // A visible window of the console other than its main window (a message box).
    std::string WaitForBox() const {
        for (int waited = 0; waited < kWindowWaitMs; waited += 50) {
            const auto found = RunCommand(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_console.pid())});
            std::size_t start = 0;
            while (found.code == 0 && start < found.output.size()) {
                const std::size_t end = found.output.find('\n', start);
                const std::string window = found.output.substr(start, end - start);
                if (!window.empty() && window != m_main) {
                    return window;
                }
                start = end == std::string::npos ? found.output.size() : end + 1;
            }
            platform::SleepMs(50);
        }
        return {};
    }
    bool Gone(const std::string& window) const {
        return m_display.WaitUntilGone(window, kWindowWaitMs);
    }
    std::string List(const std::string& key) const {
        return platform::ReadProfileString(m_dir.path() + "korvanet.kvl", "TaskName", key,
                                           "<absent>");
    }
    // The task count once it reads expected (the console writes after the module ended).
    std::string WaitForCount(const std::string& expected) const {
        for (int waited = 0; waited < kWindowWaitMs && List("TaskCount") != expected;
             waited += 50) {
            platform::SleepMs(50);
        }
        return List("TaskCount");
    }
    bool HasSection(const std::string& name) const {
        return platform::LoadProfile(m_dir.DataFile())->HasSection(name);
    }
    // Keys into the console's list: Home/End pick the row, then the command key.
    bool ListKeys(const std::string& keys) { return m_display.SendKeys(m_main, keys); }
    // The module's dialog for a new task called name, opened as the operator opens it: a click
    // on the list first (with no window manager the first click is what makes the window take
    // keys), Enter on the new-task row opens the console's dialog, then the module's. Empty
    // when a dialog did not show.
    std::string OpenNewTaskInTheModule(const std::string& name) {
        if (RunCommand({"xdotool", "mousemove", "--window", m_main, "40", "73", "click", "1"})
                    .code != 0 ||
            !ListKeys("Home") || !ListKeys("Return")) {
            return {};
        }
        const std::string newTask = WaitForTitle("新しいタスクの作成");
        if (newTask.empty() || !m_display.ReplaceText(newTask, name) ||
            !m_display.SendKeys(newTask, "Return")) {
            return {};
        }
        return WaitForTitle(name + " のﾌﾟﾛﾊﾟﾃｨｰ");
    }

    // First, so it goes last: it also ends the module dialogs the console started.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvport", "kvport-gui.so"};
    platform::ChildProcess m_console;
    std::string m_main;
};

TEST_F(ViewRoad, NewEditAndDeleteThroughThePortModulesDialog) {
    const std::string module = OpenNewTaskInTheModule("web1");
    ASSERT_FALSE(module.empty()) << "the port module's dialog did not show";
    ASSERT_TRUE(m_display.SendKeys(module, "Return"));
    ASSERT_TRUE(Gone(module));
    EXPECT_EQ(WaitForCount("1"), "1");
    EXPECT_EQ(List("Name0"), "web1");
    EXPECT_TRUE(HasSection("web1"));

    // Edit: Enter on the task row opens the module's dialog for that task.
    const std::string listBefore = testing_support::ReadFile(m_dir.path() + "korvanet.kvl");
    ASSERT_TRUE(ListKeys("End"));
    ASSERT_TRUE(ListKeys("Return"));
    const std::string edit = WaitForTitle("web1 のﾌﾟﾛﾊﾟﾃｨｰ");
    ASSERT_FALSE(edit.empty());
    ASSERT_TRUE(m_display.SendKeys(edit, "Return"));
    ASSERT_TRUE(Gone(edit));
    EXPECT_EQ(testing_support::ReadFile(m_dir.path() + "korvanet.kvl"), listBefore);

    // A module that cannot load its task ends with -9: the console says so.
    // (The console still reads the task's category; the module misses a key it requires.)
    ASSERT_TRUE(platform::DeleteProfileKey(m_dir.DataFile(), "web1", "EnableTask"));
    ASSERT_TRUE(ListKeys("End"));
    ASSERT_TRUE(ListKeys("Return"));
    const std::string failure = WaitForBox();
    ASSERT_FALSE(failure.empty()) << "no message box";
    ASSERT_TRUE(m_display.SendKeys(failure, "Return"));
    ASSERT_TRUE(Gone(failure));

    // Delete: the Delete key asks; Yes deletes.
    ASSERT_TRUE(ListKeys("End"));
    ASSERT_TRUE(ListKeys("Delete"));
    const std::string question = WaitForBox();
    ASSERT_FALSE(question.empty()) << "no question";
    ASSERT_TRUE(m_display.SendKeys(question, "y"));
    ASSERT_TRUE(Gone(question));
    EXPECT_EQ(WaitForCount("0"), "0");
    EXPECT_EQ(List("Name0"), "<absent>");
}

// The module's dialog runs in its own process while the console waits for it: it names the
// console's window as the one to stay above, so clicking the waiting console never hides it,
// and it shows the module's icon in its title bar.
TEST_F(ViewRoad, TheModulesDialogStaysAboveTheWaitingConsoleWithTheModulesIcon) {
    const std::string module = OpenNewTaskInTheModule("web1");
    ASSERT_FALSE(module.empty()) << "the port module's dialog did not show";
    EXPECT_EQ(m_display.TransientFor(module), m_main);
    EXPECT_EQ(m_display.WindowIconSizes(module), (std::vector<std::string>{"32x32", "16x16"}));
    ASSERT_TRUE(m_display.SendKeys(module, "Escape"));
    ASSERT_TRUE(Gone(module));
}

// The module's icon belongs to the module's own windows: the console's window, which the dialog
// names as the one to stay above, shows its own icon before, while and after the dialog is open.
TEST_F(ViewRoad, TheConsoleKeepsItsOwnIconWhileAndAfterTheModulesDialogIsOpen) {
    const std::string before = m_display.WindowIcon(m_main);
    ASSERT_FALSE(before.empty()) << "the console's window has no icon";
    const std::string module = OpenNewTaskInTheModule("web1");
    ASSERT_FALSE(module.empty()) << "the port module's dialog did not show";
    ASSERT_EQ(m_display.TransientFor(module), m_main);
    const std::string moduleIcon = m_display.WindowIcon(module);
    EXPECT_FALSE(moduleIcon.empty()) << "the module's dialog has no icon";
    EXPECT_TRUE(moduleIcon != before) << "the module's dialog shows the console's icon";
    EXPECT_TRUE(m_display.WindowIcon(m_main) == before)
        << "the console's window shows another icon while the module's dialog is open";
    ASSERT_TRUE(m_display.SendKeys(module, "Escape"));
    ASSERT_TRUE(Gone(module));
    EXPECT_TRUE(m_display.WindowIcon(m_main) == before)
        << "the console's window shows another icon after the module's dialog closed";
}

}  // namespace
