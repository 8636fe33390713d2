/*
 * Drives CPop3Client::Login against a ScriptedLineServer that plays one fixed script of Say and
 * ReadLine steps per accepted connection, then checks the bytes the client sent, its apop flag,
 * its message count and its error text. Each test starts the server with its scripts, logs in over
 * loopback, stops the server and only then reads Received(), which is compared with exact bytes or
 * with a file of the test data. The scripts set the order the client must follow: greeting, APOP
 * or USER and PASS, LIST, RETR 1 when there is a message, then QUIT.
 */
#include "common/md5.h"
#include "mail/Pop3Client.h"
#include "platform/clock.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using testing_support::ScriptStep;

// The example of RFC 1939: its digest is c4c9334bac560ecc979e58001b3e22fb.
const std::string kStampGreeting = "+OK POP3 server ready <1896.697170952@dbc.mtview.ca.us>\r\n";

// Builds the path from KV_TEST_DATA_DIR and the mail subdirectory; the whole file is the expected
// byte stream that Received() must equal.
std::string DataFile(const std::string& name) {
    return testing_support::ReadFile(std::string(KV_TEST_DATA_DIR) + "/mail/" + name);
}

// The RETR reply holds a line beginning with two dots, so the client has to keep reading past it
// to the lone-dot line before the script's next ReadLine takes its QUIT.
TEST(Pop3Client, ApopLoginSendsExactlyTheseBytes) {
    ScriptedLineServer server;
    ASSERT_TRUE(
        server.Start({{Say(kStampGreeting), ReadLine(), Say("+OK maildrop has 2 messages\r\n"),
                       ReadLine(), Say("+OK 2 messages\r\n1 120\r\n2 200\r\n.\r\n"), ReadLine(),
                       Say("+OK 120 octets\r\nSubject: x\r\n\r\n..dotted line\r\n.\r\n"),
                       ReadLine(), Say("+OK bye\r\n")}}));
    CPop3Client client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "mrose", "tanstaaf"))
        << client.errorText();
    EXPECT_TRUE(client.apop());
    // The digest is MD5 hex of the greeting's time stamp followed by the password; with the RFC
    // pair of stamp and password it must equal the value noted above kStampGreeting.
    EXPECT_EQ(client.apopDigest(), "c4c9334bac560ecc979e58001b3e22fb");
    EXPECT_EQ(client.messageCount(), 2);
    server.Stop();
    EXPECT_EQ(server.Received(), DataFile("pop3_apop.txt"));
}

