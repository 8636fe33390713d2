/*
 * These tests exercise the platform TCP helpers against real loopback sockets. They cover
 * TcpSocket's connect with a time bound, whole-buffer sends bounded per wait or in total, byte and
 * line reads that take nothing past what they return, the host checks IsUnspecifiedHost and
 * IsPlainHostName, ResolveIPv4 with its lookup bound, and DottedQuad. Listener and LoopbackPair
 * provide a peer that the test drives with plain socket calls, so it controls exactly what the
 * client sees. Errors are compared with SystemErrorText for the expected errno.
 */
#include "platform/tcp.h"

#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// In network byte order, as bind and Connect expect.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);
constexpr std::uint32_t kWaitMs = 10000;  // hang guard for waits that must succeed

// A listening socket on 127.0.0.1 and a port the system picked.
class Listener {
public:
    // Binding to port 0 lets the system choose a port, and getsockname reads that port back.
    explicit Listener(int backlog = 8) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = kLoopback;
        socklen_t length = sizeof address;
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, backlog) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // On any failure the port stays 0, which tests treat as having no listener.
            Close();
            return;
        }
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { Close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t port() const { return m_port; }
    int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
    void Close() {
        if (m_fd >= 0) {
            close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

// A client socket connected to a listener of the test, and the peer end it accepted.
class LoopbackPair {
public:
    ~LoopbackPair() { ClosePeer(); }
    // The steps run in order: create the client socket, connect it within kWaitMs, then accept the
    // peer end. Open fails at the first step that fails.
    bool Open(std::string* error) {
        return m_listener.port() != 0 && m_client.Create(error) &&
               m_client.Connect(kLoopback, m_listener.port(), kWaitMs, error) &&
               (m_peer = m_listener.Accept()) >= 0;
    }
    platform::TcpSocket& client() { return m_client; }
    int peer() const { return m_peer; }
    void ClosePeer() {
        if (m_peer >= 0) {
            close(m_peer);
            m_peer = -1;
        }
    }
    std::uint16_t port() const { return m_listener.port(); }

private:
    Listener m_listener;
    platform::TcpSocket m_client;
    int m_peer = -1;
};

TEST(TcpConnect, ReachesListenerOnLoopback) {
    LoopbackPair pair;
    std::string error;
    ASSERT_TRUE(pair.Open(&error)) << error;
    // Blocking again after the bounded connect: a plain exchange works.
    EXPECT_TRUE(pair.client().SendAll("EHLO\r\n", kWaitMs, &error)) << error;
    char received[6] = {};
    // MSG_WAITALL waits until all six bytes have arrived.
    EXPECT_EQ(recv(pair.peer(), received, sizeof received, MSG_WAITALL), 6);
    EXPECT_EQ(std::string(received, 6), "EHLO\r\n");
}

TEST(TcpConnect, ClosedPortIsRefusedWithSystemText) {
    std::uint16_t port = 0;
    {
        Listener gone;
        port = gone.port();
    }
    platform::TcpSocket socket;
    ASSERT_TRUE(socket.Create());
    std::string error;
    EXPECT_FALSE(socket.Connect(kLoopback, port, kWaitMs, &error));
    EXPECT_EQ(error, platform::SystemErrorText(ECONNREFUSED));
}

// Linux would connect the unspecified address to this machine; it names no server.
TEST(TcpConnect, UnspecifiedAddressIsRefusedWhateverItsForm) {
    Listener listener;
    ASSERT_NE(listener.port(), 0);
    // Each text is a numeric form of address 0 that ParseIPv4 accepts. The address starts at 1, so
    // the connect uses whatever the parse wrote.
    for (const char* host : {"0.0.0.0", "0", "0x0", "0.0", "00.0x0.0"}) {
        SCOPED_TRACE(host);
        std::uint32_t address = 1;
        ASSERT_TRUE(platform::ParseIPv4(host, &address));
        platform::TcpSocket socket;
        ASSERT_TRUE(socket.Create());
        std::string error;
        EXPECT_FALSE(socket.Connect(address, listener.port(), kWaitMs, &error));
        // The connect is refused with EADDRNOTAVAIL even though a listener is open on loopback.
        EXPECT_EQ(error, platform::SystemErrorText(EADDRNOTAVAIL));
    }
}

struct HostCase {
    const char* host;
    bool unspecified;
};

// A URL's host judged as written, for a request that a proxy would connect on our behalf.
TEST(UnspecifiedHost, EveryNumericFormIsSeenAndNothingElse) {
    const HostCase cases[] = {
        {"0.0.0.0", true},       {"0", true},
        {"0x0", true},           {"0.0", true},
        {"000.0.0.0", true},     {"::", true},
        {"[::]", true},          {"[0:0::0]", true},
        {"[::%25lo]", true},     {"::ffff:0.0.0.0", true},
        {"127.0.0.1", false},    {"0.0.0.1", false},
        {"::1", false},          {"[::ffff:127.0.0.1]", false},
        {"zero.invalid", false}, {"", false},
        {"[]", false},
    };
    for (const HostCase& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(platform::IsUnspecifiedHost(row.host), row.unspecified);
    }
}

struct HostNameCase {
    std::string text;
    bool plain;
};

// A task's server spliced into a URL must stay a host: what a URL reads as user, path, query,
// fragment or escape is refused, and so is what no name holds; names in any script pass.
TEST(PlainHostName, WhatAUrlWouldReadAsSomethingElseIsRefused) {
    // The 256-character name is refused for its length alone; every other refused row holds a
    // character that a URL would read as something other than part of the host.
    const HostNameCase cases[] = {
        {"example.com", true},
        {"mail-1.example.co.jp", true},
        {"127.0.0.1", true},
        {"\xE4\xBE\x8B\xE3\x81\x88.\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", true},
        {"m\xC3\xBCnchen.de", true},
        {"x@evil", false},
        {"evil/x", false},
        {"evil?x", false},
        {"evil#x", false},
        {"%30", false},
        {"evil\\x", false},
        {"two words", false},
        {"tab\there", false},
        {"line\r\nbreak", false},
        {std::string("nul\0", 4), false},
        {"del\x7F", false},
        {"", false},
        {std::string(256, 'a'), false},
    };
    for (const HostNameCase& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(platform::IsPlainHostName(row.text), row.plain);
    }
}

TEST(TcpConnect, GivesUpAfterTimeoutWhenSynIsNeverAnswered) {
    // backlog 0 holds one connection; once it is taken, further SYNs are dropped.
    Listener full(0);
    ASSERT_NE(full.port(), 0);
    platform::TcpSocket filler;
    ASSERT_TRUE(filler.Create());
    // The filler takes the single queue slot, so the next connect's SYN gets no answer.
    ASSERT_TRUE(filler.Connect(kLoopback, full.port(), kWaitMs));
    platform::TcpSocket socket;
    ASSERT_TRUE(socket.Create());
    std::string error;
    // With a 300 ms bound the connect gives up and reports ETIMEDOUT.
    EXPECT_FALSE(socket.Connect(kLoopback, full.port(), 300, &error));
    EXPECT_EQ(error, platform::SystemErrorText(ETIMEDOUT));
}

TEST(TcpConnect, FailsWithTextWithoutSocket) {
    platform::TcpSocket socket;
    std::string error;
    // Connect on a socket that was never created fails with text instead of crashing.
    EXPECT_FALSE(socket.Connect(kLoopback, 9, 100, &error));
    EXPECT_FALSE(error.empty());
}

TEST(TcpSend, PeerThatClosedFailsTheSendWithoutSignal) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    // Unread data makes the close a reset, so the next sends meet a dead connection.
    ASSERT_TRUE(pair.client().SendAll("unread", kWaitMs));
    pair.ClosePeer();
    std::string error;
    bool failed = false;
    const std::string block(64 * 1024, 'x');
    // Up to fifty 64 KiB blocks are sent, stopping at the first failure; the earliest sends may
    // still succeed into local buffers.
    for (int i = 0; i < 50 && !failed; ++i) {
        failed = !pair.client().SendAll(block, kWaitMs, &error);
    }
    EXPECT_TRUE(failed);  // and still alive: no SIGPIPE
    EXPECT_FALSE(error.empty());
}

TEST(TcpSend, EmptyTextSucceeds) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    EXPECT_TRUE(pair.client().SendAll("", kWaitMs));
}

TEST(TcpSend, WholeSendBoundHoldsAgainstAPeerThatReadsALittleAtATime) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    // A 4096-byte receive buffer keeps throughput low.
    int small = 4096;
    setsockopt(pair.peer(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::atomic<bool> stop{false};
    // The peer keeps taking bytes, so no single wait ever runs out.
    std::thread reader([&] {
        char chunk[512];
        while (!stop) {
            // MSG_DONTWAIT keeps the loop free to notice stop; when nothing is waiting it sleeps 5
            // ms.
            if (recv(pair.peer(), chunk, sizeof chunk, MSG_DONTWAIT) < 0) {
                usleep(5000);
            }
        }
    });
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // 16 MiB cannot pass through in 300 ms, so the total bound must end the send with ETIMEDOUT
    // well inside 2.3 seconds, even though every single wait sees progress.
    const bool sent = pair.client().SendAllWithin(std::string(16 * 1024 * 1024, 'x'), 300, &error);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stop = true;
    reader.join();
    EXPECT_FALSE(sent);
    EXPECT_EQ(error, platform::SystemErrorText(ETIMEDOUT));
    EXPECT_LT(elapsed, std::chrono::milliseconds(300 + 2000));
}

TEST(TcpReceive, ReadsOneByteAtATimeThenSeesClose) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    ASSERT_EQ(send(pair.peer(), "+OK\r\n", 5, MSG_NOSIGNAL), 5);
    std::string line;
    char c = 0;
    // ReceiveByte returns 1 for each byte it reads.
    while (pair.client().ReceiveByte(&c, kWaitMs) == 1) {
        line += c;
        if (c == '\n') {
            break;
        }
    }
    EXPECT_EQ(line, "+OK\r\n");
    shutdown(pair.peer(), SHUT_WR);
    // After SHUT_WR the peer has closed its sending side, so ReceiveByte returns 0.
    EXPECT_EQ(pair.client().ReceiveByte(&c, kWaitMs), 0);
}

// The descriptor of our own end of the connection to port: the one whose peer is the listener.
int FindClientDescriptor(std::uint16_t port) {
    // The test finds the client's descriptor by scanning /proc/self/fd. The accepted peer's own
    // remote port is the client's port, so only the client end has the listener's port as its
    // peer; descriptors that are not sockets fail getpeername.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
            peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
            return fd;
        }
    }
    return -1;
}

