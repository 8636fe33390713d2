// The real kvport opening its task dialog and message boxes on a virtual display, driven with
// real key presses as a user would.

#include "common/registry_access.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/child_reaper.h"
#include "tests/support/program_dir.h"
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;

// Every test starts kvport on the fixture's virtual display with its own data file. The test then
// drives any window by sending keys and checks the exit code and the file.
class PortDialog : public ::testing::Test {
protected:
    // Every test here needs the virtual display and xdotool, so the suite is skipped without them.
    void SetUp() override {
        if (!m_display.ready()) {
            GTEST_SKIP() << "Xvfb or xdotool missing";
        }
    }

    // Starts kvport with the switches and returns once its window shows (empty id if none).
    std::string Start(const std::vector<std::string>& args) {
        // The program path comes first, then the switches. WaitForWindow finds the window by the
        // child's pid.
        std::vector<std::string> argv{m_dir.ProgramPath("kvport")};
        argv.insert(argv.end(), args.begin(), args.end());
        m_child = std::make_unique<platform::ChildProcess>();
        EXPECT_TRUE(m_child->Start(argv));
        return m_display.WaitForWindow(m_child->pid());
    }
    // Sends keys until the program ends: under load a key can reach the dialog before it takes
    // input and be lost. Every sequence used here gives the same result when repeated.
    void SendUntilExit(const std::string& window, const std::vector<std::string>& keys) {
        // This makes up to three rounds. Each round sends every key and then waits up to 3 s for
        // the child to exit. If the child is still running after the third round, the method
        // returns quietly and Finish reports the hang.
        for (int attempt = 0; attempt < 3; ++attempt) {
            for (const std::string& key : keys) {
                // "type:" is 5 characters long, so the rest of the entry is typed as text. Any
                // other entry is sent as a key combination.
                if (key.starts_with("type:")) {
                    ASSERT_TRUE(m_display.Type(window, key.substr(5)));
                } else {
                    ASSERT_TRUE(m_display.SendKeys(window, key));
                }
            }
            if (m_child->WaitFor(3000)) {
                return;
            }
        }
    }
    // After 15 s the child is killed and the test fails. -1000 is then returned, a code none of
    // the tests expect.
    int Finish() {
        const auto status = m_child->WaitFor(15000);
        if (!status) {
            m_child->Kill();
            ADD_FAILURE() << "kvport did not end";
            return -1000;
        }
        EXPECT_FALSE(status->signalled);
        return status->code;
    }
    std::string Get(const char* section, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), section, key, "<absent>");
    }
    void Put(const char* section, const char* key, const char* value) {
        ASSERT_TRUE(platform::WriteProfileString(m_dir.DataFile(), section, key, value));
    }

    // First, so it goes last: a module left waiting in a dialog ends with the test.
    testing_support::ChildReaper m_reaper;
    testing_support::XvfbDisplay m_display;
    // Every test gets a fresh program directory and data file.
    testing_support::TempProgramDir m_dir{"kvport", "kvport-gui.so"};
    std::unique_ptr<platform::ChildProcess> m_child;
};

// Return accepts the dialog with its defaults. The saved section must match this list in order,
// with no TimeOut key and no other keys.
TEST_F(PortDialog, NewTaskAcceptedWithDefaultsIsSavedExactly) {
    const std::string window = Start({"/NewTaskName(web)"});
    ASSERT_FALSE(window.empty());
    SendUntilExit(window, {"Return"});
    EXPECT_EQ(Finish(), 0);

    const auto document = platform::LoadProfile(m_dir.DataFile());
    std::vector<std::pair<std::string, std::string>> expected{
        {"EnableTask", "1"}, {"Category", "2"},   {"Server", "localhost"},     {"Port", "80"},
        {"Interval", "3"},   {"RetryCount", "2"}, {"TroubleAction", "14"}};
    EXPECT_EQ(document->Entries("web"), expected);
}

// The seeded keys that the dialog does not show, such as OtherAccount, must survive the save.
// CurrentAction is removed because the server changed.
TEST_F(PortDialog, EditedServerIsSavedAndEndsTheTroubleState) {
    for (auto [key, value] : {std::pair{"EnableTask", "1"}, {"Category", "2"},
                              {"Server", "old.example"}, {"Port", "8080"}, {"Interval", "5"},
                              {"RetryCount", "3"}, {"TroubleAction", "30"},
                              {"CurrentAction", "1"}, {"OtherAccount", "ops@example.test"}}) {
        Put("db", key, value);
    }
    const std::string window = Start({"/EditTaskName(db)"});
    ASSERT_FALSE(window.empty());
    // The server field has the focus when the dialog opens.
    SendUntilExit(window, {"ctrl+a", "type:new.example", "Return"});
    EXPECT_EQ(Finish(), 0);

    EXPECT_EQ(Get("db", "Server"), "new.example");
    EXPECT_EQ(Get("db", "CurrentAction"), "<absent>");
    EXPECT_EQ(Get("db", "Port"), "8080");
    EXPECT_EQ(Get("db", "Interval"), "5");
    EXPECT_EQ(Get("db", "RetryCount"), "3");
    EXPECT_EQ(Get("db", "TroubleAction"), "30");
    EXPECT_EQ(Get("db", "OtherAccount"), "ops@example.test");
}

// Escape must give exit code 2 for both a new task and an edited one. The file must stay byte for
// byte unchanged.
TEST_F(PortDialog, CancelWritesNothing) {
    for (auto [key, value] : {std::pair{"EnableTask", "1"}, {"Server", "a.example"},
                              {"Port", "80"}, {"Interval", "3"}, {"RetryCount", "2"},
                              {"TroubleAction", "14"}}) {
        Put("kept", key, value);
    }
    // The snapshot is taken once, so the second pass also shows that the first pass wrote nothing.
    const std::string before = ReadFile(m_dir.DataFile());
    for (const char* args : {"/NewTaskName(fresh)", "/EditTaskName(kept)"}) {
        SCOPED_TRACE(args);
        const std::string window = Start({args});
        ASSERT_FALSE(window.empty());
        SendUntilExit(window, {"Escape"});
        EXPECT_EQ(Finish(), 2);
        EXPECT_EQ(ReadFile(m_dir.DataFile()), before);
    }
}

// No window is awaited here: the program has to exit with -9 without opening a dialog.
TEST_F(PortDialog, EditingAMissingTaskShowsNoDialog) {
    m_child = std::make_unique<platform::ChildProcess>();
    ASSERT_TRUE(m_child->Start(
        std::vector<std::string>{m_dir.ProgramPath("kvport"), "/EditTaskName(nothing)"}));
    EXPECT_EQ(Finish(), -9);
}

TEST_F(PortDialog, WithoutADisplayTheDialogModesFailVisibly) {
    // This changes the test process's own environment, which the child inherits when it starts.
    unsetenv("DISPLAY");
    m_child = std::make_unique<platform::ChildProcess>();
    ASSERT_TRUE(m_child->Start(
        std::vector<std::string>{m_dir.ProgramPath("kvport"), "/NewTaskName(x)"}));
    // Without a display the dialog mode exits with -11, and nothing is saved for the task.
    EXPECT_EQ(Finish(), -11);
    EXPECT_EQ(Get("x", "Server"), "<absent>");
}

// Without /s, install opens a message box. Return dismisses it, and the module is then found
// registered.
TEST_F(PortDialog, InstallWithoutSilentSwitchShowsTheCompletionMessage) {
    const std::string window = Start({"/install"});
    ASSERT_FALSE(window.empty()) << "no message box";
    SendUntilExit(window, {"Return"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvport");
}

}  // namespace
