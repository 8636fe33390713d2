// The real console on a virtual display: refusing to run without a module, one console per
// session (a second start brings the first one's window back and ends), a killed console not
// blocking the next, and the exit from the menu.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/process.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;

// The whole wait for a console to end, split over the presses: 15,000 / 5 = 3,000 ms after each
// press.
constexpr int kEndMs = 15000;
constexpr int kPresses = 5;

class ConsoleStartup : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }
    // Kills and reaps each console still running, so one left by a failed assertion does not reach
    // the next test.
    void TearDown() override {
        for (auto& console : m_consoles) {
            if (console->IsRunning()) {
                console->Kill();
                console->Wait();
            }
        }
    }

    // One installed category, ID 2 with module kvport, and the first-boot sheet marked as shown so
    // it does not open by itself; each write must succeed or the test stops.
    void InstallPortModule() {
        ASSERT_TRUE(WriteRegDword("CategoryCount", 1));
        ASSERT_TRUE(WriteRegDword("CategoryID0", 2));
        ASSERT_TRUE(WriteRegString("CategoryName0", "Port"));
        ASSERT_TRUE(WriteRegString("ModuleName0", "kvport"));
        ASSERT_TRUE(WriteRegString("ModuleVersion0", "kvport 1.0"));
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    }

    // Each console sits behind a unique_ptr, so the returned reference stays valid as the vector
    // grows; a failed start is reported with its error but does not stop the test.
    platform::ChildProcess& StartConsole() {
        m_consoles.push_back(std::make_unique<platform::ChildProcess>());
        std::string error;
        EXPECT_TRUE(
            m_consoles.back()->Start(std::vector<std::string>{m_dir.ProgramPath("kv")}, &error))
            << error;
        return *m_consoles.back();
    }

    // Splits the xdotool output into window ids, one per newline-ended line, skipping empty lines.
    static std::vector<std::string> VisibleWindows(int pid) {
        const auto result =
            RunCommand({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)});
        std::vector<std::string> windows;
        std::string line;
        for (char c : result.output) {
            if (c == '\n') {
                if (!line.empty()) {
                    windows.push_back(line);
                }
                line.clear();
            } else {
                line += c;
            }
        }
        return windows;
    }

    // Drops the trailing newlines xdotool prints, so the name can be compared as is.
    static std::string WindowName(const std::string& window) {
        std::string name = RunCommand({"xdotool", "getwindowname", window}).output;
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        return name;
    }

    // First, so it goes last: it also ends what the consoles started.
    testing_support::ChildReaper m_reaper;
    // Members are destroyed in reverse order, so the consoles go before the directory and the
    // display.
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvport", "kvport-gui.so"};
    std::vector<std::unique_ptr<platform::ChildProcess>> m_consoles;
};

// With no category written, the console shows only a box titled with its name, and Return on it
// must end the console with code 0, not by a signal.
TEST_F(ConsoleStartup, WithoutAnInstalledModuleItSaysSoAndEnds) {
    platform::ChildProcess& console = StartConsole();
    const std::string box = m_display.WaitForWindow(console.pid());
    ASSERT_FALSE(box.empty());
    EXPECT_EQ(WindowName(box), "Korvane 1.0");
    // A key that reaches the box before it takes input is lost: press again while it stays.
    std::optional<platform::ExitStatus> status;
    // At most five presses, each followed by a 3,000 ms wait; the loop stops as soon as the
    // console has ended.
    for (int press = 0; press < kPresses && !status; ++press) {
        ASSERT_TRUE(m_display.SendKeys(box, "Return"));
        status = console.WaitFor(kEndMs / kPresses);
    }
    ASSERT_TRUE(status.has_value()) << "kv did not end";
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);
}

// The second console must end with code 0 within 15 s, and the first one's window, unmapped
// beforehand, must become visible again under the same id while the first keeps running.
TEST_F(ConsoleStartup, ASecondStartBringsBackTheFirstWindowAndEndsSilently) {
    InstallPortModule();
    platform::ChildProcess& first = StartConsole();
    const std::string window = m_display.WaitForWindow(first.pid());
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(WindowName(window), "Korvane 1.0");

    // Out of sight, as when it was hidden to the tray.
    ASSERT_EQ(RunCommand({"xdotool", "windowunmap", "--sync", window}).code, 0);
    ASSERT_TRUE(VisibleWindows(first.pid()).empty());

    platform::ChildProcess& second = StartConsole();
    const auto status = second.WaitFor(kEndMs);
    ASSERT_TRUE(status.has_value()) << "the second kv did not end";
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);

    EXPECT_EQ(m_display.WaitForWindow(first.pid()), window);
    EXPECT_TRUE(first.IsRunning());
}

// The killed console must end by a signal, and the next one must still show a window and answer a
// third start as the only console.
TEST_F(ConsoleStartup, AKilledConsoleDoesNotBlockTheNextStart) {
    InstallPortModule();
    platform::ChildProcess& killed = StartConsole();
    ASSERT_FALSE(m_display.WaitForWindow(killed.pid()).empty());
    killed.Kill();
    const auto died = killed.WaitFor(kEndMs);
    ASSERT_TRUE(died.has_value());
    EXPECT_TRUE(died->signalled);

    platform::ChildProcess& next = StartConsole();
    const std::string window = m_display.WaitForWindow(next.pid());
    ASSERT_FALSE(window.empty());

    // The new console answers further starts although the killed one left its socket behind.
    ASSERT_EQ(RunCommand({"xdotool", "windowunmap", "--sync", window}).code, 0);
    platform::ChildProcess& third = StartConsole();
    const auto status = third.WaitFor(kEndMs);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(m_display.WaitForWindow(next.pid()), window);
}

// The window is resized before the exit, so the stored placement reads back as 700 by 420; a
// missing value would read as 0.
TEST_F(ConsoleStartup, ExitFromTheFileMenuEndsAndStoresThePlacement) {
    InstallPortModule();
    platform::ChildProcess& console = StartConsole();
    const std::string window = m_display.WaitForWindow(console.pid());
    ASSERT_FALSE(window.empty());
    // --sync makes xdotool return only once the resize has taken effect.
    ASSERT_EQ(RunCommand({"xdotool", "windowsize", "--sync", window, "700", "420"}).code, 0);
    std::optional<platform::ExitStatus> status;
    for (int press = 0; press < kPresses && !status; ++press) {
        // Escape first closes a menu left open by an earlier try whose "x" was lost.
        ASSERT_TRUE(m_display.SendKeys(window, "Escape"));
        ASSERT_TRUE(m_display.SendKeys(window, "alt+f"));
        ASSERT_TRUE(m_display.SendKeys(window, "x"));
        status = console.WaitFor(kEndMs / kPresses);
    }
    ASSERT_TRUE(status.has_value()) << "kv did not end";
    EXPECT_EQ(status->code, 0);
    EXPECT_EQ(ReadRegDword("Width", 0), 700u);
    EXPECT_EQ(ReadRegDword("Height", 0), 420u);
}

}  // namespace