TEST(TcpReceive, LeavesBytesAfterTheFirstInTheKernel) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    ASSERT_EQ(send(pair.peer(), "AB\n", 3, MSG_NOSIGNAL), 3);
    char c = 0;
    ASSERT_EQ(pair.client().ReceiveByte(&c, kWaitMs), 1);
    EXPECT_EQ(c, 'A');
    const int own = FindClientDescriptor(pair.port());
    ASSERT_GE(own, 0);
    int pending = -1;
    // FIONREAD counts the bytes still queued; two left means ReceiveByte took exactly one.
    ASSERT_EQ(ioctl(own, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 2);
}

TEST(TcpReceive, LineReadsStopAtEachLineFeedAndLeaveTheRestInTheKernel) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    ASSERT_EQ(send(pair.peer(), "+OK hi\r\nnext line\n", 18, MSG_NOSIGNAL), 18);
    const int own = FindClientDescriptor(pair.port());
    ASSERT_GE(own, 0);
    char buffer[64];
    // The first line, with its CR LF, is 8 bytes, leaving 10 of the 18 in the kernel.
    ASSERT_EQ(pair.client().ReceiveThroughLineFeed(buffer, sizeof buffer, kWaitMs), 8);
    EXPECT_EQ(std::string(buffer, 8), "+OK hi\r\n");
    int pending = -1;
    ASSERT_EQ(ioctl(own, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 10);
    // A buffer shorter than the line takes a part of it and no more.
    ASSERT_EQ(pair.client().ReceiveThroughLineFeed(buffer, 4, kWaitMs), 4);
    EXPECT_EQ(std::string(buffer, 4), "next");
    ASSERT_EQ(pair.client().ReceiveThroughLineFeed(buffer, sizeof buffer, kWaitMs), 6);
    EXPECT_EQ(std::string(buffer, 6), " line\n");
    shutdown(pair.peer(), SHUT_WR);
    // After the peer's shutdown the read returns 0, and a zero-length buffer gives -1.
    EXPECT_EQ(pair.client().ReceiveThroughLineFeed(buffer, sizeof buffer, kWaitMs), 0);
    std::string error;
    EXPECT_EQ(pair.client().ReceiveThroughLineFeed(buffer, 0, kWaitMs, &error), -1);
}

