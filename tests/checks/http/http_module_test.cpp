// The real kvhtml program in a program directory of its own, and the console's bound on it.

#include "common/md5.h"
#include "common/registry_access.h"
#include "console/core/TaskRecord.h"
#include "console/core/task_run.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/http_server.h"
#include "tests/support/net_lab.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::ReadFile;

class HttpModule : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ClearInetEnvironment();
        ASSERT_TRUE(m_server.Start());
    }
    void AddTask(const std::string& name, const std::string& path, int retries = 0,
                 int timeOut = 10) {
        AddTaskFor(name, "127.0.0.1", m_server.Url(path), retries, timeOut);
    }
    void AddTaskFor(const std::string& name, const std::string& server, const std::string& url,
                    int retries = 0, int timeOut = 10) {
        const std::string file = m_dir.DataFile();
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Category", "3"},
                                  {"Server", server},
                                  {"Port", std::to_string(m_server.port())},
                                  {"Interval", "3"},
                                  {"RetryCount", std::to_string(retries)},
                                  {"TimeOut", std::to_string(timeOut)},
                                  {"TroubleAction", "14"},
                                  {"URL", url},
                                  {"UsePOST", "0"}}) {
            ASSERT_TRUE(platform::WriteProfileString(file, name, key, value));
        }
    }
    std::string Result(const std::string& name, const char* key) const {
        return platform::ReadProfileString(m_dir.DataFile(), name, key, "<absent>");
    }
    int Run(const std::vector<std::string>& args) {
        const platform::ExitStatus status = m_dir.Run("kvhtml", args);
        EXPECT_FALSE(status.signalled) << "signal " << status.code;
        return status.code;
    }

    testing_support::TempProgramDir m_dir{"kvhtml"};
    testing_support::HttpTestServer m_server;
};

struct ExitCase {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
};

TEST_F(HttpModule, SwitchesGiveTheirExitCodes) {
    AddTask("Web 1", "/status/200");
    const ExitCase cases[] = {
        {"no arguments", {}, -10},
        {"empty task name", {"/TaskName()"}, -10},
        {"missing task", {"/TaskName(nothing)"}, -9},
        {"edit of a missing task", {"/EditTaskName(nothing)"}, -9},
        {"junk bytes", {"/TaskName(\xff\xfe\x80)"}, -9},
        {"task run", {"/TaskName(Web 1)"}, 0},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Run(row.args), row.exitCode);
    }
    EXPECT_EQ(Result("Web 1", "CheckResult"), "1");
    EXPECT_TRUE(std::regex_match(Result("Web 1", "ReusltDescription"),
                                 std::regex("Html Check Successful : Http Status HTTP/1\\.1 200 OK "
                                            ": Server 127\\.0\\.0\\.1 : Port No \\d+ : Connect "
                                            "Time \\d+ms")));
    EXPECT_EQ(ReadFile(m_dir.path() + "work/Web 1.hlg").rfind("HTTP/1.1 200 OK\n", 0), 0u);
    // The answer is the owner's alone: a private page may be watched.
    EXPECT_EQ(platform::FileMode(m_dir.path() + "work/Web 1.hlg"), 0600);
}

TEST_F(HttpModule, FailedPageIsAFailedCheckNotAFailedProgram) {
    AddTask("down", "/status/503");
    EXPECT_EQ(Run({"/TaskName(down)"}), 0);
    EXPECT_EQ(Result("down", "CheckResult"), "0");
    EXPECT_EQ(Result("down", "ReusltDescription")
                  .rfind("Html Check Fail : Http Status HTTP/1.1 503 Service Unavailable", 0),
              0u);
}

