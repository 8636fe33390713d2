// Real echoes over both kinds of ICMP socket, inside namespaces made for the test: replies,
// time-outs, the errors routers send back, and answers meant for someone else.

#include "platform/icmp.h"

#include "platform/tcp.h"
#include "tests/support/net_lab.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::IcmpEcho;
using platform::IcmpEchoReply;
using platform::IcmpEchoStatus;
using platform::IcmpSocketKind;
using testing_support::EchoResponder;
using testing_support::NetLab;

constexpr std::string_view kPayload{"PING-ABCDEFGHIJKLMNOPQUSTUVWXYZ\0", 32};
// Scheduling slack allowed beyond a time-out; a bound, not a timing.
constexpr auto kMargin = std::chrono::milliseconds(800);
// Nothing listens in a namespace the test made.
constexpr int kClosedPort = 9;

std::uint32_t Address(const char* text) {
    std::uint32_t address = 0;
    EXPECT_TRUE(platform::ResolveIPv4(text, &address));
    return address;
}

const char* KindName(IcmpSocketKind kind) {
    return kind == IcmpSocketKind::Raw ? "raw" : "datagram";
}

class Icmp : public ::testing::TestWithParam<IcmpSocketKind> {
protected:
    void SetUp() override {
        if (!m_lab.ready()) {
            GTEST_SKIP() << m_lab.reason();
        }
        // Datagram sockets need the group range; raw ones work for root without it.
        if (GetParam() == IcmpSocketKind::Datagram) {
            ASSERT_TRUE(m_lab.Sysctl(m_lab.client(), "net.ipv4.ping_group_range", "0 2147483647"));
        }
    }
    // One echo from inside the client namespace.
    IcmpEchoReply Echo(const char* target, std::uint32_t timeoutMs, std::uint16_t sequence = 1) {
        IcmpEchoReply reply;
        m_lab.RunIn(m_lab.client(), [&] {
            IcmpEcho echo;
            ASSERT_TRUE(echo.Open(GetParam()));
            reply = echo.Send(Address(target), kPayload, sequence, timeoutMs);
        });
        return reply;
    }

    NetLab m_lab;
};

TEST_P(Icmp, ProbeFindsTheKindTheNamespaceAllows) {
    IcmpSocketKind kind = IcmpSocketKind::None;
    m_lab.RunIn(m_lab.client(), [&] { kind = IcmpEcho::Probe(); });
    EXPECT_EQ(kind, GetParam());
}

TEST_P(Icmp, ReplyCarriesItsTimeAndTtl) {
    for (const char* target : {"127.0.0.1", NetLab::kServerAddress}) {
        SCOPED_TRACE(target);
        const IcmpEchoReply reply = Echo(target, 2000);
        EXPECT_EQ(reply.status, IcmpEchoStatus::Success);
        EXPECT_EQ(reply.ttl, 64);
        EXPECT_LT(reply.roundTripMs, 2000u);
    }
}

TEST_P(Icmp, IgnoredEchoTimesOutAfterItsTimeOut) {
    ASSERT_TRUE(m_lab.Sysctl(m_lab.server(), "net.ipv4.icmp_echo_ignore_all", "1"));
    const auto start = std::chrono::steady_clock::now();
    const IcmpEchoReply reply = Echo(NetLab::kServerAddress, 700);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.status, IcmpEchoStatus::TimedOut);
    EXPECT_GE(took, std::chrono::milliseconds(700));
    EXPECT_LT(took, std::chrono::milliseconds(700) + kMargin);
}

TEST_P(Icmp, ErrorsFromRoutersAndFromOurOwnRoutesMapToTheirStatus) {
    // The server answers for what it cannot forward only while it forwards at all. It has just
    // refused a datagram to a closed port of its own: each row still gets its own error.
    ASSERT_TRUE(m_lab.MakeServerARouter());
    ASSERT_TRUE(m_lab.DatagramIsRefused(m_lab.client(), NetLab::kServerAddress, kClosedPort));
    ASSERT_TRUE(m_lab.Exec(m_lab.server(), {"ip", "route", "add", "unreachable", "203.0.113.1"}));
    ASSERT_TRUE(m_lab.Shell(m_lab.client(),
                            "ip route add unreachable 198.51.100.1 && "
                            "ip route add prohibit 198.51.100.2"));
    const struct {
        const char* name;
        const char* target;
        IcmpEchoStatus status;
    } rows[] = {
        {"unreachable route at the router", "203.0.113.1", IcmpEchoStatus::HostUnreachable},
        {"no route at the router", "203.0.113.9", IcmpEchoStatus::NetUnreachable},
        {"unreachable route of our own", "198.51.100.1", IcmpEchoStatus::HostUnreachable},
        {"prohibited route of our own", "198.51.100.2", IcmpEchoStatus::GeneralFailure},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Echo(row.target, 2000).status, row.status);
    }
}

