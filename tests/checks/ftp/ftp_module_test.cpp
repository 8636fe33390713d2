// The real kvftp program in a program directory of its own, and the console's bound on it.

#include "checks/ftp/FtpCheck.h"
#include "checks/ftp/ftp_limits.h"
#include "common/credential.h"
#include "common/md5.h"
#include "common/registry_access.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/profile.h"
#include "tests/support/ftp_server.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::FtpTestServer;
using testing_support::ReadFile;
using TaskKeys = std::vector<std::pair<std::string, std::string>>;

class FtpModule : public ::testing::Test {
protected:
    void AddTask(const std::string& name, const FtpTestServer& server, const std::string& path,
                 int retries = 0) {
        AddTaskAt(name, "127.0.0.1", server.port(), path, retries);
    }
    void AddTaskAt(const std::string& name, const std::string& host, std::uint16_t port,
                   const std::string& path, int retries = 0, const TaskKeys& login = {}) {
        testing_support::PutSection(m_dir.DataFile(), name,
                                    {{"EnableTask", "1"},
                                     {"Category", "4"},
                                     {"Server", host},
                                     {"Port", std::to_string(port)},
                                     {"Interval", "3"},
                                     {"RetryCount", std::to_string(retries)},
                                     {"TroubleAction", "14"},
                                     {"URL", "ftp://" + host + ":" + std::to_string(port) + path},
                                     {"UsePASSIVE", "1"},
                                     {"PutTest", "0"},
                                     {"DelTest", "0"}});
        if (!login.empty()) {
            testing_support::PutSection(m_dir.DataFile(), name, login);
        }
    }
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvftp", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }

    testing_support::TempProgramDir m_dir{"kvftp"};
};

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

TEST_F(FtpModule, SwitchesGiveTheirExitCodesAndARunWritesItsResult) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("pub/a.bin", std::string("a\r\n\0b", 6));
    AddTask("Files 1", server, "/pub/a.bin");
    const ExitCase cases[] = {
        {"no arguments", {}, -10},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"edit of a missing task", {"/EditTaskName(nothing)"}, -9},
        {"task run", {"/TaskName(Files 1)"}, 0},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.args), row.exitCode);
    }
    EXPECT_EQ(Result("Files 1", "CheckResult"), "1");
    EXPECT_TRUE(std::regex_match(Result("Files 1", "ReusltDescription"),
                                 std::regex("Ftp Check Successful : Server 127\\.0\\.0\\.1 : Port "
                                            "No \\d+ : Connect Time \\d+ms")));
    EXPECT_EQ(ReadFile(m_dir.path() + "work/Files 1.flg"), std::string("a\r\n\0b", 6));
    // The download is the owner's alone: a private file may be watched.
    EXPECT_EQ(platform::FileMode(m_dir.path() + "work/Files 1.flg"), 0600);
}

// A URL naming no file, whatever its query says, is refused before any attempt: the server sees
// no connection and the run takes no retry pause.
TEST_F(FtpModule, UrlWithAQueryButNoFileEndsAtOnceWithTheInvalidUrlText) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("x.txt", "x");
    for (const char* path : {"?x.txt", "/pub/?x"}) {
        SCOPED_TRACE(path);
        AddTask("query", server, path, 2);
        const std::uint32_t start = platform::TickCount();
        EXPECT_EQ(Run({"/TaskName(query)"}), 0);
        const std::uint32_t took = platform::TickCount() - start;
        EXPECT_EQ(Result("query", "CheckResult"), "0");
        EXPECT_EQ(Result("query", "ReusltDescription"),
                  "Ftp Checking Faild : 不正なURLです。設定されているURLを認識できませんでした。");
        EXPECT_LT(took, CFtpCheck::kRetryPauseMs);
    }
    EXPECT_TRUE(server.Commands().empty());
}

// The new-task dialog takes 64 characters; 63 of four bytes each with ".flg" are more than a
// file name can hold, so the download goes to a file named by the name's digest.
TEST_F(FtpModule, LongestTaskNameDownloadsIntoAFileNamedByItsDigest) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("pub/a.bin", "content");
    std::string name;
    for (int i = 0; i < 63; ++i) {
        name += "𠮷";
    }
    for (const std::string& taskName : {name, name + "𠮷"}) {
        AddTask(taskName, server, "/pub/a.bin");
        EXPECT_EQ(Run({"/TaskName(" + taskName + ")"}), 0);
        EXPECT_EQ(Result(taskName, "CheckResult"), "1") << Result(taskName, "ReusltDescription");
        const std::string kept = m_dir.path() + "work/~" + Md5Hex(taskName).substr(0, 16) + ".flg";
        EXPECT_EQ(ReadFile(kept), "content");
        EXPECT_EQ(platform::FileMode(kept), 0600);
    }
    EXPECT_EQ(server.Commands({"RETR"}).size(), 2u);
}

