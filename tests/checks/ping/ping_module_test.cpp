// The real kvping program in a program directory of its own: switches and exit codes, the result
// write, eight runs at once in one namespace, and the console's run bound on a slow run.

#include "common/registry_access.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/net_lab.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::EchoResponder;
using testing_support::NetLab;
using testing_support::ReadFile;

// Every test gets a fresh copy of kvping in its own program directory and a data file of its own.
// Tasks are added with AddTask and their results read back from that file.
class PingModule : public ::testing::Test {
protected:
    void SetUp() override {
        // The program opens raw ICMP sockets, which fail when the effective user is not root, so
        // the whole suite is skipped instead of failing.
        if (geteuid() != 0) {
            GTEST_SKIP() << "raw ICMP sockets need root";
        }
    }
    // echoes becomes RetryCount = echoes - 1, so the default of 4 writes RetryCount 3 and gives
    // the "Sent=4" checked below. timeOut is the time-out of each echo in seconds, as the slow-run
    // test shows.
    void AddTask(const std::string& name, const std::string& server, int echoes = 4,
                 int timeOut = 1) {
        ASSERT_TRUE(platform::EditProfile(m_dir.DataFile(), [&](platform::ProfileDocument& doc) {
            // The first element is given an explicit pair type so the braced list deduces a single
            // element type. That lets the const char* values and the std::string values of server
            // and to_string sit in the same list.
            for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                      {"Category", "1"},
                                      {"Server", server},
                                      {"Port", "-1"},
                                      {"Interval", "3"},
                                      {"RetryCount", std::to_string(echoes - 1)},
                                      {"TimeOut", std::to_string(timeOut)},
                                      {"TroubleAction", "14"}}) {
                doc.Set(name, key, value);
            }
            return true;
        }));
    }
    // A key that is missing reads as "<absent>", which keeps a section the run never wrote
    // distinct from an empty value.
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    // Death by a signal is reported as a failure. In that case code holds the signal number rather
    // than an exit code.
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvping", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }
    // Builds a full argv with the program path first, for lab.InNamespace and ChildProcess; Run
    // instead names the program separately.
    std::vector<std::string> RunArgs(const std::string& task) const {
        return {m_dir.ProgramPath("kvping"), "/TaskName(" + task + ")"};
    }

    testing_support::TempProgramDir m_dir{"kvping"};
};

// The rows run in order against one shared data file. "Host 1" checks that a name containing a
// space passes through intact.
TEST_F(PingModule, SwitchesGiveTheirExitCodes) {
    AddTask("Host 1", "127.0.0.1", 3);
    AddTask("ab", "127.0.0.1", 3);
    const struct {
        const char* name;
        std::vector<std::string> args;
        int exitCode;
    } rows[] = {
        {"no arguments", {}, -10},
        {"empty task name", {"/TaskName()"}, -10},
        {"lower-case task switch", {"/taskname(Host 1)"}, -10},
        {"silent alone runs the task +", {"/s"}, -9},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"missing closing parenthesis", {"/TaskName(abc"}, 0},
        {"task run", {"/TaskName(Host 1)"}, 0},
        {"edit of a missing task", {"/EditTaskName(nothing)"}, -9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A snapshot is taken before each row. A row that exits with a nonzero code must leave the
        // data file byte for byte unchanged.
        const std::string before = ReadFile(m_dir.DataFile());
        EXPECT_EQ(Run(row.args), row.exitCode);
        if (row.exitCode != 0) {
            EXPECT_EQ(ReadFile(m_dir.DataFile()), before) << "the data file was touched";
        }
    }
    EXPECT_EQ(Result("Host 1", "CheckResult"), "1");
    EXPECT_EQ(Result("ab", "CheckResult"), "1");
}