TEST_P(Icmp, EchoWhoseTtlRunsOutOnTheWayGivesTtlExpired) {
    // Requests leave the client with TTL 1, so the server cannot forward them.
    ASSERT_TRUE(m_lab.Sysctl(m_lab.client(), "net.ipv4.ip_default_ttl", "1"));
    ASSERT_TRUE(m_lab.Sysctl(m_lab.server(), "net.ipv4.ip_forward", "1"));
    ASSERT_TRUE(m_lab.Exec(m_lab.server(),
                           {"ip", "route", "add", "203.0.113.7", "via", NetLab::kClientAddress}));
    EXPECT_EQ(Echo("203.0.113.7", 2000).status, IcmpEchoStatus::TtlExpiredInTransit);
}

TEST_P(Icmp, AnAnswerToAnotherEchoIsNotTaken) {
    // The second target drops every request, so only the first one is answered; every raw
    // socket sees that reply, and the echo to the second target must still time out.
    ASSERT_TRUE(m_lab.Shell(m_lab.client(),
                            "nft add table ip t && "
                            "nft 'add chain ip t in { type filter hook input priority 0; }' && "
                            "nft add rule ip t in ip daddr 127.0.0.2 icmp type echo-request drop"));
    m_lab.RunIn(m_lab.client(), [&] {
        IcmpEcho answered;
        IcmpEcho dropped;
        ASSERT_TRUE(answered.Open(GetParam()));
        ASSERT_TRUE(dropped.Open(GetParam()));
        std::thread other([&] {
            for (int i = 0; i < 5; ++i) {
                EXPECT_EQ(answered.Send(Address("127.0.0.1"), kPayload, 1, 1000).status,
                          IcmpEchoStatus::Success);
            }
        });
        EXPECT_EQ(dropped.Send(Address("127.0.0.2"), kPayload, 1, 500).status,
                  IcmpEchoStatus::TimedOut);
        other.join();
    });
}

TEST_P(Icmp, AReplyFromAnotherAddressIsNotTaken) {
    // The server's kernel stays silent. A forger at a second address of the server answers
    // every request at once, with its identifier and sequence as the wire carried them (for a
    // datagram socket, the one the kernel chose); the target itself answers late, or not at all.
    ASSERT_TRUE(m_lab.Sysctl(m_lab.server(), "net.ipv4.icmp_echo_ignore_all", "1"));
    ASSERT_TRUE(m_lab.Exec(m_lab.server(), {"ip", "addr", "add", "192.0.2.3/32", "dev", "lo"}));
    EchoResponder forger(m_lab, m_lab.server(), 0, "192.0.2.3");
    ASSERT_TRUE(forger.ready());
    EXPECT_EQ(Echo(NetLab::kServerAddress, 500, 1).status, IcmpEchoStatus::TimedOut);
    EXPECT_EQ(forger.answered(), 1);
    {
        EchoResponder target(m_lab, m_lab.server(), 300);
        ASSERT_TRUE(target.ready());
        const IcmpEchoReply reply = Echo(NetLab::kServerAddress, 2000, 2);
        EXPECT_EQ(reply.status, IcmpEchoStatus::Success);
        EXPECT_GE(reply.roundTripMs, 300u) << "the forged reply was taken";
        target.Stop();
        EXPECT_EQ(target.answered(), 1);
    }
    forger.Stop();
    EXPECT_EQ(forger.answered(), 2);
}

TEST_P(Icmp, SendWithoutASocketIsAGeneralFailure) {
    IcmpEcho echo;
    EXPECT_EQ(echo.Send(Address("127.0.0.1"), kPayload, 1, 100).status,
              IcmpEchoStatus::GeneralFailure);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Icmp,
                         ::testing::Values(IcmpSocketKind::Datagram, IcmpSocketKind::Raw),
                         [](const auto& row) { return std::string(KindName(row.param)); });

TEST(IcmpProbe, UserOutsideTheGroupRangeWithoutRawRightsGetsNone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to become another user";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A fresh namespace has the default range "1 0", whatever the machine's is.
        if (unshare(CLONE_NEWNET) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
            _exit(2);
        }
        _exit(IcmpEcho::Probe() == IcmpSocketKind::None ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
