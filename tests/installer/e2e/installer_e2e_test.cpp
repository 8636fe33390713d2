// The real installer as a user drives it: installing with the keyboard, checks running in the
// installed console, uninstalling with the keyboard, and the refusals on the way.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "installer/install_steps.h"
#include "installer/uninstall_steps.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "tests/installer/steps/install_fixture.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::RunCommand;

// Windows that need a process start, and a check run through the console; bounds, not timings.
constexpr int kWindowWaitMs = 15000;
constexpr int kWorkWaitMs = 30000;
constexpr int kResultWaitMs = 60000;

class InstallerE2e : public installer_testing::InstallFixture {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }
    void TearDown() override {
        for (platform::ChildProcess* child : {&m_installer, &m_console}) {
            if (child->pid() > 0 && child->IsRunning()) {
                child->Kill();
                child->Wait();
            }
        }
    }

    // Starts kvinstall and returns its dialog's window.
    std::string StartInstaller(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        EXPECT_TRUE(m_installer.Start(argv));
        return m_display.WaitForWindow(m_installer.pid(), kWindowWaitMs);
    }
    // Starts the package's installer, types the folder over the default and presses Return for
    // the install button; the question's window.
    void AskToInstall(std::string* dialog, std::string* question) {
        *dialog = StartInstaller(m_package.path() + "kvinstall", {});
        ASSERT_FALSE(dialog->empty());
        ASSERT_TRUE(m_display.SendKeys(*dialog, "ctrl+a"));
        ASSERT_TRUE(m_display.Type(*dialog, m_folder));
        ASSERT_TRUE(m_display.SendKeys(*dialog, "Return"));
        *question = WaitForBox(*dialog);
        ASSERT_FALSE(question->empty()) << "no question";
    }
    // A message box of the installer over its dialog; empty when none shows within timeoutMs.
    std::string WaitForBox(const std::string& dialog, int timeoutMs = kWindowWaitMs) const {
        return m_display.WaitForOtherWindow(m_installer.pid(), dialog, timeoutMs);
    }
    static bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
        for (int waited = 0; waited < timeoutMs; waited += 50) {
            if (condition()) {
                return true;
            }
            platform::SleepMs(50);
        }
        return condition();
    }
    // Presses key on the dialog until the installer ends (a key sent before the dialog takes
    // input is lost; once it is done, Return presses its close button and Escape closes it).
    int PressUntilExit(const std::string& dialog, const std::string& key) {
        std::optional<platform::ExitStatus> status;
        for (int press = 0; press < 5 && !status; ++press) {
            m_display.SendKeys(dialog, key);
            status = m_installer.WaitFor(3000);
        }
        if (!status) {
            ADD_FAILURE() << "kvinstall did not end";
            return -1000;
        }
        EXPECT_FALSE(status->signalled);
        return status->code;
    }
    std::string TaskValue(const char* key) const {
        return platform::ReadProfileString(Installed("korvanet.kvd"), "web", key, "<absent>");
    }

    testing_support::XvfbDisplay m_display;
    platform::ChildProcess m_installer;
    platform::ChildProcess m_console;
};