TEST_F(HttpModule, SilentServerEndsTheRunAfterEveryTimeOutAndPauseAndNoLater) {
    AddTask("silent", "/silent", 1, 1);
    const std::uint32_t start = platform::TickCount();
    EXPECT_EQ(Run({"/TaskName(silent)"}), 0);
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(Result("silent", "CheckResult"), "0");
    EXPECT_EQ(Result("silent", "ReusltDescription"),
              "Html Checking Faild : タイムアウトしました。サーバーは時間内に応答しませんでした。");
    // Two attempts of 1 s with one pause of 5 s between.
    EXPECT_GE(took, 1000u + 5000u + 1000u);
    EXPECT_LT(took, 1000u + 5000u + 1000u + 3000u);
    EXPECT_EQ(m_server.Requests().size(), 2u);
}

TEST_F(HttpModule, TaskNameThatIsNoFileNameRunsButWritesNoFile) {
    AddTask("../../outside", "/status/200");
    EXPECT_EQ(Run({"/TaskName(../../outside)"}), 0);
    EXPECT_EQ(Result("../../outside", "CheckResult"), "1");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() + "work"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.path() + "../outside.hlg"));
}

// The new-task dialog takes 64 characters; 63 of four bytes each with ".hlg" are more than a
// file name can hold, so the answer is kept under the name's digest.
TEST_F(HttpModule, LongestTaskNameRunsAndKeepsItsAnswerUnderItsDigest) {
    std::string name;
    for (int i = 0; i < 64; ++i) {
        name += "𠮷";
    }
    AddTask(name, "/status/200");
    EXPECT_EQ(Run({"/TaskName(" + name + ")"}), 0);
    EXPECT_EQ(Result(name, "CheckResult"), "1") << Result(name, "ReusltDescription");
    const std::string kept = m_dir.path() + "work/~" + Md5Hex(name).substr(0, 16) + ".hlg";
    EXPECT_EQ(ReadFile(kept).rfind("HTTP/1.1 200 OK\n", 0), 0u);
    EXPECT_EQ(platform::FileMode(kept), 0600);
}

// A status line of any length reaches the task file, the console's list and alert mails only cut
// to the bound of a server's words, and never inside a character.
TEST_F(HttpModule, LongReasonPhraseIsCutToTheBoundOfAServersWords) {
    AddTask("long", "/longreason/99000");
    EXPECT_EQ(Run({"/TaskName(long)"}), 0);
    EXPECT_EQ(Result("long", "CheckResult"), "1");
    // "HTTP/1.1 200 Long" is 17 bytes; 1359 three-byte characters fill the rest of 4096 but 2.
    std::string kept = "HTTP/1.1 200 Long";
    for (int i = 0; i < 1359; ++i) {
        kept += "\u3042";
    }
    ASSERT_EQ(kept.size(), 4094u);
    const std::string text = Result("long", "ReusltDescription");
    ASSERT_LT(text.size(), 4096u + 100u) << text.substr(0, 60);
    const std::string head = "Html Check Successful : Http Status " + kept + " : Server 127.0.0.1";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(text.substr(std::min(head.size(), text.size())),
                                 std::regex(" : Port No \\d+ : Connect Time \\d+ms")));
}

// A proxy on this machine would connect the unspecified address to itself and answer for it.
// Every numeric form is refused before anything is sent, with the text of a failed connect, and
// the proxy sees no connection.
TEST_F(HttpModule, UnspecifiedAddressIsRefusedBeforeAnyConnectionEvenThroughAProxy) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string port = std::to_string(m_server.port());
    // The result names the address each form stands for, as for any numeric host.
    const std::pair<std::string, std::string> cases[] = {{"0.0.0.0", "0.0.0.0"},
                                                         {"0", "0 [0.0.0.0]"},
                                                         {"0x0", "0x0 [0.0.0.0]"},
                                                         {"0.0", "0.0 [0.0.0.0]"},
                                                         {"000.0.0.0", "000.0.0.0 [0.0.0.0]"}};
    for (const auto& [host, serverText] : cases) {
        SCOPED_TRACE(host);
        AddTaskFor("nowhere", host, "http://" + host + ":" + port + "/status/200");
        EXPECT_EQ(Run({"/TaskName(nowhere)"}), 0);
        EXPECT_EQ(Result("nowhere", "CheckResult"), "0");
        EXPECT_EQ(Result("nowhere", "ReusltDescription"),
                  "Html Checking Faild with 1 times : Server " + serverText + " : Port No " + port);
    }
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_TRUE(m_server.Requests().empty());
}

