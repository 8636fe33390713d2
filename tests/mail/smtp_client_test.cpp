/*
 * Drives CSmtpClient::SendMail and TestConnection against ScriptedLineServer scripts, then checks
 * the bytes sent, the mask of announced mechanisms and errorText. Sent bytes pass through
 * Normalised, which writes the machine's host name as HOST, so expected texts and files stay the
 * same on every machine. AfterLogin appends the steps that every successful SendMail goes through
 * after authentication: RSET, MAIL, two RCPT, DATA with its body, and QUIT. TestConnection scripts
 * run EHLO, then AUTH when credentials are given, then RSET and QUIT.
 */
#include "mail/SmtpClient.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::ReadData;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using testing_support::ScriptStep;

const std::string kSender = "MAIL FROM: <kv@example.com>";
const std::vector<std::string> kRecipients = {"RCPT TO: <a@example.com>",
                                              "RCPT TO: <b@example.com>"};
const std::string kData = "Subject: t\r\n\r\nbody\r\n";
const std::string kAccount = "tim";
const std::string kPassword = "tanstaaftanstaaf";

// Reads a file of expected bytes from the mail directory of the test data; it is compared with the
// normalised bytes the server received.
std::string DataFile(const std::string& name) {
    return testing_support::ReadFile(std::string(KV_TEST_DATA_DIR) + "/mail/" + name);
}

// What the client sent, with this machine's name in EHLO and HELO written as HOST.
std::string Normalised(const std::string& received) {
    std::string text = received;
    const std::string host = GetLocalHostName();
    // The search resumes where the replacement was written, so each occurrence is replaced once;
    // for example "EHLO box\r\n" on a machine named box becomes "EHLO HOST\r\n".
    for (std::size_t at = text.find(host); at != std::string::npos; at = text.find(host, at)) {
        text.replace(at, host.size(), "HOST");
    }
    return text;
}

// The part of a conversation after a successful login.
std::vector<ScriptStep> AfterLogin(std::vector<ScriptStep> steps) {
    // The fourteen steps go after the caller's steps in this order: RSET, MAIL FROM, two RCPT TO,
    // DATA with 354, the body read by ReadData with its 250, then QUIT with 221.
    for (ScriptStep step : {ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("250 sender ok\r\n"),
                            ReadLine(), Say("250 rcpt ok\r\n"), ReadLine(), Say("250 rcpt ok\r\n"),
                            ReadLine(), Say("354 go ahead\r\n"), ReadData(), Say("250 queued\r\n"),
                            ReadLine(), Say("221 bye\r\n")}) {
        steps.push_back(step);
    }
    return steps;
}

// Announces CRAM-MD5, LOGIN and PLAIN together; the CRAM-MD5 case uses it, so with all three
// offered the client must choose CRAM-MD5.
const std::string kEhloReply = "250-scripted\r\n250-AUTH CRAM-MD5 LOGIN PLAIN\r\n250 OK\r\n";

// LOGIN and PLAIN get EHLO replies that leave out the mechanisms the client prefers, so the login
// steps of each case match the one mechanism it should pick: a challenge and one answer for
// CRAM-MD5, two 334 prompts for LOGIN, and a single reply for PLAIN.
TEST(SmtpClient, SendsExactlyTheseBytesForEachMechanism) {
    struct Case {
        const char* name;
        std::string ehloReply;
        std::vector<ScriptStep> login;
        const char* file;
    };
    const Case cases[] = {
        {"CRAM-MD5",
         kEhloReply,
         {ReadLine(), Say("334 PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+\r\n"),
          ReadLine(), Say("235 ok\r\n")},
         "smtp_cram_md5.txt"},
        {"LOGIN",
         "250-scripted\r\n250 AUTH LOGIN PLAIN\r\n",
         {ReadLine(), Say("334 VXNlcm5hbWU6\r\n"), ReadLine(), Say("334 UGFzc3dvcmQ6\r\n"),
          ReadLine(), Say("235 ok\r\n")},
         "smtp_login.txt"},
        {"PLAIN",
         "250-scripted\r\n250 AUTH PLAIN\r\n",
         {ReadLine(), Say("235 ok\r\n")},
         "smtp_plain.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptStep> script = {Say("220 scripted ESMTP\r\n"), ReadLine(),
                                          Say(c.ehloReply)};
        // The script is greeting, EHLO and its reply, then the case's login steps, then the shared
        // steps that AfterLogin appends.
        script.insert(script.end(), c.login.begin(), c.login.end());
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({AfterLogin(script)}));
        CSmtpClient client;
        EXPECT_TRUE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                    kAccount, kPassword))
            << client.errorText();
        server.Stop();
        EXPECT_EQ(Normalised(server.Received()), DataFile(c.file));
    }
}