TEST_F(InstallerE2e, InstalledByKeyboardRunsChecksAndIsUninstalledByKeyboard) {
    // Install: Return for OK at the question.
    std::string dialog;
    std::string question;
    ASSERT_NO_FATAL_FAILURE(AskToInstall(&dialog, &question));
    ASSERT_TRUE(m_display.SendKeys(question, "Return"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(m_home.MenuEntry()); }, kWorkWaitMs));
    EXPECT_EQ(PressUntilExit(dialog, "Return"), 0);
    for (const std::string& file : PackageFiles(m_package.path())) {
        EXPECT_TRUE(fs::exists(Installed(file))) << file;
    }
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), installer_testing::BuiltModules().size());

    // A port task against a listener on loopback, checked by the installed console.
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                              {"Category", "2"},
                              {"Server", "127.0.0.1"},
                              {"Port", std::to_string(listener.port())},
                              {"Interval", "1"},
                              {"RetryCount", "0"},
                              {"TroubleAction", "0"}}) {
        ASSERT_TRUE(platform::WriteProfileString(Installed("korvanet.kvd"), "web", key, value));
    }
    ASSERT_TRUE(
        platform::WriteProfileString(Installed("korvanet.kvl"), "TaskName", "TaskCount", "1"));
    ASSERT_TRUE(
        platform::WriteProfileString(Installed("korvanet.kvl"), "TaskName", "Name0", "web"));
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    ASSERT_TRUE(m_console.Start(std::vector<std::string>{Installed("kv")}));
    const std::string main = m_display.WaitForWindow(m_console.pid(), kWindowWaitMs);
    ASSERT_FALSE(main.empty()) << "the installed console showed no window";
    // File menu, start checking.
    ASSERT_TRUE(m_display.SendKeys(main, "alt+f"));
    ASSERT_TRUE(m_display.SendKeys(main, "c"));
    ASSERT_TRUE(WaitFor([&] { return TaskValue("CheckResult") == "1"; }, kResultWaitMs))
        << TaskValue("ReusltDescription");
    EXPECT_GE(listener.acceptedCount(), 1);
    m_console.Kill();
    m_console.Wait();

    // Uninstall through the installed installer, as the uninstall entry starts it.
    const auto command =
        platform::SplitCommandLine(platform::SettingsStore::Default()
                                       .QueryString(kUninstallKey, "UninstallString")
                                       .value_or(""));
    ASSERT_EQ(command.size(), 2u);
    const std::string remover = StartInstaller(command[0], {command[1]});
    ASSERT_FALSE(remover.empty());
    ASSERT_TRUE(m_display.SendKeys(remover, "Return"));
    const std::string confirm = WaitForBox(remover);
    ASSERT_FALSE(confirm.empty()) << "no question";
    ASSERT_TRUE(m_display.SendKeys(confirm, "Return"));
    ASSERT_TRUE(WaitFor([&] { return !fs::exists(Installed("kvinstall")); }, kWorkWaitMs));
    EXPECT_EQ(PressUntilExit(remover, "Return"), 0);
    EXPECT_FALSE(fs::exists(Installed("kv")));
    EXPECT_FALSE(fs::exists(m_home.DesktopEntry()));
    EXPECT_FALSE(fs::exists(m_home.MenuEntry()));
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists("SOFTWARE\\Delmora\\KV"));
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists(kUninstallKey));
    // The operator's tasks stay, and the folder with them.
    EXPECT_EQ(TaskValue("CheckResult"), "1");
}

TEST_F(InstallerE2e, EscapeAtTheQuestionInstallsNothing) {
    std::string dialog;
    std::string question;
    ASSERT_NO_FATAL_FAILURE(AskToInstall(&dialog, &question));
    ASSERT_TRUE(m_display.SendKeys(question, "Escape"));
    ASSERT_TRUE(WaitFor([&] { return WaitForBox(dialog, 0).empty(); }, kWindowWaitMs));
    // Back at the start: Escape closes the dialog without installing.
    EXPECT_EQ(PressUntilExit(dialog, "Escape"), 0);
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_FALSE(fs::exists(m_home.MenuEntry()));
    EXPECT_FALSE(platform::SettingsStore::Default().KeyExists(kUninstallKey));
}

TEST_F(InstallerE2e, UninstallIsRefusedWhileTheInstalledConsoleRuns) {
    ASSERT_TRUE(::Install(m_package.path(), m_folder, Reporter()));
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    ASSERT_TRUE(m_console.Start(std::vector<std::string>{Installed("kv")}));
    ASSERT_FALSE(m_display.WaitForWindow(m_console.pid(), kWindowWaitMs).empty());

    const std::string remover = StartInstaller(Installed("kvinstall"), {"/u"});
    ASSERT_FALSE(remover.empty());
    ASSERT_TRUE(m_display.SendKeys(remover, "Return"));
    const std::string confirm = WaitForBox(remover);
    ASSERT_FALSE(confirm.empty());
    ASSERT_TRUE(m_display.SendKeys(confirm, "Return"));
    // The refusal, in a box of its own once the question has gone.
    std::string refusal;
    ASSERT_TRUE(WaitFor(
        [&] {
            refusal = WaitForBox(remover, 0);
            return !refusal.empty() && refusal != confirm;
        },
        kWindowWaitMs));
    const std::string title = RunCommand({"xdotool", "getwindowname", refusal}).output;
    EXPECT_EQ(title, "エラー\n");
    ASSERT_TRUE(m_display.SendKeys(refusal, "Return"));
    EXPECT_TRUE(fs::exists(Installed("kv")));
    EXPECT_TRUE(platform::SettingsStore::Default().KeyExists("SOFTWARE\\Delmora\\KV"));
    // Escape closes the dialog, which is back at its start.
    EXPECT_EQ(PressUntilExit(remover, "Escape"), 0);
    EXPECT_TRUE(fs::exists(Installed("kvinstall")));
}

}  // namespace
