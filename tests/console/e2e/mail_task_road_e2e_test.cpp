// SMTP and POP3 tasks made through the real console and the real kvsmtp and kvpop3 dialogs with
// real key presses, then checked by the console's scheduler against aiosmtpd and dovecot on
// loopback.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::AiosmtpdServer;
using testing_support::RunCommand;

// A window that needs a round trip through two processes; a bound, not a timing.
constexpr int kWindowWaitMs = 15000;
// The first tick only clears the start flag; the runs follow within seconds.
constexpr int kResultWaitMs = 60000;
// Started, checking marks each due task as having no result yet within two ticks.
constexpr int kStartWaitMs = 15000;

class MailCheckRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        std::string error;
        ASSERT_TRUE(m_smtp.Start({}, &error)) << error;
        ASSERT_TRUE(m_pop3.Start(true, "", &error)) << error;
        ASSERT_TRUE(m_pop3.AddUser("box", "secret", 1));
        // Installed in this order, SMTP is the first category and POP3 the second.
        ASSERT_EQ(m_dir.Run("kvsmtp", {"/install", "/s"}).code, 0);
        ASSERT_EQ(m_dir.Run("kvpop3", {"/install", "/s"}).code, 0);
        // A console that has started before: the settings sheet does not open by itself.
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
    void Keys(const std::string& window, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            if (key.starts_with("type:")) {
                ASSERT_TRUE(m_display.ReplaceText(window, key.substr(5)));
            } else {
                ASSERT_TRUE(m_display.SendKeys(window, key));
            }
        }
    }
    // The new-task row, the console's name dialog with the category moved down categoryDowns
    // times, then the module's dialog filled by moduleKeys ("type:" entries replace the text of
    // the field that has the focus). What was typed shows only in the task file once OK closed
    // the dialog: when the server is not there, none of the keys arrived, and the task's own
    // row opens the dialog again, as it was, for the same keys.
    void NewTask(const std::string& name, int categoryDowns,
                 const std::vector<std::string>& moduleKeys) {
        // The console may still be busy with the module it ran last: keys sent before it takes
        // input again are lost, so the row is chosen again until the name dialog shows.
        std::string nameDialog;
        for (int attempt = 0; attempt < 3 && nameDialog.empty(); ++attempt) {
            ASSERT_EQ(
                RunCommand({"xdotool", "mousemove", "--window", m_main, "40", "73", "click", "1"})
                    .code,
                0);
            Keys(m_main, {"Home", "Return"});
            nameDialog = m_display.WaitForTitle("新しいタスクの作成", kWindowWaitMs / 3);
        }
        ASSERT_FALSE(nameDialog.empty());
        Keys(nameDialog, {"type:" + name, "Tab"});
        for (int i = 0; i < categoryDowns; ++i) {
            Keys(nameDialog, {"Down"});
        }
        Keys(nameDialog, {"Return"});
        const auto entered = [&] { return Get(name, "Server") == "127.0.0.1"; };
        for (int attempt = 0; attempt < 2 && !entered(); ++attempt) {
            if (attempt > 0) {
                // The new task is the last row.
                Keys(m_main, {"End", "Return"});
            }
            const std::string module = m_display.WaitForTitle(name + " のﾌﾟﾛﾊﾟﾃｨｰ", kWindowWaitMs);
            ASSERT_FALSE(module.empty()) << "the module's dialog did not show";
            Keys(module, moduleKeys);
            ASSERT_TRUE(m_display.WaitUntilGone(module, kWindowWaitMs));
            testing_support::XvfbDisplay::WaitUntil(entered, kWindowWaitMs);
        }
        ASSERT_TRUE(entered()) << Get(name, "Server");
    }
    std::string Get(const std::string& section, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), section, key, "<absent>");
    }
    bool WaitForResult(const std::string& section) const {
        for (int waited = 0; waited < kResultWaitMs; waited += 100) {
            const std::string result = Get(section, "CheckResult");
            if (result != "<absent>" && result != "3") {
                return true;
            }
            platform::SleepMs(100);
        }
        return false;
    }

    // First, so it goes last: a module left waiting in a dialog ends with the test.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvsmtp", "kvsmtp-gui.so", "kvpop3",
                                          "kvpop3-gui.so"};
    AiosmtpdServer m_smtp;
    testing_support::DovecotServer m_pop3;
    platform::ChildProcess m_console;
    std::string m_main;
};

TEST_F(MailCheckRoad, SmtpAndPop3TasksAreMadeAndCheckedByTheConsole) {
    // The server field has the focus; in the SMTP dialog the switch follows the port.
    NewTask("relay", 0,
            {"type:127.0.0.1", "Tab", "type:" + std::to_string(m_smtp.port()), "Tab", "space",
             "alt+u", "type:" + std::string(AiosmtpdServer::kUser), "alt+l",
             "type:" + std::string(AiosmtpdServer::kPassword), "Return"});
    NewTask("mailbox", 1,
            {"type:127.0.0.1", "Tab", "type:" + std::to_string(m_pop3.port()), "alt+u", "type:box",
             "alt+l", "type:secret", "Return"});
    EXPECT_EQ(Get("relay", "Category"), "5");
    EXPECT_EQ(Get("relay", "UseSmtpAuth"), "1");
    EXPECT_EQ(Get("mailbox", "Category"), "6");
    EXPECT_NE(Get("mailbox", "Password"), "<absent>");

    // File menu, "チェックの開始(&C)": done once the task's result moved from what it was.
    const std::string before = Get("relay", "CheckResult");
    ASSERT_TRUE(m_display.Command(
        m_main, {"alt+f", "c"}, [&] { return Get("relay", "CheckResult") != before; },
        kStartWaitMs))
        << "checking did not start";
    ASSERT_TRUE(WaitForResult("relay")) << "no run of the SMTP task";
    ASSERT_TRUE(WaitForResult("mailbox")) << "no run of the POP3 task";
    EXPECT_EQ(Get("relay", "CheckResult"), "1") << Get("relay", "ReusltDescription");
    EXPECT_TRUE(std::regex_match(Get("relay", "ReusltDescription"),
                                 std::regex("Smtp Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No \\d+ : Connect Time \\d+ms")));
    EXPECT_EQ(Get("mailbox", "CheckResult"), "1") << Get("mailbox", "ReusltDescription");
    EXPECT_TRUE(std::regex_match(Get("mailbox", "ReusltDescription"),
                                 std::regex("Pop3 Checking Successful : Server 127\\.0\\.0\\.1 : "
                                            "Port No \\d+ : Connect Time \\d+ms")));
    // The SMTP check logged in and sent no mail.
    const std::vector<std::string> commands = m_smtp.Commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 4),
              (std::vector<std::string>{"EHLO", "AUTH", "RSET", "QUIT"}));
    EXPECT_TRUE(m_smtp.Mails().empty());
}

}  // namespace
