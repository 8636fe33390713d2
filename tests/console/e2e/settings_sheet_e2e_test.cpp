// The settings sheet in the real console on a virtual display, driven by real key presses: it
// opens by itself at a first start, from the Tools menu later, saves on OK and undoes on Cancel.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/child_reaper.h"
#include "tests/support/command.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;
using testing_support::RunCommand;

constexpr int kWindowWaitMs = 15000;
const std::string kSheetTitle = "障害検知時の基本設定";

class SettingsSheetRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        ASSERT_EQ(m_dir.Run("kvport", {"/install", "/s"}).code, 0);
    }
    void TearDown() override {
        if (m_console.pid() > 0 && m_console.IsRunning()) {
            m_console.Kill();
            m_console.Wait();
        }
    }
    void StartConsole() {
        ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
        m_main = m_display.WaitForWindow(m_console.pid(), kWindowWaitMs);
        ASSERT_FALSE(m_main.empty()) << "the console showed no window";
    }
    // The visible window whose title is name; empty when none shows in time.
    static std::string WaitForTitle(const std::string& name) {
        for (int waited = 0; waited < kWindowWaitMs; waited += 50) {
            const auto found =
                RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"});
            if (found.code == 0 && !found.output.empty()) {
                platform::SleepMs(300);  // a window takes keys a moment after it is mapped
                return found.output.substr(0, found.output.find('\n'));
            }
            platform::SleepMs(50);
        }
        return {};
    }
    static bool Gone(const std::string& name) {
        for (int waited = 0; waited < kWindowWaitMs; waited += 50) {
            if (RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"})
                    .output.empty()) {
                return true;
            }
            platform::SleepMs(50);
        }
        return false;
    }
    // Tools > Settings, as the operator opens it from the keyboard.
    std::string OpenSheetFromMenu() {
        RunCommand({"xdotool", "mousemove", "--window", m_main, "200", "200", "click", "1"});
        const auto shown = [] {
            return !RunCommand(
                        {"xdotool", "search", "--onlyvisible", "--name", "^" + kSheetTitle + "$"})
                        .output.empty();
        };
        if (!m_display.Command(m_main, {"alt+t", "o"}, shown, kWindowWaitMs)) {
            return {};
        }
        return WaitForTitle(kSheetTitle);
    }
    // A button pressed by its accelerator clicks after a short animation.
    static bool Settle() {
        platform::SleepMs(500);
        return true;
    }
    std::string Account() const { return m_dir.path() + "korvanet.kvm"; }

    // First, so it goes last: every child ends with the test, however the test ends.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvport", "kvport-gui.so", "kvsmail",
                                          "kvsmail-gui.so"};
    platform::ChildProcess m_console;
    std::string m_main;
};

TEST_F(SettingsSheetRoad, TheFirstStartOpensTheSheetByItselfAndALaterStartDoesNot) {
    StartConsole();
    const std::string sheet = WaitForTitle(kSheetTitle);
    ASSERT_FALSE(sheet.empty()) << "the sheet did not open at the first start";
    EXPECT_EQ(ReadRegDword("FirstBoot", 0), kFirstBootSheetShown);
    ASSERT_TRUE(m_display.SendKeys(sheet, "Escape"));
    ASSERT_TRUE(Gone(kSheetTitle));
    m_console.Kill();
    m_console.Wait();

    StartConsole();
    platform::SleepMs(2000);  // past the moment the sheet would open
    EXPECT_TRUE(
        RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + kSheetTitle + "$"})
            .output.empty());
}

TEST_F(SettingsSheetRoad, ASenderTypedAndOkIsSavedAndEditsCancelledLeaveTheFile) {
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    StartConsole();
    std::string sheet = OpenSheetFromMenu();
    ASSERT_FALSE(sheet.empty()) << "Tools > Settings opened no sheet";
    // Ctrl+Tab to the mail account page, Alt+F into the sender, Alt+T into the recipient
    // field, Alt+A adds it, Enter is OK.
    const auto editAccount = [this](const std::string& window, const std::string& sender,
                                    const std::string& recipient) {
        return m_display.SendKeys(window, "ctrl+Tab") && m_display.SendKeys(window, "alt+f") &&
               m_display.ReplaceText(window, sender) && m_display.SendKeys(window, "alt+t") &&
               m_display.Type(window, recipient) && m_display.SendKeys(window, "alt+a") && Settle();
    };
    ASSERT_TRUE(editAccount(sheet, "kv@example.jp", "ops@example.jp"));
    ASSERT_TRUE(m_display.SendKeys(sheet, "Return"));
    ASSERT_TRUE(Gone(kSheetTitle));
    EXPECT_EQ(ReadFile(Account()),
              "[Mail Account]\nMailFrom=kv@example.jp\nRcptTo=ops@example.jp\n");
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "korvanet.ud1"));

    // The same keys, then Cancel: the file stays as OK left it.
    const std::string before = ReadFile(Account());
    sheet = OpenSheetFromMenu();
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(editAccount(sheet, "other@example.jp", "more@example.jp"));
    ASSERT_TRUE(m_display.SendKeys(sheet, "Escape"));
    ASSERT_TRUE(Gone(kSheetTitle));
    EXPECT_EQ(ReadFile(Account()), before);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "korvanet.ud1"));
}