TEST(TcpReceive, SilentPeerTimesOutWithText) {
    LoopbackPair pair;
    ASSERT_TRUE(pair.Open(nullptr));
    char c = 0;
    std::string error;
    // Both reads give -1 with ETIMEDOUT after 100 ms of silence.
    EXPECT_EQ(pair.client().ReceiveByte(&c, 100, &error), -1);
    EXPECT_EQ(error, platform::SystemErrorText(ETIMEDOUT));
    error.clear();
    EXPECT_EQ(pair.client().ReceiveThroughLineFeed(&c, 1, 100, &error), -1);
    EXPECT_EQ(error, platform::SystemErrorText(ETIMEDOUT));
}

struct ResolveCase {
    const char* name;
    std::string host;
    bool resolves;
    const char* dotted;
};

TEST(ResolveIPv4, AcceptsNamesAndNumericForms) {
    // Numeric forms follow the classic inet_aton reading: 127.1 fills the last part, 0x7f is hex,
    // 0177 is octal 127, and 2130706435 is 127*16777216 + 3, or 127.0.0.3. The .invalid domain is
    // reserved and never resolves.
    const ResolveCase cases[] = {
        {"localhost", "localhost", true, "127.0.0.1"},
        {"dotted quad", "127.0.0.1", true, "127.0.0.1"},
        {"short numeric form", "127.1", true, "127.0.0.1"},
        {"hexadecimal parts", "0x7f.1", true, "127.0.0.1"},
        {"octal part", "0177.0.0.02", true, "127.0.0.2"},
        {"one number", "2130706435", true, "127.0.0.3"},
        {"other loopback", "127.45.6.7", true, "127.45.6.7"},
        {"empty", "", false, ""},
        {"absurdly long", std::string(1000, 'a'), false, ""},
        {"reserved never-existing name", "no-such-host.invalid", false, ""},
    };
    for (const ResolveCase& row : cases) {
        SCOPED_TRACE(row.name);
        std::uint32_t address = 0;
        EXPECT_EQ(platform::ResolveIPv4(row.host, &address), row.resolves);
        if (row.resolves) {
            EXPECT_EQ(platform::DottedQuad(address), row.dotted);
        }
    }
}