// A redirect to the unspecified address is refused before its request is sent: the proxy sees
// the request for the redirecting page alone.
TEST_F(HttpModule, RedirectToTheUnspecifiedAddressIsNeverRequestedEvenThroughAProxy) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string port = std::to_string(m_server.port());
    std::vector<std::string> redirecting;
    // An HTTPS target would reach a proxy as CONNECT before any request is sent.
    for (const char* target :
         {"http://0.0.0.0", "http://0", "http://0x0", "http://[::]", "https://0.0.0.0"}) {
        SCOPED_TRACE(target);
        const std::string url =
            m_server.Url("/moved/302?to=" + std::string(target) + ":" + port + "/status/200");
        redirecting.push_back(url);
        AddTaskFor("moved", "127.0.0.1", url);
        EXPECT_EQ(Run({"/TaskName(moved)"}), 0);
        EXPECT_EQ(Result("moved", "CheckResult"), "0");
        EXPECT_EQ(Result("moved", "ReusltDescription"),
                  "Html Checking Faild with 1 times : Server 127.0.0.1 : Port No " + port);
    }
    std::vector<std::string> requested;
    for (const testing_support::LoggedRequest& request : proxy.Requests()) {
        requested.push_back(request.target);
    }
    EXPECT_EQ(requested, redirecting);
}

// The proxy's log from entry `from` on: "METHOD target" a request.
std::vector<std::string> LoggedSince(const testing_support::HttpTestServer& server,
                                     std::size_t from) {
    std::vector<std::string> logged;
    const std::vector<testing_support::LoggedRequest> requests = server.Requests();
    for (std::size_t i = from; i < requests.size(); ++i) {
        logged.push_back(requests[i].method + " " + requests[i].target);
    }
    return logged;
}

struct RedirectHeadCase {
    std::string name;
    std::string head;  // the redirecting page's whole answer
    bool followed;     // to the page at /status/200; else the redirect is refused
};

