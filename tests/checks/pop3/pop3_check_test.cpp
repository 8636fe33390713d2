// The POP3 check against dovecot on loopback and against scripted servers for exact bytes.

#include "checks/pop3/Pop3Check.h"
#include "checks/pop3/Pop3TaskRecord.h"
#include "tests/support/mail_servers.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::DovecotServer;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;

// CPop3Check runs against m_record, which every row of a test reuses; the result fields are read
// back after each run.
class Pop3Check : public ::testing::Test {
protected:
    void Run() {
        CPop3Check check;
        // The sleeper only records each pause in milliseconds, so retry delays are checked without
        // actually waiting. m_pauses is never cleared, so a pause in any earlier row also fails
        // the later rows.
        check.SetSleeper([&](std::uint32_t ms) { m_pauses.push_back(ms); });
        // The result is reset to 3 before each run, so a 1 left by an earlier row cannot make a
        // later row pass.
        m_record.m_checkResult = 3;
        check.RunCheck(m_record);
    }
    void Target(std::uint16_t port, const std::string& account, const std::string& password) {
        m_record.m_server = "127.0.0.1";
        m_record.m_port = port;
        m_record.m_account = account;
        m_record.m_password = password;
    }
    // The port and connect time vary, so only their form is matched. regex_match must cover the
    // whole text.
    bool Succeeded() const {
        return std::regex_match(m_record.m_resultText,
                                std::regex("Pop3 Checking Successful : Server 127\\.0\\.0\\.1 : "
                                           "Port No \\d+ : Connect Time \\d+ms"));
    }

    testing_support::TempProgramDir m_isolation{};
    CPop3TaskRecord m_record;
    std::vector<std::uint32_t> m_pauses;
};

// One dovecot for the tests that log in to it: starting and stopping one takes a second.
class Pop3CheckAgainstDovecot : public Pop3Check {
protected:
    // One server is started for the whole suite. If it fails to start, the error is stored rather
    // than asserted here, and each test's SetUp then reports it. The row names below show the
    // roles of the users: "full" has three messages, "empty" has none, and "hashed" refuses APOP.
    static void SetUpTestSuite() {
        s_server = new DovecotServer;
        std::string error;
        if (!s_server->Start(true, "", &error) || !s_server->AddUser("full", "secret", 3) ||
            !s_server->AddUser("empty", "secret", 0) ||
            !s_server->AddUser("hashed", "secret", 1, true)) {
            s_startError = "dovecot did not start: " + error;
        }
    }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }
    // Fails each test at once if the shared server never came up.
    void SetUp() override { ASSERT_TRUE(s_startError.empty()) << s_startError; }

    static DovecotServer* s_server;
    static std::string s_startError;
};

DovecotServer* Pop3CheckAgainstDovecot::s_server = nullptr;
std::string Pop3CheckAgainstDovecot::s_startError;

// Every way of logging in must succeed on the first attempt. That is why no pause may be recorded.
TEST_F(Pop3CheckAgainstDovecot, LogsInWhateverTheMailboxHoldsAndHoweverTheLoginGoes) {
    struct Row {
        const char* name;
        const char* account;
    } const rows[] = {{"APOP, three messages, the first read", "full"},
                      {"APOP, empty mailbox", "empty"},
                      {"APOP refused, USER and PASS on a new connection", "hashed"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Target(s_server->port(), row.account, "secret");
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1);
        EXPECT_TRUE(Succeeded()) << m_record.m_resultText;
        EXPECT_TRUE(m_pauses.empty());
    }
}

// RetryCount 2 gives three attempts, which is the "3 times" in the text. A 5000 ms pause follows
// each failed attempt, the last one included, so three pauses are recorded.
TEST_F(Pop3CheckAgainstDovecot, WrongPasswordIsRetriedAndReportsTheServersRefusal) {
    Target(s_server->port(), "full", "wrong");
    m_record.m_retryCount = 2;
    Run();
    EXPECT_EQ(m_record.m_checkResult, 0);
    const std::string prefix = "Pop3 Checking Faild with 3 times : Server 127.0.0.1 : Port No " +
                               std::to_string(s_server->port()) + " : -ERR ";
    EXPECT_EQ(m_record.m_resultText.rfind(prefix, 0), 0u) << m_record.m_resultText;
    EXPECT_EQ(m_pauses, (std::vector<std::uint32_t>{5000, 5000, 5000}));
}

// Each inner vector is the script for one connection: Say sends bytes and ReadLine takes one line
// from the check. sent is everything the check wrote, joined across all connections in order. A
// LIST reply that contains entries leads to RETR 1 only; an empty listing goes straight to QUIT.
// The last row holds two scripts, because a refused APOP ends that connection with QUIT and the
// check then logs in again with USER and PASS.
TEST_F(Pop3Check, ExactConversations) {
    struct Row {
        const char* name;
        std::vector<std::vector<testing_support::ScriptStep>> scripts;
        const char* account;
        const char* password;
        std::string sent;
    } const rows[] = {
        {"a greeting with < but no > logs in with USER and PASS",
         {{Say("+OK hello <no end\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"),
           ReadLine(), Say("+OK\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}},
         "u",
         "p",
         "USER u\r\nPASS p\r\nLIST\r\nQUIT\r\n"},
        {"messages: the first is read",
         {{Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
           Say("+OK 2\r\n1 10\r\n2 20\r\n.\r\n"), ReadLine(), Say("+OK\r\nSubject: a\r\n.\r\n"),
           ReadLine(), Say("+OK bye\r\n")}},
         "u",
         "p",
         "USER u\r\nPASS p\r\nLIST\r\nRETR 1\r\nQUIT\r\n"},
        {"empty credentials are still sent",
         {{Say("+OK hi\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(),
           Say("+OK\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}},
         "",
         "",
         "USER \r\nPASS \r\nLIST\r\nQUIT\r\n"},
        {"APOP refused: QUIT, then USER and PASS on a second connection",
         {{Say("+OK <1.2@x>\r\n"), ReadLine(), Say("-ERR no\r\n"), ReadLine(), Say("+OK\r\n")},
          {Say("+OK <3.4@x>\r\n"), ReadLine(), Say("+OK\r\n"), ReadLine(), Say("+OK\r\n"),
           ReadLine(), Say("+OK\r\n.\r\n"), ReadLine(), Say("+OK bye\r\n")}},
         "u",
         "p",
         "APOP u ded2217e38f6d8d374eba00c259de1d3\r\nQUIT\r\nUSER u\r\nPASS p\r\nLIST\r\n"
         "QUIT\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start(row.scripts));
        Target(server.port(), row.account, row.password);
        Run();
        EXPECT_EQ(m_record.m_checkResult, 1) << m_record.m_resultText;
        EXPECT_TRUE(Succeeded()) << m_record.m_resultText;
        // The server is stopped before Received is read, so every line the check sent has been
        // collected.
        server.Stop();
        EXPECT_EQ(server.Received(), row.sent);
    }
}

}  // namespace
