// A task whose server is 0.0.0.0 names no server. Linux would connect it to this machine, so a
// server on 127.0.0.1 at the task's port stands ready to answer: each module must still fail
// with its own connect-failure text, and nothing may reach that server.

#include "common/credential.h"
#include "tests/checks/modules/module_task.h"
#include "tests/support/ftp_server.h"
#include "tests/support/http_server.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::ReadLine;
using testing_support::Say;

// One module's task against a server of its own; resultText must match the module's whole result
// text, not just its start.
struct ModuleCase {
    const char* name;
    const char* program;
    const char* category;
    std::uint16_t port;
    testing_support::TaskKeys ownKeys;
    std::string resultText;
};

TEST(UnspecifiedAddress, EveryModuleFailsToConnectAlthoughThisMachineWouldAnswer) {
    testing_support::ClearInetEnvironment();
    // The port check only needs a connection to be accepted, so a bare listener that counts
    // accepts serves it.
    testing_support::LoopbackListener listener;
    ASSERT_TRUE(listener.Start());
    testing_support::ScriptedLineServer smtp;
    // A full SMTP exchange: greeting, then a reply to each of three lines read, so a module that
    // did reach this server would get answers rather than hang.
    ASSERT_TRUE(smtp.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 ok\r\n"), ReadLine(),
                             Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
    testing_support::ScriptedLineServer pop3;
    // A full POP3 exchange ending in a one-line list closed by "." and a bye, for the same reason.
    ASSERT_TRUE(
        pop3.Start({{Say("+OK ready\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"),
                     ReadLine(), Say("+OK\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}}));
    testing_support::HttpTestServer http;
    ASSERT_TRUE(http.Start());
    testing_support::FtpTestServer ftp;
    ASSERT_TRUE(ftp.Start());
    ftp.PutFile("a.txt", "content\n");

    // The HTTP and FTP ports go into both the task's URL and the expected text, so they are turned
    // into strings once.
    const std::string httpPort = std::to_string(http.port());
    const std::string ftpPort = std::to_string(ftp.port());
    // Each case uses the port of the server that would answer, so a module that connected to this
    // machine would land on that server. Only SMTP and POP3 add the connect-failure message after
    // the port; the other three texts end at the port number.
    const ModuleCase cases[] = {
        {"port check",
         "kvport",
         "2",
         listener.port(),
         {},
         "Port Checking Faild with 1 times : Server 0.0.0.0 : Port No " +
             std::to_string(listener.port())},
        {"SMTP",
         "kvsmtp",
         "5",
         smtp.port(),
         {},
         "Smtp Checking Faild with 1 times : Server 0.0.0.0 : Port No " +
             std::to_string(smtp.port()) + " : ホストに接続できません。"},
        {"POP3",
         "kvpop3",
         "6",
         pop3.port(),
         {{"Account", EncodeCredential("box", "Account")},
          {"Password", EncodeCredential("secret", "Password")}},
         "Pop3 Checking Faild with 1 times : Server 0.0.0.0 : Port No " +
             std::to_string(pop3.port()) + " : ホストに接続できません。"},
        {"HTTP",
         "kvhtml",
         "3",
         http.port(),
         {{"TimeOut", "10"},
          {"URL", "http://0.0.0.0:" + httpPort + "/status/200"},
          {"UsePOST", "0"}},
         "Html Checking Faild with 1 times : Server 0.0.0.0 : Port No " + httpPort},
        {"FTP",
         "kvftp",
         "4",
         ftp.port(),
         {{"URL", "ftp://0.0.0.0:" + ftpPort + "/a.txt"},
          {"UsePASSIVE", "1"},
          {"PutTest", "0"},
          {"DelTest", "0"}},
         "Ftp Checking Faild with 1 times : Server 0.0.0.0 : Port No " + ftpPort},
    };
    // Every module must fail: CheckResult is 0 in each case.
    for (const ModuleCase& row : cases) {
        SCOPED_TRACE(row.name);
        const testing_support::TaskOutcome outcome = testing_support::RunModuleTask(
            row.program, row.category, "0.0.0.0", row.port, row.ownKeys);
        EXPECT_EQ(outcome.checkResult, "0");
        EXPECT_EQ(outcome.resultText, row.resultText);
    }
    // These counts are checked once, after every module has run, so a nonzero count shows that
    // some module reached this machine but not which one.
    EXPECT_EQ(listener.acceptedCount(), 0);
    EXPECT_EQ(smtp.connections(), 0);
    EXPECT_EQ(pop3.connections(), 0);
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_TRUE(ftp.Commands().empty());
}

}  // namespace
