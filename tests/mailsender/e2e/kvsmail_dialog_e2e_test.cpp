// The real kvsmail showing its server dialog on a virtual display, driven with real key presses.

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;

class KvsmailDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }
    std::string Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{m_dir.ProgramPath("kvsmail")};
        argv.insert(argv.end(), args.begin(), args.end());
        m_child = std::make_unique<platform::ChildProcess>();
        EXPECT_TRUE(m_child->Start(argv));
        return m_display.WaitForWindow(m_child->pid());
    }
    int Finish() {
        const auto status = m_child->WaitFor(15000);
        if (!status) {
            m_child->Kill();
            ADD_FAILURE() << "kvsmail did not end";
            return -1000;
        }
        EXPECT_FALSE(status->signalled);
        return status->code;
    }
    // A visible window of the program other than known, waiting up to timeoutMs.
    std::string OtherWindow(const std::string& known, int timeoutMs = 5000) {
        for (int waited = 0;; waited += 50) {
            const auto found = testing_support::RunCommand(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_child->pid())});
            std::istringstream lines(found.output);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line != known) {
                    return line;
                }
            }
            if (waited >= timeoutMs) {
                return "";
            }
            platform::SleepMs(50);
        }
    }
    std::string ListFile() const { return m_dir.path() + "korvanet.kvs"; }

    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kvsmail", "kvsmail-gui.so"};
    std::unique_ptr<platform::ChildProcess> m_child;
};

TEST_F(KvsmailDialog, NewServerTypedAndAcceptedIsSavedAndListed) {
    const std::string window = Start({"/NewSmtpInfo"});
    ASSERT_FALSE(window.empty());
    // The name field has the focus; Tab leads to the port.
    ASSERT_TRUE(m_display.Type(window, "mail.example.com"));
    ASSERT_TRUE(m_display.SendKeys(window, "Tab"));
    ASSERT_TRUE(m_display.SendKeys(window, "ctrl+a"));
    ASSERT_TRUE(m_display.Type(window, "2525"));
    ASSERT_TRUE(m_display.SendKeys(window, "Return"));
    EXPECT_EQ(Finish(), 0);
    const std::string list = ListFile();
    EXPECT_EQ(platform::ReadProfileString(list, "Smtp List", "SmtpCount", ""), "1");
    EXPECT_EQ(platform::ReadProfileString(list, "Smtp List", "Name0", ""), "mail.example.com");
    EXPECT_EQ(platform::ReadProfileString(list, "mail.example.com", "Port", ""), "2525");
}

TEST_F(KvsmailDialog, ListedNameIsRefusedAndCancelLeavesTheFileByteIdentical) {
    testing_support::WriteFile(ListFile(),
                               "[Smtp List]\nSmtpCount=1\nName0=Mail.Example.com\n"
                               "[Mail.Example.com]\nPort=25\n");
    const std::string before = ReadFile(ListFile());
    const std::string window = Start({"/NewSmtpInfo"});
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(m_display.Type(window, "mail.example.com"));
    ASSERT_TRUE(m_display.SendKeys(window, "Return"));
    // The refusal is a message box of its own; Return closes it and the dialog stays.
    const std::string box = OtherWindow(window);
    ASSERT_FALSE(box.empty()) << "no message box";
    ASSERT_TRUE(m_display.SendKeys(box, "Return"));
    for (int i = 0; i < 100 && !OtherWindow(window, 0).empty(); ++i) {
        platform::SleepMs(50);
    }
    EXPECT_FALSE(m_child->WaitFor(0)) << "the dialog closed with the refusal";
    ASSERT_TRUE(m_display.SendKeys(window, "Escape"));
    EXPECT_EQ(Finish(), 2);
    EXPECT_EQ(ReadFile(ListFile()), before);

    Start({"/EditSmtpInfo(Mail.Example.com)"});
    ASSERT_TRUE(m_display.SendKeys(m_display.WaitForWindow(m_child->pid()), "Escape"));
    EXPECT_EQ(Finish(), 2);
    EXPECT_EQ(ReadFile(ListFile()), before);
}

}  // namespace