TEST(SmtpClient, AuthLinesSetOnlyMechanismsThatFollowABlank) {
    struct Case {
        const char* name;
        std::string line;
        int mask;
    };
    // A mechanism counts only when a blank comes before it and its name is in capitals, so
    // "AUTH=LOGIN PLAIN" sets only PLAIN and "AUTH=CRAM-MD5" sets nothing; the line with all four
    // names gives a mask of 15.
    const Case cases[] = {
        {"hyphen line with two mechanisms", "250-AUTH LOGIN PLAIN\r\n",
         CSmtpClient::kAuthLogin | CSmtpClient::kAuthPlain},
        {"equals form: only the one after the blank", "250-AUTH=LOGIN PLAIN\r\n",
         CSmtpClient::kAuthPlain},
        {"CRAM-MD5 after an equals sign", "250-AUTH=CRAM-MD5\r\n", 0},
        {"all four", "250-AUTH DIGEST-MD5 CRAM-MD5 LOGIN PLAIN\r\n", 15},
        {"lowercase does not count", "250-AUTH login plain\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(
            server.Start({{Say("220 hi\r\n"), ReadLine(), Say(c.line + "250 OK\r\n"), ReadLine(),
                           Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
        CSmtpClient client;
        EXPECT_TRUE(client.TestConnection("127.0.0.1", server.port(), std::nullopt, std::nullopt))
            << client.errorText();
        EXPECT_EQ(client.authMask(), c.mask);
        server.Stop();
        // Without credentials no AUTH command is ever sent.
        EXPECT_EQ(Normalised(server.Received()), "EHLO HOST\r\nRSET\r\nQUIT\r\n");
    }
}

TEST(SmtpClient, RepliesEndAtTheRightLineWhateverTheLinesBefore) {
    struct Case {
        const char* name;
        std::string greeting;
        std::string ehloReply;
    };
    // A reply ends at a line of the code followed by a blank, or by CR LF alone; "220-" lines and
    // lines shorter than the code, such as the empty line, "2" and "25", are read over without
    // ending it.
    const Case cases[] = {
        {"multi-line greeting read whole before EHLO", "220-first\r\n220-second\r\n220 third\r\n",
         "250 OK\r\n"},
        {"a final line of just the code and CR LF", "220\r\n", "250-x\r\n250\r\n"},
        {"empty and one-character lines are read over", "\r\n2\r\n220 hi\r\n",
         "\r\n2\r\n25\r\n250 OK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({{Say(c.greeting), ReadLine(), Say(c.ehloReply), ReadLine(),
                                   Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
        CSmtpClient client;
        EXPECT_TRUE(client.TestConnection("127.0.0.1", server.port(), std::nullopt, std::nullopt))
            << client.errorText();
        server.Stop();
        // Without credentials the conversation is only EHLO, RSET and QUIT, whichever shape the
        // earlier replies had.
        EXPECT_EQ(Normalised(server.Received()), "EHLO HOST\r\nRSET\r\nQUIT\r\n");
    }
}

TEST(SmtpClient, RefusedMechanismIsFollowedByTheNextOnTheSameConnection) {
    ScriptedLineServer server;
    // CRAM-MD5 is refused with 535 after its challenge, and the client is expected to send AUTH
    // PLAIN next without reconnecting; the count of one connection at 517 checks that.
    ASSERT_TRUE(server.Start(
        {{Say("220 hi\r\n"), ReadLine(), Say("250-x\r\n250 AUTH CRAM-MD5 PLAIN\r\n"), ReadLine(),
          Say("334 PDE+\r\n"), ReadLine(), Say("535 5.7.8 no\r\n"), ReadLine(), Say("235 ok\r\n"),
          ReadLine(), Say("250 reset\r\n"), ReadLine(), Say("221 bye\r\n")}}));
    CSmtpClient client;
    EXPECT_TRUE(client.TestConnection("127.0.0.1", server.port(), kAccount, kPassword))
        << client.errorText();
    server.Stop();
    EXPECT_EQ(server.connections(), 1);
    const std::string sent = server.Received();
    // The PLAIN attempt is followed directly by RSET, so after its 235 the client goes on with the
    // session.
    EXPECT_NE(sent.find("AUTH PLAIN dGltAHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\nRSET\r\n"),
              std::string::npos);
}

// Both 535 replies answer the two PLAIN attempts; the checked line is the second form, and
// errorText must be the later reply.
TEST(SmtpClient, PlainRefusedWithBothFormsFailsWithTheLastReply) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 AUTH PLAIN\r\n"), ReadLine(),
                               Say("535 first\r\n"), ReadLine(), Say("535 second\r\n")}}));
    CSmtpClient client;
    EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), kAccount, kPassword));
    EXPECT_EQ(client.errorText(), "535 second");
    server.Stop();
    EXPECT_NE(server.Received().find("AUTH PLAIN AHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n"),
              std::string::npos);
}

