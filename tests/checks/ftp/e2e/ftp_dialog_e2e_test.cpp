// The real kvftp opening its task dialog on a virtual display, driven with real key presses.

#include "common/credential.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FtpDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }

    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kvftp", "kvftp-gui.so"};
};

TEST_F(FtpDialog, NewTaskTypedByTheUserIsSavedWithTheAnonymousLoginScrambled) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({m_dir.ProgramPath("kvftp"), "/NewTaskName(files)"}));
    const std::string window = m_display.WaitForWindow(child.pid());
    ASSERT_FALSE(window.empty());
    // The URL field has the focus with "ftp://" selected: the typed URL replaces it. A key lost
    // while the dialog starts under load is made up by repeating the whole sequence.
    for (int attempt = 0; attempt < 3 && !child.WaitFor(0); ++attempt) {
        ASSERT_TRUE(m_display.SendKeys(window, "ctrl+a"));
        ASSERT_TRUE(m_display.Type(window, "ftp://ftp.example.jp:2121/pub/a.zip"));
        ASSERT_TRUE(m_display.SendKeys(window, "Return"));
        if (child.WaitFor(3000)) {
            break;
        }
    }
    const auto status = child.WaitFor(15000);
    if (!status) {
        child.Kill();
        FAIL() << "kvftp did not end";
    }
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);

    const auto document = platform::LoadProfile(m_dir.DataFile());
    ASSERT_TRUE(document);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"EnableTask", "1"},
        {"Category", "4"},
        {"Server", "ftp.example.jp"},
        {"Port", "2121"},
        {"Interval", "3"},
        {"RetryCount", "2"},
        {"TroubleAction", "14"},
        {"URL", "ftp://ftp.example.jp:2121/pub/a.zip"},
        {"UsePASSIVE", "0"},
        {"PutTest", "0"},
        {"DelTest", "0"},
        {"UserID", EncodeCredential("anonymous", "UserID")},
        {"Password", EncodeCredential("Duvodo@", "Password")}};
    EXPECT_EQ(document->Entries("files"), expected);
}

}  // namespace