// A redirect is judged as the library follows it: the first Location that is not empty, its
// value trimmed of every kind of white space and ended at the first CR, resolved against the page,
// under the status code as the library reads it. Through a proxy that judgement is all that keeps
// the unspecified address from the proxy's own machine, for an https target too, which reaches a
// proxy as CONNECT before any request.
TEST_F(HttpModule, EveryRedirectHeadIsJudgedAsTheLibraryFollowsIt) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string port = std::to_string(m_server.port());
    const std::string ok = "/status/200";
    const auto answer = [](const std::string& status, const std::string& lines) {
        return "HTTP/1.1 " + status + "\r\n" + lines + "Content-Length: 0\r\n\r\n";
    };
    std::vector<RedirectHeadCase> cases;
    for (const std::string scheme : {"http", "https"}) {
        const std::string to = scheme + "://0.0.0.0:" + port + ok;
        const std::vector<RedirectHeadCase> shapes = {
            {"vertical tab before the value", answer("302 Found", "Location:\v" + to + "\r\n"),
             false},
            {"form feed before the value", answer("302 Found", "Location: \f" + to + "\r\n"),
             false},
            {"vertical tab after the value", answer("302 Found", "Location: " + to + "\v\r\n"),
             false},
            {"form feed after the value", answer("302 Found", "Location: " + to + " \f\r\n"),
             false},
            {"bare CR inside the line", answer("302 Found", "Location: " + to + "\r/elsewhere\r\n"),
             false},
            {"empty Location first", answer("302 Found", "Location:\r\nLocation: " + to + "\r\n"),
             false},
            {"white space only in the first Location",
             answer("302 Found", "Location: \t\v\f\r\nLocation: " + to + "\r\n"), false},
            {"two blanks before the status code", answer(" 302 Found", "Location: " + to + "\r\n"),
             false},
            {"the unspecified address first, a page second",
             answer("302 Found", "Location: " + to + "\r\nLocation: " + ok + "\r\n"), false},
            {"a page first, the unspecified address second",
             answer("302 Found", "Location: " + ok + "\r\nLocation: " + to + "\r\n"), true},
            {"blank in its path",
             answer("302 Found", "Location: " + scheme + "://0.0.0.0:" + port + "/a b\r\n"), false},
            {"head cut short after its Location", "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n",
             false},
        };
        for (const RedirectHeadCase& shape : shapes) {
            cases.push_back({scheme + ": " + shape.name, shape.head, shape.followed});
        }
    }
    cases.push_back({"scheme-relative",
                     answer("302 Found", "Location: //0.0.0.0:" + port + ok + "\r\n"), false});

    for (const RedirectHeadCase& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string url = m_server.Url("/head/" + testing_support::HexBytes(row.head));
        AddTaskFor("moved", "127.0.0.1", url);
        const std::size_t before = proxy.Requests().size();
        EXPECT_EQ(Run({"/TaskName(moved)"}), 0);
        std::vector<std::string> expected{"GET " + url};
        if (row.followed) {
            expected.push_back("GET " + m_server.Url(ok));
            EXPECT_EQ(Result("moved", "CheckResult"), "1");
            EXPECT_EQ(Result("moved", "ReusltDescription")
                          .rfind("Html Check Successful : Http Status HTTP/1.1 200 OK : ", 0),
                      0u)
                << Result("moved", "ReusltDescription");
        } else {
            EXPECT_EQ(Result("moved", "CheckResult"), "0");
            EXPECT_EQ(Result("moved", "ReusltDescription"),
                      "Html Checking Faild with 1 times : Server 127.0.0.1 : Port No " + port);
        }
        EXPECT_EQ(LoggedSince(proxy, before), expected);
    }
}

// The library follows ten redirects and keeps the eleventh as the answer, wherever it points: one
// to the unspecified address is refused only while it would be followed.
TEST_F(HttpModule, RedirectToTheUnspecifiedAddressAtTheLimitIsKeptAsTheAnswer) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string port = std::to_string(m_server.port());
    const std::string to = "https://0.0.0.0:" + port + "/status/200";
    struct LimitCase {
        int before;  // redirects followed before the one to the unspecified address
        std::string checkResult;
        std::string textStart;
    };
    const LimitCase cases[] = {
        {9, "0", "Html Checking Faild with 1 times : Server 127.0.0.1 : Port No " + port},
        {10, "1", "Html Check Successful : Http Status HTTP/1.1 302 Found : Server 127.0.0.1 : "},
    };
    for (const LimitCase& row : cases) {
        SCOPED_TRACE(row.before);
        AddTaskFor("chain", "127.0.0.1",
                   m_server.Url("/redirect/" + std::to_string(row.before) + "?to=" + to));
        const std::size_t before = proxy.Requests().size();
        EXPECT_EQ(Run({"/TaskName(chain)"}), 0);
        EXPECT_EQ(Result("chain", "CheckResult"), row.checkResult);
        EXPECT_EQ(Result("chain", "ReusltDescription").rfind(row.textStart, 0), 0u)
            << Result("chain", "ReusltDescription");
        const std::vector<std::string> logged = LoggedSince(proxy, before);
        EXPECT_EQ(logged.size(), static_cast<std::size_t>(row.before + 1));
        for (const std::string& request : logged) {
            EXPECT_EQ(request.rfind("GET http://127.0.0.1:" + port + "/redirect/", 0), 0u)
                << request;
        }
    }
}