struct ProxyCase {
    const char* name;
    std::string host;
    std::uint16_t port;
    TaskKeys login;  // none: the anonymous login
    std::string checkResult;
    std::string resultPattern;
};

// A proxy would turn the check into an HTTP request carrying the login, and take any page it
// answers for the file: with every proxy variable naming one that answers, each session, with a
// login or anonymous, still goes straight to the FTP server, and the proxy sees nothing.
TEST_F(FtpModule, IgnoresEveryProxyVariableAndTalksToTheServer) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.txt", "content\n");
    const std::uint16_t deadPort = testing_support::FreeLoopbackPort();
    const TaskKeys login = {{"UserID", EncodeCredential(FtpTestServer::kUser, "UserID")},
                            {"Password", EncodeCredential(FtpTestServer::kPassword, "Password")}};
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string success =
        "Ftp Check Successful : Server 127\\.0\\.0\\.1 : Port No \\d+ : Connect Time \\d+ms";
    const std::string deadPortFailure =
        "Ftp Checking Faild with 1 times : Server 127\\.0\\.0\\.1 : Port No " +
        std::to_string(deadPort);
    const std::string unspecifiedFailure =
        "Ftp Checking Faild with 1 times : Server 0\\.0\\.0\\.0 : Port No " +
        std::to_string(server.port());
    const ProxyCase cases[] = {
        {"live server", "127.0.0.1", server.port(), login, "1", success},
        {"dead port", "127.0.0.1", deadPort, login, "0", deadPortFailure},
        {"unspecified address", "0.0.0.0", server.port(), login, "0", unspecifiedFailure},
        {"anonymous live server", "127.0.0.1", server.port(), {}, "1", success},
        {"anonymous dead port", "127.0.0.1", deadPort, {}, "0", deadPortFailure},
        {"anonymous unspecified address", "0.0.0.0", server.port(), {}, "0", unspecifiedFailure},
    };
    for (const ProxyCase& row : cases) {
        SCOPED_TRACE(row.name);
        // A task of each row's own: a login once written stays in its section.
        AddTaskAt(row.name, row.host, row.port, "/a.txt", 0, row.login);
        EXPECT_EQ(Run({"/TaskName(" + std::string(row.name) + ")"}), 0);
        EXPECT_EQ(Result(row.name, "CheckResult"), row.checkResult);
        const std::string text = Result(row.name, "ReusltDescription");
        EXPECT_TRUE(std::regex_match(text, std::regex(row.resultPattern))) << text;
    }
    // The live server's runs alone reached it, each with its login and its download; the
    // anonymous password is libcurl's own.
    const std::vector<std::string> passwords = server.Commands({"PASS"});
    const std::string anonymousPassword = passwords.size() == 2 ? passwords[1] : "PASS (none)";
    EXPECT_EQ(server.Commands({"USER", "PASS", "RETR"}),
              (std::vector<std::string>{"USER kvuser", "PASS kvsecret", "RETR /a.txt",
                                        "USER anonymous", anonymousPassword, "RETR /a.txt"}));
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(proxy.Requests().empty());
}

// The task's Server reaches the library as a host and nothing else: spliced into the URL,
// "x@127.0.0.1" would log in as x there. A key that no host name could be fails as a server that
// cannot be found, before any connection.
TEST_F(FtpModule, ServerKeyHoldingWhatNoHostNameHoldsIsAServerNotFound) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start());
    server.PutFile("a.txt", "content\n");
    const std::string port = std::to_string(server.port());
    const TaskKeys keys = {{"URL", "ftp://127.0.0.1:" + port + "/a.txt"},
                           {"UserID", EncodeCredential(FtpTestServer::kUser, "UserID")},
                           {"Password", EncodeCredential(FtpTestServer::kPassword, "Password")}};
    for (const char* key : {"x@127.0.0.1", "%31%32%37.0.0.1", "127.0.0.1/x"}) {
        SCOPED_TRACE(key);
        AddTaskAt("keyed", key, server.port(), "/a.txt", 0, keys);
        EXPECT_EQ(Run({"/TaskName(keyed)"}), 0);
        EXPECT_EQ(Result("keyed", "CheckResult"), "0");
        EXPECT_EQ(Result("keyed", "ReusltDescription"),
                  "Ftp Checking Faild with 1 times : Server " + std::string(key) +
                      " [127.0.0.1] : Port No " + port);
    }
    EXPECT_TRUE(server.Commands().empty());
}