// Enter in the recipient field while it holds an address adds it, as Add does, and the sheet
// stays open; Enter with the field empty is OK.
TEST_F(SettingsSheetRoad, EnterInTheRecipientFieldAddsTheAddressAndAnEmptyFieldIsOk) {
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    StartConsole();
    const std::string sheet = OpenSheetFromMenu();
    ASSERT_FALSE(sheet.empty()) << "Tools > Settings opened no sheet";
    ASSERT_TRUE(m_display.SendKeys(sheet, "ctrl+Tab") && m_display.SendKeys(sheet, "alt+t") &&
                m_display.Type(sheet, "ops@example.jp") && m_display.SendKeys(sheet, "Return"));
    platform::SleepMs(500);  // a sheet closed by the key would be gone by now
    ASSERT_FALSE(
        RunCommand({"xdotool", "search", "--onlyvisible", "--name", "^" + kSheetTitle + "$"})
            .output.empty())
        << "Enter in the recipient field closed the sheet";
    ASSERT_TRUE(m_display.Type(sheet, "dev@example.jp") && m_display.SendKeys(sheet, "KP_Enter"));
    platform::SleepMs(500);
    ASSERT_TRUE(m_display.SendKeys(sheet, "Return"));
    ASSERT_TRUE(Gone(kSheetTitle));
    EXPECT_EQ(ReadFile(Account()),
              "[Mail Account]\nMailFrom=\nRcptTo=dev@example.jp;ops@example.jp\n");
}

TEST_F(SettingsSheetRoad, AServerAddedThroughTheMailSenderIsListedAndCancelUndoesIt) {
    const std::string list = m_dir.path() + "korvanet.kvs";
    testing_support::WriteFile(list, "[Smtp List]\r\nSmtpCount=1\r\nName0=first.example\r\n");
    const std::string before = ReadFile(list);
    ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
    StartConsole();
    std::string sheet = OpenSheetFromMenu();
    ASSERT_FALSE(sheet.empty());
    // Add on the first page starts the mail sender's own server dialog and waits for it.
    ASSERT_TRUE(m_display.SendKeys(sheet, "alt+a"));
    const std::string dialog = WaitForTitle("SMTPサーバー情報");
    ASSERT_FALSE(dialog.empty()) << "the mail sender's dialog did not open";
    // The mail sender's own process: its dialog stays above the sheet that waits for it and
    // carries the application's icon.
    EXPECT_EQ(m_display.TransientFor(dialog), sheet);
    EXPECT_FALSE(m_display.WindowIconSizes(dialog).empty());
    ASSERT_TRUE(m_display.Type(dialog, "second.example"));
    ASSERT_TRUE(m_display.SendKeys(dialog, "Return"));
    ASSERT_TRUE(Gone("SMTPサーバー情報"));
    // The mail sender wrote the file; the sheet's Cancel takes it back.
    for (int waited = 0;
         waited < kWindowWaitMs && ReadFile(list).find("second.example") == std::string::npos;
         waited += 50) {
        platform::SleepMs(50);
    }
    ASSERT_NE(ReadFile(list).find("Name1=second.example"), std::string::npos);
    ASSERT_TRUE(m_display.SendKeys(sheet, "Escape"));
    ASSERT_TRUE(Gone(kSheetTitle));
    EXPECT_EQ(ReadFile(list), before);
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "korvanet.ud0"));

    // Added again and confirmed with OK: the list keeps it, in the order shown.
    sheet = OpenSheetFromMenu();
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(m_display.SendKeys(sheet, "alt+a"));
    const std::string again = WaitForTitle("SMTPサーバー情報");
    ASSERT_FALSE(again.empty());
    ASSERT_TRUE(m_display.Type(again, "second.example"));
    ASSERT_TRUE(m_display.SendKeys(again, "Return"));
    ASSERT_TRUE(Gone("SMTPサーバー情報"));
    platform::SleepMs(300);
    ASSERT_TRUE(m_display.SendKeys(sheet, "Return"));
    ASSERT_TRUE(Gone(kSheetTitle));
    const std::string saved = ReadFile(list);
    EXPECT_NE(saved.find("SmtpCount=2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Name0=first.example"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Name1=second.example"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[second.example]"), std::string::npos) << saved;
}

}  // namespace
