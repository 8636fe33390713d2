// Many real kvport runs against one data file, and a port that never answers.

#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::ReadFile;

// Sets the seven task keys in one EditProfile call, the same call the forked saver below uses;
// ASSERT_TRUE here returns only from this helper.
void AddTask(const std::string& file, const std::string& name, const std::string& server,
             int port) {
    ASSERT_TRUE(platform::EditProfile(file, [&](platform::ProfileDocument& document) {
        document.Set(name, "EnableTask", "1");
        document.Set(name, "Category", "2");
        document.Set(name, "Server", server);
        document.Set(name, "Port", std::to_string(port));
        document.Set(name, "Interval", "3");
        document.Set(name, "RetryCount", "0");
        document.Set(name, "TroubleAction", "14");
        return true;
    }));
}

// 32 program runs each write their own result while a forked child saves 60 new sections and a
// thread keeps parsing the file. No write may be lost, and no parse may find a run section missing
// a key. The run sections are added before the fork, so every later parse should see them.
TEST(PortModuleConcurrency, ResultWritesAndSectionSavesLoseNothing) {
    testing_support::TempProgramDir dir{"kvport"};
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    const std::string file = dir.DataFile();
    constexpr int kRuns = 32;
    constexpr int kSaves = 60;
    for (int i = 0; i < kRuns; ++i) {
        AddTask(file, "run" + std::to_string(i), "127.0.0.1", listener.port());
    }

    // Another process saves whole task sections while the modules write their results.
    const pid_t saver = fork();
    ASSERT_GE(saver, 0);
    // The child leaves through _exit, which skips the atexit handlers and stdio buffers it copied
    // from the parent, so gtest output is not flushed twice.
    if (saver == 0) {
        bool ok = true;
        for (int i = 0; i < kSaves && ok; ++i) {
            ok = platform::EditProfile(file, [&](platform::ProfileDocument& document) {
                const std::string name = "saved" + std::to_string(i);
                for (const char* key : {"EnableTask", "Category", "Server", "Port", "Interval",
                                        "RetryCount", "TroubleAction", "Description"}) {
                    // Values such as "Server-7" are not meant as valid settings; only whether each
                    // section exists is checked at the end.
                    document.Set(name, key, std::string(key) + "-" + std::to_string(i));
                }
                return true;
            });
        }
        _exit(ok ? 0 : 1);
    }

    // Readers never see a torn file: every run section stays complete throughout.
    std::atomic<bool> done{false};
    std::atomic<int> tornReads{0};
    // Counts every parse in which a run section lacks TroubleAction, a key present in each run
    // section since before the fork.
    std::thread reader([&] {
        while (!done) {
            const auto document = platform::ProfileDocument::Parse(ReadFile(file));
            for (int i = 0; i < kRuns; ++i) {
                if (document.Find("run" + std::to_string(i), "TroubleAction") == nullptr) {
                    ++tornReads;
                }
            }
        }
    });

    std::vector<std::unique_ptr<platform::ChildProcess>> runs;
    for (int i = 0; i < kRuns; ++i) {
        runs.push_back(std::make_unique<platform::ChildProcess>());
        // Not an assertion: returning here would leave the reader thread and the saver running.
        EXPECT_TRUE(runs.back()->Start(std::vector<std::string>{
            dir.ProgramPath("kvport"), "/TaskName(run" + std::to_string(i) + ")"}));
    }
    for (auto& run : runs) {
        const platform::ExitStatus status = run->Wait();
        EXPECT_FALSE(status.signalled);
        EXPECT_EQ(status.code, 0);
    }
    // The saver is reaped after the runs and before done is set, so the reader keeps checking
    // until every writer has finished.
    int saverStatus = 0;
    waitpid(saver, &saverStatus, 0);
    done = true;
    reader.join();

    EXPECT_TRUE(WIFEXITED(saverStatus) && WEXITSTATUS(saverStatus) == 0);
    EXPECT_EQ(tornReads.load(), 0);
    const auto document = platform::ProfileDocument::Parse(ReadFile(file));
    for (int i = 0; i < kRuns; ++i) {
        const std::string name = "run" + std::to_string(i);
        SCOPED_TRACE(name);
        ASSERT_NE(document.Find(name, "CheckResult"), nullptr);
        EXPECT_EQ(*document.Find(name, "CheckResult"), "1");
        EXPECT_NE(document.Find(name, "ReusltDescription"), nullptr);
    }
    for (int i = 0; i < kSaves; ++i) {
        EXPECT_NE(document.Find("saved" + std::to_string(i), "Description"), nullptr) << i;
    }
}