// The task's Server reaches the library as a host and nothing else. A key holding what no host
// name holds fails as a server that cannot be found, before anything is sent: spliced into the
// URL, "x@0" would ask the proxy for its own machine. Names stay as they are.
TEST_F(HttpModule, ServerKeyHoldingWhatNoHostNameHoldsIsAServerNotFound) {
    testing_support::HttpTestServer proxy;
    ASSERT_TRUE(proxy.Start());
    const testing_support::ProxyEnvironment environment(proxy.Url(""));
    const std::string port = std::to_string(m_server.port());
    for (const char* key : {"%30", "x@0", "x@127.0.0.1", "%31%32%37.0.0.1", "0/x", "0?x", "0#x",
                            "0\\x", "127.0.0.1 x"}) {
        SCOPED_TRACE(key);
        AddTaskFor("keyed", key, m_server.Url("/status/200"));
        EXPECT_EQ(Run({"/TaskName(keyed)"}), 0);
        EXPECT_EQ(Result("keyed", "CheckResult"), "0");
        EXPECT_EQ(Result("keyed", "ReusltDescription"),
                  "Html Checking Faild with 1 times : Server " + std::string(key) +
                      " [127.0.0.1] : Port No " + port);
    }
    EXPECT_EQ(proxy.Connections(), 0);
    EXPECT_TRUE(proxy.Requests().empty());
    EXPECT_TRUE(m_server.Requests().empty());

    for (const char* key : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(key);
        AddTaskFor("keyed", key, m_server.Url("/status/200"));
        EXPECT_EQ(Run({"/TaskName(keyed)"}), 0);
        EXPECT_EQ(Result("keyed", "CheckResult"), "1") << Result("keyed", "ReusltDescription");
    }
}

struct StatusWordsCase {
    const char* name;
    std::string reason;  // as the server sends it
    std::string shown;   // as the result shows it
};

// The status line's bound counts the words as shown: 4096 bytes are kept whole and one more is
// cut, while controls count as the blanks they are shown as.
TEST_F(HttpModule, StatusLineIsCutToItsBoundOnceCleaned) {
    std::string nels;
    for (int i = 0; i < 2100; ++i) {
        nels += "\xC2\x85";
    }
    const std::string x(4083, 'x');
    const StatusWordsCase cases[] = {
        {"exactly the bound", x, x},
        {"one byte more", x + "y", x},
        {"longer as received than once cleaned", nels + "end", std::string(2100, ' ') + "end"},
    };
    for (const StatusWordsCase& row : cases) {
        SCOPED_TRACE(row.name);
        AddTask("words", "/reason/" + testing_support::HexBytes(row.reason));
        EXPECT_EQ(Run({"/TaskName(words)"}), 0);
        EXPECT_EQ(Result("words", "CheckResult"), "1");
        const std::string line = "HTTP/1.1 200 " + row.shown;
        const std::string text = Result("words", "ReusltDescription");
        const std::string head = "Html Check Successful : Http Status " + line +
                                 " : Server 127.0.0.1 : Port No " +
                                 std::to_string(m_server.port()) + " : Connect Time ";
        EXPECT_EQ(text.substr(0, head.size()), head) << text.substr(0, 60);
    }
}

