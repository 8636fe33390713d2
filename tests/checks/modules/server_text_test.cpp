// A server's words on their way into a result line: whatever the server wrote, the line stays one
// line that reads as written, in every module that shows a server's reply.

#include "common/credential.h"
#include "tests/checks/modules/module_task.h"
#include "tests/support/ftp_server.h"
#include "tests/support/http_server.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using testing_support::HexBytes;
using testing_support::Say;

// A right-to-left override that would make the address read "127.0.0.10.0.9", and a terminal's
// 8-bit CSI.
const std::string kWords =
    "to 127.0.0.1\xE2\x80\xAE"
    "9.0.0 \xC2\x9B"
    "31m";
// The words as a result line must show them: the override and the 8-bit CSI each become one space,
// so "1" + override + "9" reads "1 9", and the space already before the CSI plus the CSI's own
// space give the two spaces before "31m".
const std::string kShown = "to 127.0.0.1 9.0.0  31m";

// One module's run against its own server; the result text must start with textStart and end with
// textEnd, and an empty textEnd matches any text.
struct ServerTextCase {
    const char* name;
    const char* program;
    const char* category;
    std::uint16_t port;
    testing_support::TaskKeys ownKeys;
    const char* checkResult;
    std::string textStart;
    std::string textEnd;
};

TEST(ServerText, ReplyWithAnOverrideAndAC1ControlIsOneLineThatReadsAsWritten) {
    testing_support::ClearInetEnvironment();
    testing_support::HttpTestServer http;
    ASSERT_TRUE(http.Start());
    testing_support::ScriptedLineServer smtp;
    // Each scripted server has a one-step script: it sends the words as its greeting, a 554
    // refusal for SMTP and a -ERR for POP3, and needs nothing read back.
    ASSERT_TRUE(smtp.Start({{Say("554 " + kWords + "\r\n")}}));
    testing_support::ScriptedLineServer pop3;
    ASSERT_TRUE(pop3.Start({{Say("-ERR " + kWords + "\r\n")}}));
    testing_support::FtpTestServer ftp;
    // The FTP server's STOR answer is given as hex bytes of a 550 reply carrying the words; the
    // case below sets PutTest to 1 so the module uploads and meets it.
    ASSERT_TRUE(ftp.Start({"--stor-reply", HexBytes("550 " + kWords)}));
    ftp.PutFile("a.txt", "content\n");

    // The HTTP case puts the words in the URL path, hex-encoded, and expects them back after the
    // 200 status in the line; it alone expects CheckResult 1, since its server answers 200.
    const ServerTextCase cases[] = {
        {"HTTP status line",
         "kvhtml",
         "3",
         http.port(),
         {{"TimeOut", "10"}, {"URL", http.Url("/reason/" + HexBytes(kWords))}, {"UsePOST", "0"}},
         "1",
         "Html Check Successful : Http Status HTTP/1.1 200 " + kShown + " : Server ",
         ""},
        {"SMTP greeting",
         "kvsmtp",
         "5",
         smtp.port(),
         {},
         "0",
         "Smtp Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
             std::to_string(smtp.port()) + " : 554 " + kShown,
         "554 " + kShown},
        {"POP3 greeting",
         "kvpop3",
         "6",
         pop3.port(),
         {{"Account", EncodeCredential("box", "Account")},
          {"Password", EncodeCredential("secret", "Password")}},
         "0",
         "Pop3 Checking Faild with 1 times : Server 127.0.0.1 : Port No " +
             std::to_string(pop3.port()) + " : -ERR " + kShown,
         "-ERR " + kShown},
        {"FTP refusal",
         "kvftp",
         "4",
         ftp.port(),
         {{"URL", ftp.Url("/a.txt")}, {"UsePASSIVE", "1"}, {"PutTest", "1"}, {"DelTest", "0"}},
         "0",
         "Ftp Checking Faild : ファイルの転送に失敗しました。 :550 " + kShown,
         ""},
    };
    for (const ServerTextCase& row : cases) {
        SCOPED_TRACE(row.name);
        const testing_support::TaskOutcome outcome = testing_support::RunModuleTask(
            row.program, row.category, "127.0.0.1", row.port, row.ownKeys);
        EXPECT_EQ(outcome.checkResult, row.checkResult);
        const std::string& text = outcome.resultText;
        // rfind with a start of 0 only tries a match at position 0, so this is a prefix test that
        // never scans the rest of the text.
        EXPECT_EQ(text.rfind(row.textStart, 0), 0u) << text;
        // The size check comes first so that text.size() - textEnd.size() cannot wrap below zero
        // on a short text; with an empty textEnd the compare covers no characters and passes.
        EXPECT_TRUE(
            text.size() >= row.textEnd.size() &&
            text.compare(text.size() - row.textEnd.size(), std::string::npos, row.textEnd) == 0)
            << text;
    }
}

}  // namespace
