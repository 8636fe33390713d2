// The real kvhtml opening its task dialog on a virtual display, driven with real key presses.

#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class HttpDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }

    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kvhtml", "kvhtml-gui.so"};
};

TEST_F(HttpDialog, NewTaskTypedByTheUserIsSavedWithServerAndPortFromItsUrl) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({m_dir.ProgramPath("kvhtml"), "/NewTaskName(web)"}));
    const std::string window = m_display.WaitForWindow(child.pid());
    ASSERT_FALSE(window.empty());
    // The URL field has the focus with "http://" selected: the typed URL replaces it. A key
    // lost while the dialog starts under load is made up by repeating the whole sequence.
    for (int attempt = 0; attempt < 3 && !child.WaitFor(0); ++attempt) {
        ASSERT_TRUE(m_display.SendKeys(window, "ctrl+a"));
        ASSERT_TRUE(m_display.Type(window, "http://www.example.jp:8080/index.html?a=1"));
        ASSERT_TRUE(m_display.SendKeys(window, "Return"));
        if (child.WaitFor(3000)) {
            break;
        }
    }
    const auto status = child.WaitFor(15000);
    if (!status) {
        child.Kill();
        FAIL() << "kvhtml did not end";
    }
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, 0);

    const auto document = platform::LoadProfile(m_dir.DataFile());
    ASSERT_TRUE(document);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"EnableTask", "1"},
        {"Category", "3"},
        {"Server", "www.example.jp"},
        {"Port", "8080"},
        {"Interval", "3"},
        {"RetryCount", "2"},
        {"TimeOut", "30"},
        {"TroubleAction", "14"},
        {"URL", "http://www.example.jp:8080/index.html?a=1"},
        {"UsePOST", "0"}};
    EXPECT_EQ(document->Entries("web"), expected);
}

}  // namespace