TEST_F(HttpModule, InstallRegistersTheHtmlCategory) {
    ASSERT_EQ(Run({"/install", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 1u);
    EXPECT_EQ(ReadRegDword("CategoryID0", 0), 3u);
    EXPECT_EQ(ReadRegString("CategoryName0", ""), "HTML");
    EXPECT_EQ(ReadRegString("ModuleName0", ""), "kvhtml");
    EXPECT_EQ(ReadRegString("ModuleVersion0", ""), "Html Korvane Version 1.0");
    ASSERT_EQ(Run({"/uninstall", "/s"}), 0);
    EXPECT_EQ(ReadRegDword("CategoryCount", 0), 0u);
}

struct BoundCase {
    const char* name;
    int retryCount;
    int timeOut;
};

TEST(HttpRunBound, CoversEveryAttemptWithItsBodyAndPauses) {
    const BoundCase cases[] = {
        {"defaults", 0, 30}, {"most the dialog allows", 9, 60}, {"short", 2, 1}};
    for (const BoundCase& row : cases) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = 3;
        record.m_retryCount = row.retryCount;
        record.m_timeOut = row.timeOut;
        const std::int64_t attempts = row.retryCount + 1;
        // Every attempt may use its whole time-out and a whole slow body; pauses between.
        const std::int64_t worst = attempts * (row.timeOut * 1000 + 30'000) + (attempts - 1) * 5000;
        EXPECT_GT(MaxRunDurationMs(record), worst);
        EXPECT_GT(StopGraceMs(record), static_cast<std::uint32_t>(row.timeOut * 1000 + 30'000));
        // The port category's bound: each attempt's lookup, connect, time-out and pause.
        record.m_category = 2;
        EXPECT_EQ(
            MaxRunDurationMs(record),
            std::min<std::int64_t>(
                attempts * (20'000 + 21'000 + row.timeOut * 1000 + 5'000) + 30'000, 3'600'000));
    }
}

// A healthy server answering just inside the time-out with a body slow to the end of its limit:
// the module's longest legitimate answered run, which the console must not kill.
TEST_F(HttpModule, SlowButHealthyRunIsNotKilledByTheConsoleBound) {
    AddTask("slow", "/late/1500", 0, 2);
    CTaskRecord record;
    record.m_taskName = "slow";
    record.m_category = 3;
    record.m_retryCount = 0;
    record.m_timeOut = 2;
    std::string text;
    ModuleRunEnd end = ModuleRunEnd::StartFailed;
    const std::uint32_t start = platform::TickCount();
    EXPECT_TRUE(RunAndWait({m_dir.ProgramPath("kvhtml"), "/TaskName(slow)"},
                           MaxRunDurationMs(record), {}, &text, &end));
    const std::uint32_t took = platform::TickCount() - start;
    EXPECT_EQ(end, ModuleRunEnd::Done);
    EXPECT_EQ(Result("slow", "CheckResult"), "1");
    // The body ran its full 30 s and was cut there.
    EXPECT_GE(took, 1500u + 30'000u);
    EXPECT_LT(took, MaxRunDurationMs(record));
}

// A DNS filter answers 0.0.0.0 for a name it blocks, and Linux connects that address to the
// machine itself. Such a name, from the hosts file of the run's own namespace, fails as a connect
// does, and the server on the task's port there, which would answer, sees no connection.
TEST_F(HttpModule, NameThatResolvesToTheUnspecifiedAddressConnectsNowhere) {
    testing_support::NetLab lab;
    if (!lab.ready()) {
        GTEST_SKIP() << lab.reason();
    }
    ASSERT_TRUE(lab.SetHosts(lab.client(), "0.0.0.0 blocked.kv-test\n"));
    // Started and probed from inside: it listens on the namespace's own loopback.
    testing_support::HttpTestServer local;
    bool started = false;
    lab.RunIn(lab.client(), [&] { started = local.Start(); });
    ASSERT_TRUE(started);
    const std::string port = std::to_string(local.port());
    AddTaskFor("blocked", "blocked.kv-test", "http://blocked.kv-test:" + port + "/status/200");
    // The namespace's server, not the fixture's.
    ASSERT_TRUE(platform::WriteProfileString(m_dir.DataFile(), "blocked", "Port", port));
    platform::ChildProcess run;
    ASSERT_TRUE(run.Start(
        lab.InNamespace(lab.client(), {m_dir.ProgramPath("kvhtml"), "/TaskName(blocked)"})));
    const platform::ExitStatus status = run.Wait();
    EXPECT_FALSE(status.signalled);
    EXPECT_EQ(status.code, 0);
    EXPECT_EQ(Result("blocked", "CheckResult"), "0");
    EXPECT_EQ(
        Result("blocked", "ReusltDescription"),
        "Html Checking Faild with 1 times : Server blocked.kv-test [0.0.0.0] : Port No " + port);
    int connections = -1;
    lab.RunIn(lab.client(), [&] { connections = local.Connections(); });
    EXPECT_EQ(connections, 0);
    EXPECT_TRUE(local.Requests().empty());
}

}  // namespace