// The second greeting still carries a time stamp, yet after the refused APOP the client is
// expected to go on with USER and PASS there, answered by the three +OK replies and the empty
// LIST.
TEST(Pop3Client, RefusedApopQuitsAndLogsInWithUserAndPassOnANewConnection) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start(
        {{Say(kStampGreeting), ReadLine(), Say("-ERR authentication failed\r\n"), ReadLine(),
          Say("+OK bye\r\n")},
         {Say("+OK again <2@x>\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK in\r\n"),
          ReadLine(), Say("+OK 0 messages\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}}));
    CPop3Client client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "mrose", "tanstaaf"))
        << client.errorText();
    EXPECT_EQ(client.messageCount(), 0);  // and so no RETR
    server.Stop();
    // One connection for the refused APOP and its QUIT, and one for the USER and PASS retry.
    EXPECT_EQ(server.connections(), 2);
    EXPECT_EQ(server.Received(), DataFile("pop3_apop_fallback.txt"));
}

// The reconnect after a refused APOP belongs to the same conversation: a silent second server
// gets only what is left of the one limit counted from the first connect.
TEST(Pop3Client, ReconnectAfterARefusedApopEndsWithinTheLimitOfTheFirstConnect) {
    constexpr std::uint32_t kLimitMs = 3000;
    ScriptedLineServer server;
    // The refusal trickles in over about 2.25 s of the limit.
    ASSERT_TRUE(server.Start(
        {{Say(kStampGreeting), ReadLine(), testing_support::Trickle("-ERR no\r\n", 250), ReadLine(),
          Say("+OK bye\r\n")},
         {testing_support::Hold()}}));
    CPop3Client client;
    // The refusal is nine bytes, and at 250 ms each it takes 9 × 250 = 2250 ms, which leaves about
    // 750 ms of the 3000 ms for the reconnect to a script that only Holds.
    client.SetTimeout(kLimitMs);
    // TickCount and took are unsigned 32-bit milliseconds, so the subtraction stays right even if
    // the counter wraps between the two reads.
    const std::uint32_t start = platform::TickCount();
    EXPECT_FALSE(client.Login("127.0.0.1", server.port(), "mrose", "tanstaaf"));
    const std::uint32_t took = platform::TickCount() - start;
    // Running out of the limit on the silent second connection gives the not-answering text, the
    // same one that the bounded failures below expect.
    EXPECT_EQ(client.errorText(), "ホストからの応答がありません。");
    EXPECT_EQ(server.connections(), 2);
    // A limit started afresh at the reconnect would end near 2.25 s + 3 s; the margin on either
    // side is about a second, for a loaded machine.
    EXPECT_LT(took, kLimitMs + 1100);
    server.Stop();
}

TEST(Pop3Client, GreetingDecidesBetweenApopAndUserPass) {
    struct Case {
        const char* name;
        std::string greeting;
        std::string password;
        std::string firstCommand;
    };
    const Case cases[] = {
        {"no time stamp: USER at once", "+OK ready\r\n", "pw", "USER u\r\n"},
        {"\">\" before \"<\": no APOP", "+OK a> b <c\r\n", "pw", "USER u\r\n"},
        {"empty password: APOP with the digest of the stamp alone", "+OK <9@h>\r\n", "",
         "APOP u " + Md5Hex("<9@h>") + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        // Every script refuses the first command, so each login is expected to fail. Only that
        // first command is checked.
        ASSERT_TRUE(server.Start({{Say(c.greeting), ReadLine(), Say("-ERR stop here\r\n")}}));
        CPop3Client client;
        EXPECT_FALSE(client.Login("127.0.0.1", server.port(), "u", c.password));
        server.Stop();
        // Compares only as many bytes as the expected command has, so whatever the client sends
        // after the refusal stays unchecked.
        EXPECT_EQ(server.Received().substr(0, c.firstCommand.size()), c.firstCommand);
    }
}

TEST(Pop3Client, FailuresEndTheLoginWithTheirTexts) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
        std::string error;
    };
    const Case cases[] = {
        {"negative greeting", {Say("-ERR busy\r\n")}, "-ERR busy"},
        {"LIST refused",
         {Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
          Say("-ERR no list\r\n")},
         "-ERR no list"},
        {"RETR refused",
         {Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
          Say("+OK\r\n1 10\r\n.\r\n"), ReadLine(), Say("-ERR gone\r\n")},
         "-ERR gone"},
        {"empty greeting line", {Say("\r\n")}, "ホストからの応答がありません。"},
        {"greeting of a bare LF", {Say("\n-")}, "ホストからの応答がありません。"},
        {"empty reply to USER",
         {Say("+OK hi\r\n"), ReadLine(), Say("\r\n")},
         "ホストからの応答がありません。"},
        {"closed after PASS",
         {Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n")},
         "ホストからの応答がありません。"},
        {"listing that never ends, bounded",
         {Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
          Say("+OK\r\n1 10\r\n"), testing_support::Hold()},
         "ホストからの応答がありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({c.script}));
        CPop3Client client;
        // The 500 ms limit is what ends the endless-listing case: the client is still reading LIST
        // lines when the server Holds, and it must give up with the not-answering text instead of
        // waiting.
        client.SetTimeout(500);
        EXPECT_FALSE(client.Login("127.0.0.1", server.port(), "u", "p"));
        // A -ERR reply comes back as its line without CR LF; empty, bare-LF or missing replies
        // give the not-answering text.
        EXPECT_EQ(client.errorText(), c.error);
        server.Stop();
    }
}

// A line break in a credential would end USER or PASS and send a command of its own.
TEST(Pop3Client, CredentialsThatCannotGoOnTheWireIntactAreNeverSent) {
    struct Case {
        const char* name;
        std::string account;
        std::string password;
    };
    const Case cases[] = {
        {"CR LF in the account", "u\r\nDELE 1", "p"},
        {"lone LF in the password", "u", "p\nDELE 1"},
        {"NUL in the account", std::string("u\0x", 3), "p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start(
            {{Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
              Say("+OK\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}}));
        CPop3Client client;
        client.SetTimeout(500);
        EXPECT_FALSE(client.Login("127.0.0.1", server.port(), c.account, c.password));
        EXPECT_EQ(client.errorText(), "コマンドが送信できませんでした。");
        server.Stop();
        // The server would have answered a whole conversation, so an empty Received shows the
        // check runs before the first command; even the valid USER u of the lone-LF case never
        // goes out.
        EXPECT_EQ(server.Received(), "");
    }
}

// Each listing line counts as one message, yet only RETR 1 is sent, whatever the count, and its
// reply is read to the lone dot before QUIT.
TEST(Pop3Client, MessagesAreCountedAndTheFirstIsReadToItsEnd) {
    struct Case {
        const char* name;
        std::string listing;
        int count;
    };
    const Case cases[] = {
        {"one message", "+OK\r\n1 1\r\n.\r\n", 1},
        {"three messages", "+OK\r\n1 1\r\n2 2\r\n3 3\r\n.\r\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({{Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
                                   Say("+OK\r\n"), ReadLine(), Say(c.listing), ReadLine(),
                                   Say("+OK\r\na\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}}));
        CPop3Client client;
        client.SetTimeout(5000);
        EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "u", "p")) << client.errorText();
        EXPECT_EQ(client.messageCount(), c.count);
        server.Stop();
        EXPECT_EQ(server.Received(), "USER u\r\nPASS p\r\nLIST\r\nRETR 1\r\nQUIT\r\n");
    }
}

}  // namespace
