// The ping check in-process with real echoes: loopback, and namespaces whose target ignores
// echoes, loses some of them or cannot be reached. Pauses are recorded, not slept.

#include "checks/ping/PingCheck.h"
#include "checks/ping/PingTaskRecord.h"
#include "common/object_names.h"
#include "platform/named.h"
#include "tests/support/net_lab.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::NetLab;

// The text a run stopped through the stop-all lock writes, with CheckResult 3.
const std::string kCancelText = "ユーザーキャンセルで終了しました。結果はありません。";

class PingCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // Raw ICMP sockets are opened in the test process itself, so without root every test of
        // the fixture is skipped.
        if (geteuid() != 0) {
            GTEST_SKIP() << "raw ICMP sockets need root";
        }
    }
    // Runs the check with pauses recorded instead of slept; onPause runs at each pause.
    void Run(std::function<void(int pauseIndex)> onPause = {}) {
        CPingCheck check;
        // The sleeper records each pause instead of sleeping; onPause receives the count of pauses
        // so far, so the first pause is 1.
        check.SetSleeper([&](std::uint32_t ms) {
            m_pauses.push_back(ms);
            if (onPause) {
                onPause(static_cast<int>(m_pauses.size()));
            }
        });
        check.RunCheck(m_record);
    }
    // Stores echoes less one as RetryCount, as the dialog does: 4 echoes become RetryCount 3. The
    // pauses are cleared so each row sees only its own.
    void Target(const std::string& server, int echoes, int timeOut = 1) {
        m_record = CPingTaskRecord{};
        m_record.m_server = server;
        m_record.m_retryCount = echoes - 1;
        m_record.m_timeOut = timeOut;
        m_pauses.clear();
    }
    // The expected pauses: count entries of 500 ms.
    std::vector<std::uint32_t> Pauses(int count) const {
        return std::vector<std::uint32_t>(static_cast<std::size_t>(count), 500);
    }

    testing_support::TempProgramDir m_isolation{};
    CPingTaskRecord m_record;
    std::vector<std::uint32_t> m_pauses;
};

// "Minimum=..ms Maximum=..ms Average=..ms" with the times in order.
void ExpectTimesInOrder(const std::string& text) {
    // A failed ASSERT here returns only from this helper; the test goes on.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("Minimum=(\\d+)ms Maximum=(\\d+)ms Average=(\\d+)ms")));
    const int minimum = std::stoi(match[1]);
    const int maximum = std::stoi(match[2]);
    const int average = std::stoi(match[3]);
    EXPECT_LE(minimum, average);
    EXPECT_LE(average, maximum);
}

// A localhost target is shown with its looked-up address in brackets; one 500 ms pause follows
// each of the 4 echoes, the last included.
TEST_F(PingCheck, EveryEchoAnsweredGivesTheStatisticsWithTtl) {
    struct Row {
        const char* server;
        const char* label;
    } const rows[] = {{"127.0.0.1", "127\\.0\\.0\\.1"},
                      {"localhost", "localhost \\[127\\.0\\.0\\.1\\]"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.server);
        Target(row.server, 4);
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1);
        EXPECT_TRUE(std::regex_match(
            m_record.m_resultText,
            std::regex(std::string("Pinging ") + row.label +
                       " with 32 bytes of data: Sent=4 Received=4 Lost=0 \\(0% loss\\) "
                       "Minimum=\\d+ms Maximum=\\d+ms Average=\\d+ms TTL=64")))
            << m_record.m_resultText;
        ExpectTimesInOrder(m_record.m_resultText);
        EXPECT_EQ(m_pauses, Pauses(4));
    }
}

// A name that does not resolve sends nothing, yet the check still pauses once for each of the 4
// echoes.
TEST_F(PingCheck, UnknownHostIsLookedUpAndPausedForEveryEcho) {
    Target("no-such-host.invalid", 4);
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText, "Unknown host no-such-host.invalid.");
    EXPECT_EQ(m_pauses, Pauses(4));
}

// Taking the stop lock during the second pause stops the run before the third echo: CheckResult is
// 3, not a success, though two replies came, and no third pause is taken.
TEST_F(PingCheck, StopBeforeTheThirdEchoCancelsDespiteTwoReplies) {
    platform::NamedLock stop;
    ASSERT_TRUE(stop.Open(kStopAllMutex));
    Target("127.0.0.1", 4);
    Run([&](int pause) {
        if (pause == 2) {
            ASSERT_TRUE(stop.TryAcquire());
        }
    });
    EXPECT_EQ(m_record.m_checkResult, 3);
    EXPECT_EQ(m_record.m_resultText, kCancelText);
    EXPECT_EQ(m_pauses, Pauses(2));
}

// -2147483647 - 1 is written so because 2147483648 does not fit an int; every negative count, down
// to the smallest int, still sends one echo.
TEST_F(PingCheck, StoredCountBelowZeroStillSendsOneEcho) {
    for (int retryCount : {-1, -5, -2147483647 - 1}) {
        SCOPED_TRACE(retryCount);
        Target("127.0.0.1", 1);
        m_record.m_retryCount = retryCount;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1);
        EXPECT_NE(m_record.m_resultText.find(" Sent=1 Received=1 Lost=0 "), std::string::npos)
            << m_record.m_resultText;
    }
}