// A local form that keeps only the exit code.
int RunCommand(const std::vector<std::string>& argv) {
    return testing_support::RunCommand(argv).code;
}

// A network namespace of the test's own, whose loopback drops every SYN to one port.
class SynDropNamespace {
public:
    // The name uses the process id, so separate test processes get separate namespaces. Each step
    // runs only if the previous one succeeded, and m_ready records whether all did. The nft rule
    // on the output hook drops TCP to port 9, so a connect there gets no reply at all instead of a
    // refusal.
    SynDropNamespace() : m_name("kvt" + std::to_string(getpid())) {
        m_ready =
            RunCommand({"ip", "netns", "add", m_name}) == 0 &&
            Exec({"ip", "link", "set", "lo", "up"}) &&
            Exec({"nft", "add", "table", "inet", "kvtest"}) &&
            Exec({"nft", "add", "chain", "inet", "kvtest", "out",
                  "{ type filter hook output priority 0; }"}) &&
            Exec({"nft", "add", "rule", "inet", "kvtest", "out", "tcp", "dport", "9", "drop"});
    }
    // Runs even when setup stopped part-way; deleting the namespace also takes its loopback and
    // nft table with it.
    ~SynDropNamespace() { RunCommand({"ip", "netns", "del", m_name}); }

    bool ready() const { return m_ready; }
    // Prepends "ip netns exec" so the command runs inside the namespace; argv is taken by value,
    // so the caller's list stays unchanged.
    bool Exec(std::vector<std::string> argv) const {
        argv.insert(argv.begin(), {"ip", "netns", "exec", m_name});
        return RunCommand(argv) == 0;
    }

private:
    std::string m_name;
    bool m_ready = false;
};

// Needs root plus the ip and nft tools, or the test is skipped. The task points at port 9, whose
// SYNs are dropped, and retries is 0, so the single attempt can only end at the program's own
// connect bound.
TEST(PortModuleNamespace, PortThatNeverAnswersGivesUpAtTheConnectBound) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "network namespaces need root";
    }
    SynDropNamespace lab;
    if (!lab.ready()) {
        GTEST_SKIP() << "ip netns or nft unavailable";
    }
    testing_support::TempProgramDir dir{"kvport"};
    AddTask(dir.DataFile(), "silent", "127.0.0.1", 9);

    const auto start = std::chrono::steady_clock::now();
    // Exec is true only for exit 0, which a failed check still gives.
    EXPECT_TRUE(lab.Exec({dir.ProgramPath("kvport"), "/TaskName(silent)"}));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();

    EXPECT_EQ(platform::ReadProfileString(dir.DataFile(), "silent", "ReusltDescription", ""),
              "Port Checking Faild with 1 times : Server 127.0.0.1 : Port No 9");
    EXPECT_EQ(platform::ReadProfileString(dir.DataFile(), "silent", "CheckResult", ""), "0");
    // The connect is bounded at 21 s plus the 5 s pause; the kernel alone would wait ~127 s.
    // This checks the bound exists, not a speed.
    EXPECT_GE(seconds, 20);
    EXPECT_LT(seconds, 60);
    // Stores the elapsed seconds as a property in the test's report.
    RecordProperty("seconds", static_cast<int>(seconds));
}

}  // namespace
