/*
 * Drives CLineSocket against a scripted loopback server to check line reading, the single time
 * limit for a whole conversation, connect failures and reconnects. Each test starts a
 * ScriptedLineServer with a list of steps for each connection it accepts, connects to its port,
 * then reads or sends; the server's connections and Received report what it saw. Timing checks
 * allow generous slack above the limit so that they test the bound, not the scheduler.
 */
#include "common/object_names.h"
#include "mail/LineSocket.h"
#include "platform/named.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using testing_support::ScriptedLineServer;
using namespace std::chrono_literals;

TEST(LineSocket, ReadsLinesWithTheirLineEndsAndNothingAhead) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{testing_support::Say("220 a\r\nb\nc")}}));
    CLineSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    std::string line;
    ASSERT_TRUE(socket.ReadLine(line));
    // Each line keeps its own ending, CR LF or a bare LF, and a read takes nothing past it.
    EXPECT_EQ(line, "220 a\r\n");
    ASSERT_TRUE(socket.ReadLine(line));
    EXPECT_EQ(line, "b\n");
    // The peer closes after "c": a partial line is never delivered.
    EXPECT_FALSE(socket.ReadLine(line));
    // A failed read leaves the line empty, not holding the partial "c".
    EXPECT_EQ(line, "");
}

TEST(LineSocket, OverlongLineIsReadToItsLineFeedButKeptOnlyToTheCap) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{testing_support::Say(std::string(100000, 'x') + "\nnext\r\n")}}));
    CLineSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    std::string line;
    ASSERT_TRUE(socket.ReadLine(line));
    // The 100000 bytes are read through to the LF, but only kMaxKeptLineBytes of them are kept, so
    // the next read starts cleanly at "next".
    EXPECT_EQ(line, std::string(kMaxKeptLineBytes, 'x'));
    ASSERT_TRUE(socket.ReadLine(line));
    EXPECT_EQ(line, "next\r\n");
}

TEST(LineSocket, OneConversationLimitHoldsAgainstATrickleAndSilence) {
    struct Case {
        const char* name;
        testing_support::ScriptStep step;
    };
    const Case cases[] = {
        {"a byte every 20 ms, never a line end",
         testing_support::Trickle(std::string(500, 'x'), 20)},
        {"silence", testing_support::Hold()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({{c.step}}));
        CLineSocket socket;
        socket.SetConversationTimeout(300);
        ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
        const auto start = std::chrono::steady_clock::now();
        std::string line;
        EXPECT_FALSE(socket.ReadLine(line));
        EXPECT_EQ(line, "");
        // The limit covers the whole conversation: 500 bytes at 20 ms each would take 10 s, and no
        // single byte is ever late, so only a total limit ends the trickle near 300 ms; the 2 s is
        // slack.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + 2000ms);
        // The limit is spent: a later read fails at once too.
        EXPECT_FALSE(socket.ReadLine(line));
        server.Stop();
    }
}

TEST(LineSocket, SendGetsOnlyWhatALateGreetingLeftOfTheLimit) {
    // The greeting's last byte comes 2.25 s into the 3 s limit; the server then stops reading,
    // so a large send must end with the limit, not 3 s after it began.
    ScriptedLineServer server;
    // The server trickles the greeting one byte at a time, then holds without reading anything
    // more.
    ASSERT_TRUE(
        server.Start({{testing_support::Trickle("220 late\r\n", 250), testing_support::Hold()}}));
    CLineSocket socket;
    socket.SetConversationTimeout(3000);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    std::string line;
    ASSERT_TRUE(socket.ReadLine(line));
    EXPECT_EQ(line, "220 late\r\n");
    // 64 MiB is far more than the socket buffers take, so the send blocks once the server stops
    // reading and can only end when the limit runs out.
    EXPECT_FALSE(socket.SendAll(std::string(std::size_t{64} << 20, 'x')));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms + 1200ms);
    server.Stop();
}

TEST(LineSocket, ConnectFailuresGiveFalse) {
    CLineSocket socket;
    const std::uint16_t deadPort = testing_support::FreeLoopbackPort();
    EXPECT_FALSE(socket.Connect("127.0.0.1", deadPort));
    // A dead loopback port, a name under .invalid that never resolves, and ports 70000 and -1 that
    // lie outside 0 to 65535 must each give false without throwing.
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 25));
    EXPECT_FALSE(socket.Connect("127.0.0.1", 70000));
    EXPECT_FALSE(socket.Connect("127.0.0.1", -1));
    EXPECT_FALSE(socket.IsConnected());
    std::string line;
    // Once no connection exists, reading and sending fail instead of blocking.
    EXPECT_FALSE(socket.ReadLine(line));
    EXPECT_FALSE(socket.SendAll("x"));
}

TEST(LineSocket, ReconnectClosesTheOldConnectionAndCloseIsHarmlessTwice) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{testing_support::ReadLine()}, {testing_support::Say("second\n")}}));
    CLineSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    EXPECT_TRUE(socket.SendAll(""));  // nothing sent
    // Connecting while still connected closes the first connection, whose server step then reads
    // no line at all, which Received shows as empty.
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port()));
    std::string line;
    ASSERT_TRUE(socket.ReadLine(line));
    EXPECT_EQ(line, "second\n");
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.Received(), "");
    socket.Close();
    socket.Close();
    EXPECT_FALSE(socket.IsConnected());
}

TEST(LineSocket, FailedLookupLeavesTheResolverLockFree) {
    testing_support::TempProgramDir dir({});
    CLineSocket socket;
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 25));
    // A second handle on the same named lock can take it only if Connect released it after the
    // failed lookup.
    platform::NamedLock resolver;
    ASSERT_TRUE(resolver.Open(kResolverSemaphore));
    EXPECT_TRUE(resolver.TryAcquire());
}

}  // namespace