TEST_F(FtpModule, InstallRegistersTheFtpCategory) {
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 1u);
    EXPECT_EQ(ReadRegDword("CategoryID0", 0), 4u);
    EXPECT_EQ(ReadRegString("CategoryName0", ""), "FTP");
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvftp");
    EXPECT_EQ(ReadRegString("ModuleVersion0", ""), "Ftp Korvane Version 1.0");
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 0u);
}

// A server that takes the connection and never greets: the greeting's bound ends the attempt,
// then its pause; the console's bound is never reached.
TEST_F(FtpModule, SilentServerEndsAfterTheReplyBoundAndThePause) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start({"--silent"}));
    AddTask("silent", server, "/a.bin");
    CTaskRecord record;
    record.m_taskName = "silent";
    record.m_category = 4;
    std::string text;
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    const std::uint32_t start = platform::TickCount();
    EXPECT_TRUE(RunAndWait({m_dir.ProgramPath("kvftp"), "/TaskName(silent)"},
                           MaxRunDurationMs(record), {}, &text, &end));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(end, ModuleRunEnd::Done);
    EXPECT_EQ(Result("silent", "CheckResult"), "0");
    EXPECT_TRUE(std::regex_match(Result("silent", "ReusltDescription"),
                                 std::regex("Ftp Checking Faild with 1 times : Server "
                                            "127\\.0\\.0\\.1 : Port No \\d+")));
    EXPECT_GE(took, kFtpReplyMs + 5000u);
    EXPECT_LT(took, kFtpReplyMs + 5000u + 10000u);
}

// A server that never answers QUIT: the check itself succeeded, so closing waits out one reply
// bound and the result is still a success, inside the console's bound.
TEST_F(FtpModule, UnansweredQuitWaitsOneReplyBoundAndKeepsTheSuccess) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start({"--silent-quit"}));
    server.PutFile("a.bin", "content");
    AddTask("mute", server, "/a.bin");
    CTaskRecord record;
    record.m_taskName = "mute";
    record.m_category = 4;
    std::string text;
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    const std::uint32_t start = platform::TickCount();
    EXPECT_TRUE(RunAndWait({m_dir.ProgramPath("kvftp"), "/TaskName(mute)"},
                           MaxRunDurationMs(record), {}, &text, &end));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(end, ModuleRunEnd::Done);
    EXPECT_EQ(Result("mute", "CheckResult"), "1") << Result("mute", "ReusltDescription");
    EXPECT_EQ(server.Commands({"QUIT"}).size(), 1u);
    EXPECT_LT(took, kFtpReplyMs + 10000u);
}

struct BoundCase {
    const char* name;
    int retryCount;
};

TEST(FtpRunBound, CoversEveryAttemptAtItsOwnBoundWithLookupsAndPauses) {
    const BoundCase cases[] = {{"one attempt", 0}, {"dialog default", 2}, {"dialog's most", 9}};
    for (const BoundCase& row : cases) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = 4;
        record.m_retryCount = row.retryCount;
        // The console's record has no FTP time-out; whatever it holds does not shorten the bound.
        record.m_timeOut = 0;
        const std::int64_t attempts = row.retryCount + 1;
        // Every attempt may run to its own bound after a slow lookup, wait for the reply to
        // QUIT, and pause after it.
        const std::int64_t worst =
            attempts * (10'000 + std::int64_t{kFtpAttemptMs} + kFtpReplyMs + 5'000);
        EXPECT_GT(MaxRunDurationMs(record), worst);
        EXPECT_GT(StopGraceMs(record), kFtpAttemptMs + kFtpReplyMs);
        // A huge retry count still ends.
        record.m_retryCount = 2'000'000'000;
        EXPECT_EQ(MaxRunDurationMs(record), 7'200'000u);
    }
}

// A steady but throttled download, run under the console's bound for its category: the module
// waits for it to the end and the console lets it finish.
TEST_F(FtpModule, SlowButHealthyDownloadIsNotKilledByTheConsoleBound) {
    FtpTestServer server;
    ASSERT_TRUE(server.Start({"--send-rate", "100000"}));
    const std::string content(1'000'000, 'k');
    server.PutFile("big.bin", content);
    AddTask("slow", server, "/big.bin");
    CTaskRecord record;
    record.m_taskName = "slow";
    record.m_category = 4;
    std::string text;
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    const std::uint32_t start = platform::TickCount();
    EXPECT_TRUE(RunAndWait({m_dir.ProgramPath("kvftp"), "/TaskName(slow)"},
                           MaxRunDurationMs(record), {}, &text, &end));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(end, ModuleRunEnd::Done);
    EXPECT_EQ(Result("slow", "CheckResult"), "1") << Result("slow", "ReusltDescription");
    EXPECT_EQ(ReadFile(m_dir.path() + "work/slow.flg"), content);
    // Throttled to seconds, where loopback would take milliseconds.
    EXPECT_GE(took, 3000u);
}

}  // namespace