TEST(SmtpClient, CredentialsWithoutAUsableMechanismFailAsUnsupported) {
    const std::string unsupported =
        "このプログラムが対応しているSMTP認証にホストは対応していません。"
        "このプログラムのサポートしている認証アルゴリズムは PLAIN LOGIN CRAM-MD5 です。";
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
    };
    // In the second case EHLO gets 500 and HELO is accepted, which announces no mechanisms, so
    // credentials cannot be used and the unsupported text results.
    const Case cases[] = {
        {"no mechanism announced", {Say("220 hi\r\n"), ReadLine(), Say("250 OK\r\n")}},
        {"EHLO refused, HELO accepted",
         {Say("220 hi\r\n"), ReadLine(), Say("500 what\r\n"), ReadLine(), Say("250 hi\r\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({c.script}));
        CSmtpClient client;
        EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), kAccount, kPassword));
        EXPECT_EQ(client.errorText(), unsupported);
    }
}

// A line break would end AUTH and begin a command of the credential's own; LF and NUL would split
// the fields of AUTH PLAIN.
TEST(SmtpClient, CredentialsThatCannotGoOnTheWireIntactAreNeverSent) {
    struct Case {
        const char* name;
        std::string account;
        std::string password;
    };
    // The NUL case gives the length 9 so that the string keeps the bytes after the NUL.
    const Case cases[] = {
        {"LF in the account", "tim\nadmin", "tanstaaf"},
        {"NUL in the account", std::string("tim\0admin", 9), "tanstaaf"},
        {"CR LF in the password", "tim", "x\r\nQUIT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 AUTH PLAIN LOGIN\r\n"),
                                   ReadLine(), Say("235 ok\r\n")}}));
        CSmtpClient client;
        EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), c.account, c.password));
        EXPECT_EQ(client.errorText(), "コマンドが送信できませんでした。");
        server.Stop();
        // Only the absence of AUTH is checked: EHLO may still go out first, unlike the POP3 case,
        // where nothing at all is sent.
        EXPECT_EQ(server.Received().find("AUTH"), std::string::npos) << server.Received();
    }
}

// A wrong password must read as the server's refusal, not as a mechanism we lack.
TEST(SmtpClient, RefusedLoginWithoutPlainOfferedKeepsTheServersText) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 AUTH LOGIN\r\n"), ReadLine(),
                               Say("535 5.7.8 bad credentials\r\n")}}));
    CSmtpClient client;
    EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), kAccount, kPassword));
    EXPECT_EQ(client.errorText(), "535 5.7.8 bad credentials");
}

// The 251 case stays sent, while a 550 for the second recipient fails the mail and errorText is
// that reply without CR LF.
TEST(SmtpClient, Recipient251IsAcceptedAnd550FailsTheMail) {
    struct Case {
        const char* name;
        std::string reply;
        bool sent;
    };
    const Case cases[] = {
        {"251 will forward", "251 2.1.5 User not local; will forward\r\n", true},
        {"550 refused", "550 5.1.1 no such user\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start(
            {{Say("220 hi\r\n"), ReadLine(), Say("250 OK\r\n"), ReadLine(), Say("250 reset\r\n"),
              ReadLine(), Say("250 ok\r\n"), ReadLine(), Say(c.reply), ReadLine(),
              Say("250 ok\r\n"), ReadLine(), Say("354 go\r\n"), ReadData(), Say("250 queued\r\n"),
              ReadLine(), Say("221 bye\r\n")}}));
        CSmtpClient client;
        EXPECT_EQ(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                  std::nullopt, std::nullopt),
                  c.sent);
        if (!c.sent) {
            EXPECT_EQ(client.errorText(), "550 5.1.1 no such user");
        }
    }
}

// Once the 250 after the data has been read, SendMail returns true with an empty errorText,
// whether the connection then drops or QUIT is answered with 500.
TEST(SmtpClient, MailCountsAsSentAtThe250AfterItsData) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> afterData;
    };
    const Case cases[] = {
        {"connection dropped before QUIT is answered", {}},
        {"QUIT answered otherwise", {ReadLine(), Say("500 what\r\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptStep> script = {
            Say("220 hi\r\n"),    ReadLine(), Say("250 OK\r\n"),    ReadLine(),
            Say("250 reset\r\n"), ReadLine(), Say("250 ok\r\n"),    ReadLine(),
            Say("250 ok\r\n"),    ReadLine(), Say("250 ok\r\n"),    ReadLine(),
            Say("354 go\r\n"),    ReadData(), Say("250 queued\r\n")};
        script.insert(script.end(), c.afterData.begin(), c.afterData.end());
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({script}));
        CSmtpClient client;
        EXPECT_TRUE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                    std::nullopt, std::nullopt));
        EXPECT_EQ(client.errorText(), "");
    }
}

