// The real kvsmtp and kvpop3 opening their new-task dialogs on a virtual display, driven with
// real key presses as a user would.

#include "common/credential.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Under load a key can reach a dialog before it takes input; a settled dialog loses none.
constexpr int kSettleMs = 1000;

class MailDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }
    std::string Start(const std::string& program, const std::string& task) {
        EXPECT_TRUE(m_child.Start({m_dir.ProgramPath(program), "/NewTaskName(" + task + ")"}));
        const std::string window = m_display.WaitForWindow(m_child.pid());
        platform::SleepMs(kSettleMs);
        return window;
    }
    void Keys(const std::string& window, const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            if (key.starts_with("type:")) {
                ASSERT_TRUE(m_display.Type(window, key.substr(5)));
            } else {
                ASSERT_TRUE(m_display.SendKeys(window, key));
            }
        }
    }
    int Finish() {
        const auto status = m_child.WaitFor(15000);
        if (!status) {
            m_child.Kill();
            ADD_FAILURE() << "the module did not end";
            return -1000;
        }
        EXPECT_FALSE(status->signalled);
        return status->code;
    }
    Entries Saved(const std::string& task) const {
        const auto document = platform::LoadProfile(m_dir.DataFile());
        return document ? document->Entries(task) : Entries{};
    }

    // First, so it goes last: a module left waiting in a dialog ends with the test.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kvsmtp", "kvsmtp-gui.so", "kvpop3", "kvpop3-gui.so"};
    platform::ChildProcess m_child;
};

TEST_F(MailDialog, SmtpTaskWithLoginIsRefusedUntilBothCredentialsAreTyped) {
    const std::string window = Start("kvsmtp", "relay");
    ASSERT_FALSE(window.empty());
    // The server field has the focus and the switch follows the port. Space ticks it at once
    // (its accelerator clicks only after an animation); the two fields go by their accelerators.
    Keys(window,
         {"ctrl+a", "type:smtp.example.jp", "Tab", "ctrl+a", "type:587", "Tab", "space", "Return"});
    const std::string refusal = m_display.WaitForOtherWindow(m_child.pid(), window, 15000);
    ASSERT_FALSE(refusal.empty()) << "no message for the missing credentials";
    Keys(refusal, {"Return"});
    ASSERT_TRUE(m_display.WaitUntilGone(refusal));
    Keys(window, {"alt+u", "type:tim", "alt+l", "type:secret", "Return"});
    EXPECT_EQ(Finish(), 0);
    const Entries expected{{"EnableTask", "1"},
                           {"Category", "5"},
                           {"Server", "smtp.example.jp"},
                           {"Port", "587"},
                           {"Interval", "3"},
                           {"RetryCount", "2"},
                           {"TroubleAction", "14"},
                           {"UseSmtpAuth", "1"},
                           {"Account", EncodeCredential("tim", "Account")},
                           {"Password", EncodeCredential("secret", "Password")}};
    EXPECT_EQ(Saved("relay"), expected);
}

TEST_F(MailDialog, Pop3TaskIsSavedWithBothCredentialsScrambled) {
    const std::string window = Start("kvpop3", "box");
    ASSERT_FALSE(window.empty());
    Keys(window, {"alt+u", "ctrl+a", "type:tim", "alt+l", "ctrl+a", "type:secret", "Return"});
    EXPECT_EQ(Finish(), 0);
    const Entries expected{{"EnableTask", "1"},
                           {"Category", "6"},
                           {"Server", "localhost"},
                           {"Port", "110"},
                           {"Interval", "3"},
                           {"RetryCount", "2"},
                           {"TroubleAction", "14"},
                           {"Account", EncodeCredential("tim", "Account")},
                           {"Password", EncodeCredential("secret", "Password")}};
    EXPECT_EQ(Saved("box"), expected);
}

}  // namespace
