// HTTP and HTTPS tasks made through the real console and the real kvhtml dialog with real key
// presses, then checked by the console's scheduler against servers on loopback.

#include "common/registry_access.h"
#include "console/core/first_boot.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/http_server.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::RunCommand;

// A window that needs a round trip through two processes; a bound, not a timing.
constexpr int kWindowWaitMs = 15000;
// The first tick only clears the start flag; the runs follow within seconds.
constexpr int kResultWaitMs = 60000;
// Started, checking marks each due task as having no result yet within two ticks.
constexpr int kStartWaitMs = 15000;

class HttpRoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
        testing_support::ClearInetEnvironment();
        ASSERT_TRUE(m_ca.Create());
        testing_support::TestCertificateAuthority::ServerCertificate certificate;
        ASSERT_TRUE(m_ca.Issue("127.0.0.1", "20200101000000Z", "20991231000000Z", &certificate));
        ASSERT_TRUE(m_http.Start());
        ASSERT_TRUE(m_https.Start(certificate.certFile, certificate.keyFile));
        // The console hands its environment to the modules it starts.
        setenv("KORVANE_EXTRA_CA_FILE", m_ca.caFile().c_str(), 1);
        ASSERT_EQ(m_dir.Run("kvhtml", {"/install", "/s"}).code, 0);
        // A console that has started before: the settings sheet does not open by itself.
        ASSERT_TRUE(WriteRegDword("FirstBoot", kFirstBootSheetShown));
        ASSERT_TRUE(m_console.Start(std::vector<std::string>{m_dir.ProgramPath("kv")}));
        m_main = m_display.WaitForWindow(m_console.pid(), kWindowWaitMs);
        ASSERT_FALSE(m_main.empty()) << "the console showed no window";
    }
    void TearDown() override {
        testing_support::ClearInetEnvironment();
        if (m_console.pid() > 0 && m_console.IsRunning()) {
            m_console.Kill();
            m_console.Wait();
        }
    }
    // The new-task row, the console's name dialog, then the module's dialog with the URL. The
    // URL shows only in the task file once OK closed the dialog: when it is not there, the
    // task's own row opens the dialog again and the URL is entered once more.
    void NewTask(const std::string& name, const std::string& url) {
        ASSERT_EQ(
            RunCommand({"xdotool", "mousemove", "--window", m_main, "40", "73", "click", "1"}).code,
            0);
        ASSERT_TRUE(m_display.SendKeys(m_main, "Home"));
        ASSERT_TRUE(m_display.SendKeys(m_main, "Return"));
        const std::string nameDialog = m_display.WaitForTitle("新しいタスクの作成", kWindowWaitMs);
        ASSERT_FALSE(nameDialog.empty());
        ASSERT_TRUE(m_display.ReplaceText(nameDialog, name));
        ASSERT_TRUE(m_display.SendKeys(nameDialog, "Return"));
        const auto urlSaved = [&] { return Get(name, "URL") == url; };
        for (int attempt = 0; attempt < 2 && !urlSaved(); ++attempt) {
            if (attempt > 0) {
                // The new task is the last row.
                ASSERT_TRUE(m_display.SendKeys(m_main, "End"));
                ASSERT_TRUE(m_display.SendKeys(m_main, "Return"));
            }
            const std::string module = m_display.WaitForTitle(name + " のﾌﾟﾛﾊﾟﾃｨｰ", kWindowWaitMs);
            ASSERT_FALSE(module.empty()) << "the HTTP module's dialog did not show";
            ASSERT_TRUE(m_display.ReplaceText(module, url));
            ASSERT_TRUE(m_display.SendKeys(module, "Return"));
            ASSERT_TRUE(m_display.WaitUntilGone(module, kWindowWaitMs));
            testing_support::XvfbDisplay::WaitUntil(urlSaved, kWindowWaitMs);
        }
        ASSERT_TRUE(urlSaved()) << Get(name, "URL");
    }
    // File menu, "チェックの開始(&C)": done once the task's result moved from what it was.
    void StartChecking(const std::string& task) {
        const std::string before = Get(task, "CheckResult");
        ASSERT_TRUE(m_display.Command(
            m_main, {"alt+f", "c"}, [&] { return Get(task, "CheckResult") != before; },
            kStartWaitMs))
            << "checking did not start";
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

    testing_support::XvfbDisplay m_display;
    testing_support::TempProgramDir m_dir{"kv", "kvhtml", "kvhtml-gui.so"};
    testing_support::TestCertificateAuthority m_ca;
    testing_support::HttpTestServer m_http;
    testing_support::HttpTestServer m_https;
    platform::ChildProcess m_console;
    std::string m_main;
};

TEST_F(HttpRoad, HttpAndHttpsTasksAreMadeAndCheckedByTheConsole) {
    NewTask("web", m_http.Url("/status/200"));
    NewTask("tls", m_https.Url("/redirect/1"));
    EXPECT_EQ(Get("web", "Server"), "127.0.0.1");
    EXPECT_EQ(Get("web", "Port"), std::to_string(m_http.port()));
    EXPECT_EQ(Get("tls", "URL"), m_https.Url("/redirect/1"));

    StartChecking("web");
    ASSERT_TRUE(WaitForResult("web")) << "no run of the HTTP task";
    ASSERT_TRUE(WaitForResult("tls")) << "no run of the HTTPS task";
    for (const char* task : {"web", "tls"}) {
        SCOPED_TRACE(task);
        EXPECT_EQ(Get(task, "CheckResult"), "1");
        EXPECT_EQ(Get(task, "ReusltDescription")
                      .rfind("Html Check Successful : Http Status HTTP/1.1 200 OK : Server "
                             "127.0.0.1 : Port No ",
                             0),
                  0u)
            << Get(task, "ReusltDescription");
        EXPECT_TRUE(std::filesystem::exists(m_dir.path() + "work/" + task + ".hlg"));
    }
    EXPECT_FALSE(m_http.Requests().empty());
    EXPECT_GE(m_https.Requests().size(), 2u);
}

}  // namespace