// Unlike SendMail, TestConnection fails when QUIT is answered with 500, and reports that reply.
TEST(SmtpClient, ConnectionTestKeepsItsQuitRule) {
    ScriptedLineServer server;
    ASSERT_TRUE(server.Start({{Say("220 hi\r\n"), ReadLine(), Say("250 OK\r\n"), ReadLine(),
                               Say("250 reset\r\n"), ReadLine(), Say("500 what\r\n")}}));
    CSmtpClient client;
    EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), std::nullopt, std::nullopt));
    EXPECT_EQ(client.errorText(), "500 what");
}

// A server that falls silent spends the conversation's time: it is reported as not answering,
// and no fallback (HELO, the next mechanism) is tried without time left to answer it.
TEST(SmtpClient, ServerFallingSilentIsReportedAsNotAnswering) {
    const std::string offered = "250-x\r\n250 AUTH CRAM-MD5 LOGIN PLAIN\r\n";
    struct Case {
        const char* name;
        bool sendMail;
        std::vector<ScriptStep> script;
        std::string lastSent;
    };
    const Case cases[] = {
        {"silent after EHLO", false, {Say("220 hi\r\n"), ReadLine()}, "EHLO HOST\r\n"},
        {"silent after EHLO, sending a mail",
         true,
         {Say("220 hi\r\n"), ReadLine()},
         "EHLO HOST\r\n"},
        {"silent after AUTH CRAM-MD5 with LOGIN and PLAIN offered",
         false,
         {Say("220 hi\r\n"), ReadLine(), Say(offered), ReadLine()},
         "AUTH CRAM-MD5\r\n"},
        {"silent after AUTH CRAM-MD5, sending a mail",
         true,
         {Say("220 hi\r\n"), ReadLine(), Say(offered), ReadLine()},
         "AUTH CRAM-MD5\r\n"},
        {"silent after AUTH LOGIN with PLAIN offered",
         false,
         {Say("220 hi\r\n"), ReadLine(), Say("250 AUTH LOGIN PLAIN\r\n"), ReadLine()},
         "AUTH LOGIN\r\n"},
        {"silent after the first AUTH PLAIN",
         false,
         {Say("220 hi\r\n"), ReadLine(), Say("250 AUTH PLAIN\r\n"), ReadLine()},
         "AUTH PLAIN dGltAHRpbQB0YW5zdGFhZnRhbnN0YWFm\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptStep> script = c.script;
        // Appending Hold leaves the server silent after the scripted steps, and the 500 ms limit
        // then runs out.
        script.push_back(testing_support::Hold());
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({script}));
        CSmtpClient client;
        client.SetTimeout(500);
        if (c.sendMail) {
            EXPECT_FALSE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                         kAccount, kPassword));
        } else {
            EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), kAccount, kPassword));
        }
        EXPECT_EQ(client.errorText(), "ホストからの応答がありません。");
        server.Stop();
        const std::string sent = Normalised(server.Received());
        ASSERT_GE(sent.size(), c.lastSent.size()) << sent;
        // The tail of what was sent must be the command that met the silence, so nothing (HELO,
        // another mechanism) was sent after it.
        EXPECT_EQ(sent.substr(sent.size() - c.lastSent.size()), c.lastSent) << sent;
    }
}

TEST(SmtpClient, FailuresCarryTheirTexts) {
    struct Case {
        const char* name;
        std::vector<ScriptStep> script;
        std::string error;
    };
    const Case cases[] = {
        {"closed without greeting",
         {testing_support::CloseConnection()},
         "ホストからの応答がありません。"},
        {"greeting other than 220", {Say("554 go away\r\n")}, "554 go away"},
        {"silent server, bounded", {testing_support::Hold()}, "ホストからの応答がありません。"},
        {"CP932 reply with a tab shown readable",
         {Say("554 x\ty \x82\xA0\r\n")},
         "554 x y \xE3\x81\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedLineServer server;
        ASSERT_TRUE(server.Start({c.script}));
        CSmtpClient client;
        client.SetTimeout(300);
        EXPECT_FALSE(client.TestConnection("127.0.0.1", server.port(), std::nullopt, std::nullopt));
        EXPECT_EQ(client.errorText(), c.error);
        server.Stop();
    }
    CSmtpClient client;
    // No scripted server listens on this port, so the connect itself fails and gives the
    // connect-failure text instead of the not-answering one.
    EXPECT_FALSE(client.TestConnection("127.0.0.1", testing_support::FreeLoopbackPort(),
                                       std::nullopt, std::nullopt));
    EXPECT_EQ(client.errorText(), "ホストに接続できません。");
}

}  // namespace