// Two sections share the file, and only "up" is run. "localhost" must show in the result text with
// its resolved address.
TEST_F(PingModule, RunWritesTheResultOfItsOwnSectionOnly) {
    AddTask("up", "localhost");
    AddTask("other", "127.0.0.1");
    ASSERT_EQ(Run({"/TaskName(up)"}), 0);
    EXPECT_EQ(Result("up", "CheckResult"), "1");
    // regex_match has to cover the whole value. The round-trip times vary from run to run, so only
    // their form is checked.
    EXPECT_TRUE(std::regex_match(
        Result("up", "ReusltDescription"),
        std::regex("Pinging localhost \\[127\\.0\\.0\\.1\\] with 32 bytes of data: Sent=4 "
                   "Received=4 Lost=0 \\(0% loss\\) Minimum=\\d+ms Maximum=\\d+ms "
                   "Average=\\d+ms TTL=64")))
        << Result("up", "ReusltDescription");
    // "<absent>" shows that the run wrote no key of any kind into the other task's section.
    EXPECT_EQ(Result("other", "CheckResult"), "<absent>");
}

// Without TimeOut the task fails to load. It gets the same -9 as a missing task, and no result is
// written.
TEST_F(PingModule, TaskWithoutTimeOutCannotBeRun) {
    AddTask("t", "127.0.0.1");
    ASSERT_TRUE(platform::DeleteProfileKey(m_dir.DataFile(), "t", "TimeOut"));
    EXPECT_EQ(Run({"/TaskName(t)"}), -9);
    EXPECT_EQ(Result("t", "CheckResult"), "<absent>");
}

TEST_F(PingModule, EightRunsAtOnceEachCountOnlyTheirOwnReplies) {
    NetLab lab;
    if (!lab.ready()) {
        GTEST_SKIP() << lab.reason();
    }
    // One namespace with raw sockets only (the default group range): every run sees every
    // reply. Eight loopback targets, each losing its own share.
    const char* drops[] = {"", "numgen inc mod 2 == 0", "", "numgen inc mod 4 != 0",
                           "", "numgen inc mod 2 == 0", "", "numgen inc mod 4 != 0"};
    // Each rule keeps its own numgen counter, starting at 0. With "mod 2 == 0", echoes 1 and 3 are
    // dropped and 2 of 4 arrive. With "mod 4 != 0", only the first of the four passes, so 1 of 4
    // arrives.
    const char* counts[] = {"Received=4 Lost=0", "Received=2 Lost=2", "Received=4 Lost=0",
                            "Received=1 Lost=3", "Received=4 Lost=0", "Received=2 Lost=2",
                            "Received=4 Lost=0", "Received=1 Lost=3"};
    // One table and one input-hook chain are created first. The per-target rules below are then
    // appended to this single shell command.
    std::string rules =
        "nft add table ip t && nft 'add chain ip t in { type filter hook input priority 0; }'";
    for (int i = 0; i < 8; ++i) {
        // An empty string in drops adds no rule, so that target answers all four echoes.
        if (*drops[i] != '\0') {
            rules += " && nft add rule ip t in ip daddr 127.0.0." + std::to_string(i + 1) +
                     " icmp type echo-request " + drops[i] + " drop";
        }
        AddTask("t" + std::to_string(i), "127.0.0." + std::to_string(i + 1));
    }
    // The steps are joined with &&, so a failing nft step ends the command. The rules are in place
    // in the client namespace before any run starts.
    ASSERT_TRUE(lab.Shell(lab.client(), rules));
    std::vector<std::unique_ptr<platform::ChildProcess>> runs;
    // All eight processes are started before any wait, so their echoes and replies overlap in the
    // one namespace.
    for (int i = 0; i < 8; ++i) {
        runs.push_back(std::make_unique<platform::ChildProcess>());
        ASSERT_TRUE(
            runs.back()->Start(lab.InNamespace(lab.client(), RunArgs("t" + std::to_string(i)))));
    }
    // The processes are waited on in index order. The order has no effect on the results, because
    // each run is judged only by the text in its own section.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const platform::ExitStatus status = runs[i]->Wait();
        EXPECT_EQ(status.code, 0);
        const std::string text = Result("t" + std::to_string(i), "ReusltDescription");
        EXPECT_NE(text.find(std::string("Sent=4 ") + counts[i]), std::string::npos) << text;
    }
}