// A DNS server that takes every query and never answers, on a loopback address of its own.
TEST(ResolveIPv4, LookupAtAStuckResolverEndsWithinItsBound) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to give a child a resolver configuration of its own";
    }
    const int dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(dns, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(53);
    where.sin_addr.s_addr = htonl(0x7F000009u);  // 127.0.0.9
    if (bind(dns, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        close(dns);
        GTEST_SKIP() << "127.0.0.9:53 is taken";
    }
    // Without a bound this resolver would wait 3 tries of 30 s.
    const std::string conf =
        std::filesystem::temp_directory_path().string() + "/kv-resolv-" + std::to_string(getpid());
    {
        std::ofstream out(conf);
        // With a 30-second timeout and 3 attempts, the resolver alone could wait 90 s.
        out << "nameserver 127.0.0.9\noptions timeout:30 attempts:3\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // The child's own view of /etc/resolv.conf; the machine's stays as it is.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            _exit(3);
        }
        std::uint32_t address = 0;
        // Exit 0 means the lookup failed, as expected; 1 means a name resolved.
        _exit(platform::ResolveIPv4("stuck-lookup.korvane.test", &address) ? 1 : 0);
    }
    ASSERT_GT(pid, 0);
    // The guard ends a lookup that would go on far past its bound.
    int status = -1;
    constexpr auto kGuard = std::chrono::seconds(40);
    // The child is polled every 20 ms without blocking and killed once the 40-second guard has
    // passed.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() - start > kGuard) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto took = std::chrono::steady_clock::now() - start;
    char query[512];
    // A datagram waiting on the socket proves the lookup really reached the stuck resolver.
    const bool asked = recv(dns, query, sizeof query, MSG_DONTWAIT) > 0;
    close(dns);
    std::filesystem::remove(conf);
    // The skip comes after the socket and file are cleaned up.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_TRUE(asked) << "the lookup never reached the stuck resolver";
    ASSERT_TRUE(WIFEXITED(status)) << "the lookup was still waiting after the guard";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Within the bound plus a margin for the process, far below the resolver's own 90 s.
    EXPECT_LT(took,
              std::chrono::milliseconds(platform::kLookupTimeoutMs) + std::chrono::seconds(5));
}

TEST(ResolveIPv4, DottedQuadReadsNetworkByteOrder) {
    // DottedQuad takes network byte order, so htonl(0xC0A80001) prints as 192.168.0.1.
    EXPECT_EQ(platform::DottedQuad(htonl(0xC0A80001u)), "192.168.0.1");
    EXPECT_EQ(platform::DottedQuad(htonl(0xFFFFFFFFu)), "255.255.255.255");
    EXPECT_EQ(platform::DottedQuad(0), "0.0.0.0");
}

}  // namespace
