// The SMTP check against aiosmtpd on loopback and against scripted servers for exact bytes.

#include "checks/smtp/SmtpCheck.h"
#include "checks/smtp/SmtpTaskRecord.h"
#include "mail/SmtpClient.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::AiosmtpdServer;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using Commands = std::vector<std::string>;

// Each Run builds a fresh CSmtpCheck whose sleeper records the requested pause instead of waiting,
// so retries end at once and the pause lengths can be checked afterwards.
class SmtpCheck : public ::testing::Test {
protected:
    void Run() {
        CSmtpCheck check;
        check.SetSleeper([&](std::uint32_t ms) { m_pauses.push_back(ms); });
        check.RunCheck(m_record);
    }
    void Target(std::uint16_t port) {
        m_record.m_server = "127.0.0.1";
        m_record.m_port = port;
    }
    void Login(int useAuth, const std::string& account, const std::string& password) {
        m_record.m_useSmtpAuth = useAuth;
        m_record.m_account = account;
        m_record.m_password = password;
    }
    std::string FailurePrefix(int attempts) const {
        return "Smtp Checking Faild with " + std::to_string(attempts) +
               " times : Server 127.0.0.1 : Port No " + std::to_string(m_record.m_port) + " : ";
    }

    testing_support::TempProgramDir m_isolation{};
    CSmtpTaskRecord m_record;
    std::vector<std::uint32_t> m_pauses;
};

// What the client sent, with this machine's name in EHLO and HELO written as HOST.
std::string Normalised(std::string text) {
    const std::string host = GetLocalHostName();
    // Each occurrence of the host name is replaced, and the search resumes at the spot just
    // rewritten.
    for (std::size_t at = text.find(host); at != std::string::npos; at = text.find(host, at)) {
        text.replace(at, host.size(), "HOST");
    }
    return text;
}

// The rows cover each single mechanism with login on, and login off both with no mechanism offered
// and with all three offered; in every case the server must record no mail.
TEST_F(SmtpCheck, SucceedsWithEachOfferedMechanismAndWithoutLoginButNeverSendsMail) {
    struct Row {
        const char* name;
        const char* mechs;
        int useAuth;
        Commands commands;
    } const rows[] = {
        {"CRAM-MD5", "CRAM-MD5", 1, {"EHLO", "AUTH", "RSET", "QUIT"}},
        {"LOGIN", "LOGIN", 1, {"EHLO", "AUTH", "RSET", "QUIT"}},
        {"PLAIN", "PLAIN", 1, {"EHLO", "AUTH", "RSET", "QUIT"}},
        {"no mechanism offered, no login asked", "", 0, {"EHLO", "RSET", "QUIT"}},
        {"login off with credentials still stored",
         "CRAM-MD5,LOGIN,PLAIN",
         0,
         {"EHLO", "RSET", "QUIT"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        AiosmtpdServer server;
        std::string error;
        ASSERT_TRUE(server.Start({"--mechs", row.mechs}, &error)) << error;
        Target(server.port());
        Login(row.useAuth, AiosmtpdServer::kUser, AiosmtpdServer::kPassword);
        // Starting from 3 means a pass proves Run itself wrote 1.
        m_record.m_checkResult = 3;
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
        EXPECT_TRUE(std::regex_match(m_record.m_resultText,
                                     std::regex("Smtp Checking Successful : Server 127\\.0\\.0\\.1 "
                                                ": Port No \\d+ : Connect Time \\d+ms")))
            << m_record.m_resultText;
        // The server records command verbs only, so AUTH is compared without its mechanism or
        // arguments.
        EXPECT_EQ(server.Commands(), row.commands);
        EXPECT_TRUE(server.Mails().empty());
    }
}

TEST_F(SmtpCheck, WrongPasswordIsRetriedAndReportsTheServersRefusal) {
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--mechs", "LOGIN"}, &error)) << error;
    Target(server.port());
    Login(1, AiosmtpdServer::kUser, "wrong");
    // A retry count of 2 means three attempts, hence FailurePrefix(3) and three recorded pauses of
    // 5000 ms, one after each attempt including the last.
    m_record.m_retryCount = 2;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    // rfind with position 0 is a prefix test; the text must go on with the server's own 535 reply.
    EXPECT_EQ(m_record.m_resultText.rfind(FailurePrefix(3) + "535 ", 0), 0u)
        << m_record.m_resultText;
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000, 5000, 5000}));
    const Commands commands = server.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "EHLO"), 3);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "MAIL"), 0);
}

// With the retry count left as the record has it the failure reports one attempt, and the text is
// the fixed message naming PLAIN, LOGIN and CRAM-MD5 as the supported algorithms.
TEST_F(SmtpCheck, LoginAskedOfAServerOfferingNoneFailsWithTheUnsupportedText) {
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--mechs", ""}, &error)) << error;
    Target(server.port());
    Login(1, AiosmtpdServer::kUser, AiosmtpdServer::kPassword);
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    EXPECT_EQ(m_record.m_resultText,
              FailurePrefix(1) +
                  "このプログラムが対応しているSMTP認証にホストは対応していません。"
                  "このプログラムのサポートしている認証アルゴリズムは PLAIN LOGIN CRAM-MD5 です。");
}

// Say sends bytes and ReadLine waits for one client line, so every client line is answered in turn
// and the bytes the client sent can be compared exactly.
TEST_F(SmtpCheck, ExactConversations) {
    struct Row {
        const char* name;
        std::vector<testing_support::ScriptStep> script;
        int useAuth;
        int result;
        std::string sent;
    } const rows[] = {
        {"EHLO refused, then HELO",
         {Say("220 hi\r\n"), ReadLine(), Say("502 no EHLO here\r\n"), ReadLine(),
          Say("250 hello\r\n"), ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")},
         0,
         1,
         "EHLO HOST\r\nHELO HOST\r\nRSET\r\nQUIT\r\n"},
        {"empty credentials still log in when asked to",
         {Say("220 hi\r\n"), ReadLine(), Say("250-x\r\n250 AUTH LOGIN\r\n"), ReadLine(),
          Say("334 VXNlcm5hbWU6\r\n"), ReadLine(), Say("334 UGFzc3dvcmQ6\r\n"), ReadLine(),
          Say("235 ok\r\n"), ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")},
         1,
         1,
         "EHLO HOST\r\nAUTH LOGIN\r\n\r\n\r\nRSET\r\nQUIT\r\n"},
        {"QUIT answered otherwise fails",
         {Say("220 hi\r\n"), ReadLine(), Say("250 ok\r\n"), ReadLine(), Say("250 reset\r\n"),
          ReadLine(), Say("500 what\r\n")},
         0,
         0,
         "EHLO HOST\r\nRSET\r\nQUIT\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({row.script}));
        Target(server.port());
        // All rows log in with empty account and password; only the second row has useAuth set.
        Login(row.useAuth, "", "");
        m_record.m_checkResult = 3;
        // The third row answers QUIT with 500, which alone turns the result to 0 although every
        // earlier step succeeded.
        Run();
        EXPECT_EQ(m_record.m_checkResult, row.result) << m_record.m_resultText;
        // The server is stopped before its received bytes are read and compared.
        server.Stop();
        EXPECT_EQ(Normalised(server.Received()), row.sent);
    }
}

}  // namespace