TEST_F(PingModule, MinimumIsTheShortestRoundTripOfATargetThatAnswersLate) {
    NetLab lab;
    if (!lab.ready()) {
        GTEST_SKIP() << lab.reason();
    }
    // The server's kernel stays silent and a responder answers every echo 30 ms late, so no
    // round trip can be shorter than that.
    ASSERT_TRUE(lab.Sysctl(lab.server(), "net.ipv4.icmp_echo_ignore_all", "1"));
    EchoResponder responder(lab, lab.server(), 30);
    ASSERT_TRUE(responder.ready());
    // The two-second time-out keeps a 30 ms delay far inside each echo's wait.
    AddTask("late", NetLab::kServerAddress, 4, 2);
    platform::ChildProcess run;
    ASSERT_TRUE(run.Start(lab.InNamespace(lab.client(), RunArgs("late"))));
    EXPECT_EQ(run.Wait().code, 0);
    const std::string text = Result("late", "ReusltDescription");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match,
        std::regex("Sent=4 Received=4 Lost=0 \\(0% loss\\) Minimum=(\\d+)ms Maximum=\\d+ms")))
        << text;
    EXPECT_GE(std::stoi(match[1]), 30) << text;
    // The responder is stopped before answered() is read, so the count is final. Four answers
    // means one per echo and no extra requests.
    responder.Stop();
    EXPECT_EQ(responder.answered(), 4);
}

TEST_F(PingModule, ConsoleBoundLetsASlowRunFinishAndStopsOneThatOutlivesIt) {
    NetLab lab;
    if (!lab.ready()) {
        GTEST_SKIP() << lab.reason();
    }
    // The server is silenced and no responder is started, so every echo runs out its full
    // time-out.
    ASSERT_TRUE(lab.Sysctl(lab.server(), "net.ipv4.icmp_echo_ignore_all", "1"));
    // Four echoes that each wait their whole second.
    AddTask("slow", NetLab::kServerAddress, 4, 1);
    // The bound is taken from the task as the console loads it, and MaxRunDurationMs turns that
    // record into milliseconds.
    CTaskRecord record;
    record.m_taskName = "slow";
    ASSERT_TRUE(record.LoadTask());
    std::string text;
    // end starts as StartFailed, so Done can only come from RunAndWait setting it.
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    EXPECT_TRUE(RunAndWait(lab.InNamespace(lab.client(), RunArgs("slow")), MaxRunDurationMs(record),
                           nullptr, &text, &end));
    EXPECT_EQ(end, ModuleRunEnd::Done);
    // When every echo times out, CheckResult is 0. rfind(..., 0) == 0 checks that the description
    // starts with that text.
    EXPECT_EQ(Result("slow", "CheckResult"), "0");
    EXPECT_EQ(Result("slow", "ReusltDescription").rfind("Request timed out. ", 0), 0u);

    // The same run under a bound shorter than its echoes is ended as hung.
    EXPECT_FALSE(
        RunAndWait(lab.InNamespace(lab.client(), RunArgs("slow")), 2000, nullptr, &text, &end));
    EXPECT_EQ(end, ModuleRunEnd::OverBound);
}

// /s keeps install and uninstall silent. After uninstall, CategoryCount drops back to 0.
TEST_F(PingModule, InstallRegistersThePingCategory) {
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 1u);
    EXPECT_EQ(ReadRegDword("CategoryID0", 0), 1u);
    EXPECT_EQ(ReadRegString("CategoryName0", ""), "PING");
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvping");
    EXPECT_EQ(ReadRegString("ModuleVersion0", ""), "Ping Korvane Version 1.0");
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 0u);
}

}  // namespace