// With no ICMP socket kind the run fails before any echo, so no pause is recorded.
TEST_F(PingCheck, WithoutAnIcmpSocketTheRunFailsAtOnce) {
    CPingCheck check(platform::IcmpSocketKind::None);
    check.SetSleeper([&](std::uint32_t ms) { m_pauses.push_back(ms); });
    Target("127.0.0.1", 4);
    check.RunCheck(m_record);
    EXPECT_FALSE(check.IsIcmpAvailable());
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "システムに問題が有るようです。実行に必要なicmp.dllがロード出来ません");
    EXPECT_TRUE(m_pauses.empty());
}

// Statuses missing from the table, such as 11035 and 11050, fall back to "General failure.", the
// same text as status 1.
TEST(PingStatusText, KnownAndUnknownStatuses) {
    const struct {
        unsigned int status;
        const char* text;
    } rows[] = {
        {0, "Success."},
        {1, "General failure."},
        {11003, "Destination host unreachable."},
        {11004, "Destination prot unreachable."},
        {11010, "Request timed out."},
        {11014, "TTL expired in reassem."},
        {11034, "Duplicate IP Address."},
        {11035, "General failure."},
        {11050, "General failure."},
        {11255, "Pending."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.status);
        EXPECT_EQ(CPingCheck::IpStatusText(row.status), row.text);
    }
}

// The same check from inside a namespace of the lab's client.
class PingCheckInLab : public PingCheck {
protected:
    // GTEST_SKIP in the base SetUp only returns from that function, so the skip is checked here
    // before touching the lab.
    void SetUp() override {
        PingCheck::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!m_lab.ready()) {
            GTEST_SKIP() << m_lab.reason();
        }
    }
    // Run is called inside the client's namespace, so echoes go out on the lab's network rather
    // than this machine's.
    void RunInClient() {
        m_lab.RunIn(m_lab.client(), [&] { Run(); });
    }
    // The server drops the requests that the nft expression picks.
    void DropRequests(const std::string& which) {
        // Adds an input-hook filter chain on the server that drops the echo requests the nft
        // expression in which selects; the whole command fails if any of the three nft steps
        // fails.
        ASSERT_TRUE(m_lab.Shell(m_lab.server(),
                                "nft add table ip t && "
                                "nft 'add chain ip t in { type filter hook input priority 0; }' && "
                                "nft add rule ip t in icmp type echo-request " +
                                    which + " drop"));
    }

    NetLab m_lab;
};

TEST_F(PingCheckInLab, IgnoredEchoesTimeOutForEchoesTimesTheTimeOut) {
    // With all echoes ignored, each of the 3 echoes waits out its 1 s time-out: the run takes at
    // least 3 s and under 4 s. Timed-out echoes take no pause, so none is recorded.
    ASSERT_TRUE(m_lab.Sysctl(m_lab.server(), "net.ipv4.icmp_echo_ignore_all", "1"));
    Target(NetLab::kServerAddress, 3, 1);
    const auto start = std::chrono::steady_clock::now();
    RunInClient();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              "Request timed out. Pinging 192.0.2.2 with 32 bytes of data: Sent=3 Received=0 "
              "Lost=3 (100% loss)");
    EXPECT_TRUE(m_pauses.empty());
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_LT(took, std::chrono::milliseconds(3000 + 1000));
}

// numgen inc mod 2 == 0 drops every other request, leaving 2 of 4 answered and CheckResult 1; mod
// 4 != 0 drops three of four, leaving 1 answered and CheckResult 2.
TEST_F(PingCheckInLab, PartialLossIsCountedAndClassified) {
    struct Row {
        const char* name;
        const char* drop;
        const char* counts;
        int result;
    } const rows[] = {
        {"every other request", "numgen inc mod 2 == 0", "Sent=4 Received=2 Lost=2 (50% loss)", 1},
        {"three of four requests", "numgen inc mod 4 != 0", "Sent=4 Received=1 Lost=3 (75% loss)",
         2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The ruleset is flushed before each row, so the previous row's drop rule does not add to
        // this one's.
        m_lab.Exec(m_lab.server(), {"nft", "flush", "ruleset"});
        DropRequests(row.drop);
        Target(NetLab::kServerAddress, 4, 1);
        RunInClient();
        EXPECT_EQ(m_record.m_checkResult, row.result);
        // The counts hold parentheses, so they are escaped before going into the pattern.
        EXPECT_TRUE(
            std::regex_match(m_record.m_resultText,
                             std::regex(std::string("Pinging 192\\.0\\.2\\.2 with 32 "
                                                    "bytes of data: ") +
                                        std::regex_replace(row.counts, std::regex("[()]"), "\\$&") +
                                        " Minimum=\\d+ms Maximum=\\d+ms Average=\\d+ms")))
            << m_record.m_resultText << " (no TTL when an echo was lost)";
        ExpectTimesInOrder(m_record.m_resultText);
    }
}

TEST_F(PingCheckInLab, UnreachableDestinationsGiveTheirStatusText) {
    // Each echo of each row needs its own error from the router.
    ASSERT_TRUE(m_lab.MakeServerARouter());
    ASSERT_TRUE(m_lab.Exec(m_lab.server(), {"ip", "route", "add", "unreachable", "203.0.113.1"}));
    struct Row {
        const char* target;
        const char* text;
    } const rows[] = {
        {"203.0.113.1", "Destination host unreachable."},
        {"203.0.113.9", "Destination net unreachable."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        Target(row.target, 2, 1);
        RunInClient();
        EXPECT_EQ(m_record.m_checkResult, 0);
        EXPECT_EQ(m_record.m_resultText, std::string(row.text) + " Pinging " + row.target +
                                             " with 32 bytes of data: Sent=2 Received=0 Lost=2 "
                                             "(100% loss)");
    }
}

}  // namespace
