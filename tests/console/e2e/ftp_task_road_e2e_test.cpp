// An FTP task made through the real console and the real kvftp dialogs with real key presses,
// then checked by the console's scheduler against pyftpdlib on loopback.

#include "common/md5.h"
#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/ftp_server.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;
using testing_support::RunCommand;
using Strings = std::vector<std::string>;

// A window that needs a round trip through two processes; a bound, not a timing.
constexpr int kWindowWaitMs = 15000;
// The first tick only clears the start flag; the runs follow within seconds.
constexpr int kResultWaitMs = 60000;
// Started, checking marks each due task as having no result yet within two ticks.
constexpr int kStartWaitMs = 15000;

class FtpRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        ASSERT_TRUE(m_ftp.Start());
        m_ftp.PutFile("pub/data.bin", Content());
        ASSERT_EQ(m_dir.Run("kvftp", {"/install", "/s"}).code, 0);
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
    static std::string Content() {
        return std::string("ftp\r\n\0road\n", 11) + std::string(5000, 'r');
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

    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvftp", "kvftp-gui.so"};
    testing_support::FtpTestServer m_ftp;
    platform::ChildProcess m_console;
    std::string m_main;
};

TEST_F(FtpRoad, TaskWithPassiveModeAndUploadTestIsMadeAndCheckedByTheConsole) {
    // The new-task row, the console's name dialog, then kvftp's dialog.
    ASSERT_EQ(
        RunCommand({"xdotool", "mousemove", "--window", m_main, "40", "73", "click", "1"}).code, 0);
    ASSERT_TRUE(m_display.SendKeys(m_main, "Home"));
    ASSERT_TRUE(m_display.SendKeys(m_main, "Return"));
    const std::string nameDialog = m_display.WaitForTitle("新しいタスクの作成", kWindowWaitMs);
    ASSERT_FALSE(nameDialog.empty());
    ASSERT_TRUE(m_display.ReplaceText(nameDialog, "files"));
    ASSERT_TRUE(m_display.SendKeys(nameDialog, "Return"));
    const std::string module = m_display.WaitForTitle("files のﾌﾟﾛﾊﾟﾃｨｰ", kWindowWaitMs);
    ASSERT_FALSE(module.empty()) << "kvftp's dialog did not show";
    ASSERT_TRUE(m_display.ReplaceText(module, m_ftp.Url("/pub/data.bin")));
    // URL, retries, then the options button.
    ASSERT_TRUE(m_display.SendKeys(module, "Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "space"));
    const std::string options = m_display.WaitForTitle("送信ｵﾌﾟｼｮﾝ設定", kWindowWaitMs);
    ASSERT_FALSE(options.empty()) << "the options dialog did not show";
    // User, password, the upload test (which ticks the delete test), the delete test, passive.
    for (const char* key : {"Tab", "Tab", "space", "Tab", "Tab", "space", "Return"}) {
        ASSERT_TRUE(m_display.SendKeys(options, key));
    }
    ASSERT_TRUE(m_display.WaitUntilGone(options, kWindowWaitMs));
    // Back to the URL field, whose Return is OK.
    ASSERT_TRUE(m_display.SendKeys(module, "shift+Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "shift+Tab"));
    ASSERT_TRUE(m_display.SendKeys(module, "Return"));
    ASSERT_TRUE(m_display.WaitUntilGone(module, kWindowWaitMs));
    // The task is written as the dialog goes, not before it is gone.
    testing_support::XvfbDisplay::WaitUntil([&] { return Get("files", "Category") != "<absent>"; },
                                            kWindowWaitMs);
    EXPECT_EQ(Get("files", "Category"), "4");
    EXPECT_EQ(Get("files", "Server"), "127.0.0.1");
    EXPECT_EQ(Get("files", "Port"), std::to_string(m_ftp.port()));
    EXPECT_EQ(Get("files", "UsePASSIVE"), "1");
    EXPECT_EQ(Get("files", "PutTest"), "1");
    EXPECT_EQ(Get("files", "DelTest"), "1");

    // File menu, "チェックの開始(&C)": done once the task's result moved from what it was.
    const std::string before = Get("files", "CheckResult");
    ASSERT_TRUE(m_display.Command(
        m_main, {"alt+f", "c"}, [&] { return Get("files", "CheckResult") != before; },
        kStartWaitMs))
        << "checking did not start";
    ASSERT_TRUE(WaitForResult("files")) << "no run of the FTP task";
    EXPECT_EQ(Get("files", "CheckResult"), "1");
    EXPECT_EQ(Get("files", "ReusltDescription")
                  .rfind("Ftp Check Successful : Server 127.0.0.1 : Port No " +
                             std::to_string(m_ftp.port()) + " : Connect Time ",
                         0),
              0u)
        << Get("files", "ReusltDescription");
    EXPECT_EQ(ReadFile(m_dir.path() + "work/files.flg"), Content());
    const std::string put = "/pub/" + Md5Hex("data.bin").substr(0, 8) + ".txt";
    const Strings seen = m_ftp.Commands({"USER", "PASV", "RETR", "STOR", "DELE"});
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(Strings(seen.begin(), seen.begin() + 6),
              (Strings{"USER anonymous", "PASV", "RETR /pub/data.bin", "PASV", "STOR " + put,
                       "DELE " + put}));
    EXPECT_FALSE(std::filesystem::exists(m_ftp.root() + put));
}

}  // namespace
