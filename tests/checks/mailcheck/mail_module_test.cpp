// The real kvsmtp and kvpop3 programs in a program directory of their own, on the logins they
// share.

#include "common/credential.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using testing_support::ScriptStep;

// A server's part of one whole check, so a login sent late would show.
std::vector<ScriptStep> WholeCheck(bool smtp) {
    // The EHLO reply advertises AUTH PLAIN, so a login would be offered a place in the
    // conversation.
    if (smtp) {
        return {Say("220 hi\r\n"), ReadLine(),           Say("250-hi\r\n250 AUTH PLAIN\r\n"),
                ReadLine(),        Say("250 reset\r\n"), ReadLine(),
                Say("221 bye\r\n")};
    }
    return {Say("+OK ready\r\n"), ReadLine(),     Say("+OK\r\n"),
            ReadLine(),           Say("+OK\r\n"), ReadLine(),
            Say("+OK\r\n.\r\n"),  ReadLine(),     Say("+OK bye\r\n")};
}

// One task section, with the program that runs it and the result line it must leave.
struct LoginRow {
    const char* name;
    const char* program;
    bool smtpAuth;  // kvsmtp only: whether the task logs in at all
    std::string account;
    std::string password;
    const char* result;  // the whole result line, or empty for a successful run
};

// A NUL cannot come from a task section: the stored form is cut at one when it is read.
TEST(MailModules, LoginHoldingALineBreakIsRefusedBeforeAnyConnectionAndWithoutRetry) {
    // The line each program must write when it refuses a login.
    const std::string smtpRefusal =
        std::string("Smtp Checking Faild : ") + kUnsendableCredentialText;
    const std::string pop3Refusal =
        std::string("Pop3 Checking Faild : ") + kUnsendableCredentialText;
    const LoginRow rows[] = {
        {"kvsmtp, CR in the account", "kvsmtp", true, "box\rRSET", "secret", smtpRefusal.c_str()},
        {"kvsmtp, LF in the account", "kvsmtp", true, "box\nRSET", "secret", smtpRefusal.c_str()},
        {"kvsmtp, CR in the password", "kvsmtp", true, "box", "se\rcret", smtpRefusal.c_str()},
        {"kvsmtp, LF in the password", "kvsmtp", true, "box", "se\ncret", smtpRefusal.c_str()},
        {"kvpop3, CR in the account", "kvpop3", false, "box\rQUIT", "secret", pop3Refusal.c_str()},
        {"kvpop3, LF in the account", "kvpop3", false, "box\nQUIT", "secret", pop3Refusal.c_str()},
        {"kvpop3, CR in the password", "kvpop3", false, "box", "se\rcret", pop3Refusal.c_str()},
        {"kvpop3, LF in the password", "kvpop3", false, "box", "se\ncret", pop3Refusal.c_str()},
        // Never sent, so never in the way.
        {"kvsmtp without login, LF in the account", "kvsmtp", false, "box\nRSET", "se\ncret", ""},
    };
    // One program directory for all rows; each row gets its own section, named after the row.
    testing_support::TempProgramDir dir{"kvsmtp", "kvpop3"};
    for (const LoginRow& row : rows) {
        SCOPED_TRACE(row.name);
        const bool smtp = std::string(row.program) == "kvsmtp";
        const std::vector<ScriptStep> script = WholeCheck(smtp);
        ScriptedLineServer server;
        // Three scripts because RetryCount 2 allows up to 3 attempts, so a program that retried
        // would still find a server.
        ASSERT_TRUE(server.Start({script, script, script}));
        std::vector<std::pair<std::string, std::string>> keys = {
            {"EnableTask", "1"},
            {"Category", smtp ? "5" : "6"},
            {"Server", "127.0.0.1"},
            {"Port", std::to_string(server.port())},
            {"Interval", "3"},
            {"RetryCount", "2"},
            {"TroubleAction", "14"},
            {"Account", EncodeCredential(row.account, "Account")},
            {"Password", EncodeCredential(row.password, "Password")}};
        // The key is written only for rows that log in; for kvpop3 it is never written.
        if (row.smtpAuth) {
            keys.emplace_back("UseSmtpAuth", "1");
        }
        testing_support::PutSection(dir.DataFile(), row.name, keys);

        // The program runs the task named by /TaskName and reads that section.
        const platform::ExitStatus status =
            dir.Run(row.program, {"/TaskName(" + std::string(row.name) + ")"});
        EXPECT_FALSE(status.signalled);
        // A refused login still ends the program with code 0; the refusal shows only in the task
        // section.
        EXPECT_EQ(status.code, 0);
        const std::string result =
            platform::ReadProfileString(dir.DataFile(), row.name, "ReusltDescription", "");
        server.Stop();
        // An empty expected result marks the row whose login is never sent: it must succeed, and
        // "box" must never reach the server.
        if (*row.result == '\0') {
            EXPECT_EQ(result.rfind("Smtp Checking Successful : ", 0), 0u) << result;
            EXPECT_EQ(server.Received().find("box"), std::string::npos) << server.Received();
            continue;
        }
        EXPECT_EQ(result, row.result);
        // A refused row stores check result 0, and the server saw no connection and no bytes.
        EXPECT_EQ(platform::ReadProfileString(dir.DataFile(), row.name, "CheckResult", ""), "0");
        EXPECT_EQ(server.connections(), 0);
        EXPECT_EQ(server.Received(), "");
    }
}

}  // namespace
