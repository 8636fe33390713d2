// The real kvsmail showing its server dialog on a virtual display, driven with real key presses.

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"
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
    // A program left open by a failed step is not left running.
    void TearDown() override {
        if (m_child && m_child->IsRunning()) {
            m_child->Kill();
            m_child->Wait();
        }
    }
    // Starts kvsmail and returns its window once it shows (empty if none). A program that ends
    // at once because the fresh display did not take its connection yet is started again.
    std::string Start(const std::vector<std::string>& args) {
        std::vector<std::string> argv{m_dir.ProgramPath("kvsmail")};
        argv.insert(argv.end(), args.begin(), args.end());
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_child = std::make_unique<platform::ChildProcess>();
            EXPECT_TRUE(m_child->Start(argv));
            for (int waited = 0; waited < 15000; waited += 250) {
                const std::string window = m_display.WaitForWindow(m_child->pid(), 250);
                if (!window.empty()) {
                    return window;
                }
                if (!m_child->IsRunning()) {
                    break;
                }
            }
        }
        return {};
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
    // A visible window of the program other than known, with the given title when one is given,
    // waiting up to timeoutMs.
    std::string OtherWindow(const std::string& known, int timeoutMs = 5000,
                            const std::string& title = "") {
        for (int waited = 0;; waited += 50) {
            const auto found = testing_support::RunCommand(
                {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(m_child->pid())});
            std::istringstream lines(found.output);
            for (std::string line; std::getline(lines, line);) {
                if (!line.empty() && line != known &&
                    (title.empty() ||
                     testing_support::RunCommand({"xdotool", "getwindowname", line}).output ==
                         title + "\n")) {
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

TEST_F(KvsmailDialog, ConnectionTestTalksToTheServerAndWritesNothing) {
    using testing_support::ReadLine;
    using testing_support::Say;
    testing_support::ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 OK\r\n"), ReadLine(),
                               Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {
        {"scripted server that takes the whole test", server.port()},
        {"dead port", testing_support::FreeLoopbackPort()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::WriteFile(ListFile(),
                                   "[Smtp List]\nSmtpCount=1\nName0=127.0.0.1\n"
                                   "[127.0.0.1]\nPort=" +
                                       std::to_string(c.port) + "\n");
        const std::string before = ReadFile(ListFile());
        const std::string window = Start({"/EditSmtpInfo(127.0.0.1)"});
        ASSERT_FALSE(window.empty());
        // From the name: port, the two option boxes, OK, then the test button.
        for (const char* key : {"Tab", "Tab", "Tab", "Tab", "Tab", "space"}) {
            ASSERT_TRUE(m_display.SendKeys(window, key));
        }
        // The result box has the dialog's caption; the progress window before it has none.
        const std::string box = OtherWindow(window, 15000, "SMTPサーバー情報");
        ASSERT_FALSE(box.empty()) << "the test showed no result";
        ASSERT_TRUE(m_display.SendKeys(box, "Return"));
        for (int i = 0; i < 100 && !OtherWindow(window, 0).empty(); ++i) {
            platform::SleepMs(50);
        }
        ASSERT_TRUE(m_display.SendKeys(window, "Escape"));
        EXPECT_EQ(Finish(), 2);
        EXPECT_EQ(ReadFile(ListFile()), before);
    }
    server.Stop();
    const std::string sent = server.Received();
    EXPECT_EQ(sent.substr(0, 5), "EHLO ");
    EXPECT_NE(sent.find("\r\nRSET\r\nQUIT\r\n"), std::string::npos) << sent;
}

}  // namespace
