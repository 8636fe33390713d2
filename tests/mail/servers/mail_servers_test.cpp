// The mail clients against real servers from Debian packages on loopback.

#include "tests/support/mail_servers.h"

#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::AiosmtpdServer;
using testing_support::DovecotServer;

// The sender and recipients are whole command lines that the client passes on as given; the server
// reports only the bare addresses inside the angle brackets.
const std::string kSender = "MAIL FROM: <kv@example.com>";
const std::vector<std::string> kRecipients = {"RCPT TO: <a@example.com>",
                                              "RCPT TO: <b@example.com>"};
const std::string kData = "Subject: test\r\n\r\n..starts with a dot\r\nbody";
// What the server stores of kData: the doubled leading dot comes back as one, and a CR LF is added
// after the last line.
const std::string kStored = "Subject: test\r\n\r\n.starts with a dot\r\nbody\r\n";

TEST(SmtpClientAgainstAiosmtpd, DeliversWithEachMechanismAlone) {
    // Each run gives --mechs a single mechanism, so SendMail can only succeed by choosing that
    // one, and exactly one mail with both recipients must arrive.
    for (const char* mechanism : {"CRAM-MD5", "LOGIN", "PLAIN"}) {
        SCOPED_TRACE(mechanism);
        AiosmtpdServer server;
        std::string error;
        ASSERT_TRUE(server.Start({"--mechs", mechanism}, &error)) << error;
        CSmtpClient client;
        EXPECT_TRUE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                    std::string(AiosmtpdServer::kUser),
                                    std::string(AiosmtpdServer::kPassword)))
            << client.errorText();
        const auto mails = server.Mails();
        ASSERT_EQ(mails.size(), 1u);
        EXPECT_EQ(mails[0].sender, "kv@example.com");
        EXPECT_EQ(mails[0].recipients,
                  (std::vector<std::string>{"a@example.com", "b@example.com"}));
        EXPECT_EQ(mails[0].data, kStored);
    }
}

TEST(SmtpClientAgainstAiosmtpd, WrongPasswordFailsEveryMechanismAndSendsNothing) {
    AiosmtpdServer server;
    std::string error;
    // With no arguments the server starts with its default mechanisms, and a wrong password must
    // give a 535 reply in errorText.
    ASSERT_TRUE(server.Start({}, &error)) << error;
    CSmtpClient client;
    EXPECT_FALSE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                 std::string(AiosmtpdServer::kUser), std::string("wrong")));
    EXPECT_EQ(client.errorText().substr(0, 3), "535");
    // No mail is stored, so a failed authentication ends SendMail before any mail is handed over.
    EXPECT_TRUE(server.Mails().empty());
}

TEST(SmtpClientAgainstAiosmtpd, WrongPasswordReportsTheServersRefusalWhateverTheMechanism) {
    // The last entry offers two mechanisms at once, so a refusal of the first is followed by a
    // refusal of the second, and the reported text must still be the server's 535.
    for (const char* mechanism : {"CRAM-MD5", "LOGIN", "PLAIN", "CRAM-MD5,LOGIN"}) {
        SCOPED_TRACE(mechanism);
        AiosmtpdServer server;
        std::string error;
        ASSERT_TRUE(server.Start({"--mechs", mechanism}, &error)) << error;
        CSmtpClient client;
        EXPECT_FALSE(client.TestConnection(
            "127.0.0.1", server.port(), std::string(AiosmtpdServer::kUser), std::string("wrong")));
        // Checking the code and the blank after it means errorText holds a final reply line from
        // the server rather than a continuation line or a text of the client's own.
        EXPECT_EQ(client.errorText().substr(0, 4), "535 ") << client.errorText();
    }
}

TEST(SmtpClientAgainstAiosmtpd, RefusedCramMd5FallsBackToPlainOnTheSameConnection) {
    AiosmtpdServer server;
    std::string error;
    // --refuse makes the server turn down CRAM-MD5 although it announces it, so the login can only
    // succeed through PLAIN on the same connection.
    ASSERT_TRUE(server.Start({"--mechs", "CRAM-MD5,PLAIN", "--refuse", "CRAM-MD5"}, &error))
        << error;
    CSmtpClient client;
    EXPECT_TRUE(client.TestConnection("127.0.0.1", server.port(),
                                      std::string(AiosmtpdServer::kUser),
                                      std::string(AiosmtpdServer::kPassword)))
        << client.errorText();
    // The mask records both mechanisms that were announced, not just the one that succeeded.
    EXPECT_EQ(client.authMask(), CSmtpClient::kAuthCramMd5 | CSmtpClient::kAuthPlain);
}

TEST(SmtpClientAgainstAiosmtpd, Recipient251StillDelivers) {
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--rcpt-251", "b@example.com"}, &error)) << error;
    CSmtpClient client;
    EXPECT_TRUE(client.SendMail("127.0.0.1", server.port(), kSender, kRecipients, kData,
                                std::nullopt, std::nullopt))
        << client.errorText();
    EXPECT_EQ(server.Mails().size(), 1u);
}

TEST(Pop3ClientAgainstDovecot, LogsInWithApopAndReadsTheFirstMessage) {
    DovecotServer server;
    std::string error;
    // The first Start argument is true here and false in the greeting-without-stamp test below,
    // where apop() comes out false; the third AddUser argument sets how many messages the maildrop
    // holds.
    ASSERT_TRUE(server.Start(true, "", &error)) << error;
    ASSERT_TRUE(server.AddUser("full", "secret", 3));
    ASSERT_TRUE(server.AddUser("empty", "secret", 0));
    CPop3Client client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "full", "secret")) << client.errorText();
    EXPECT_TRUE(client.apop());
    EXPECT_EQ(client.messageCount(), 3);
    CPop3Client empty;
    EXPECT_TRUE(empty.Login("127.0.0.1", server.port(), "empty", "secret")) << empty.errorText();
    EXPECT_EQ(empty.messageCount(), 0);
    CPop3Client wrong;
    EXPECT_FALSE(wrong.Login("127.0.0.1", server.port(), "full", "nope"));
    // A wrong password ends the login with the server's own -ERR line as errorText.
    EXPECT_EQ(wrong.errorText().substr(0, 4), "-ERR");
}

TEST(Pop3ClientAgainstDovecot, RefusedApopFallsBackToUserAndPass) {
    DovecotServer server;
    std::string error;
    ASSERT_TRUE(server.Start(true, "", &error)) << error;
    // The extra true is the only difference from the APOP test above, and here the login is
    // expected to fall back to USER and PASS.
    ASSERT_TRUE(server.AddUser("hashed", "secret", 1, true));
    CPop3Client client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "hashed", "secret")) << client.errorText();
    // apop() stays true although the login went through USER and PASS, so it tells that APOP was
    // tried, not that it was accepted.
    EXPECT_TRUE(client.apop());
    EXPECT_EQ(client.messageCount(), 1);
}

TEST(Pop3ClientAgainstDovecot, GreetingWithoutStampLogsInWithUserAndPass) {
    DovecotServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, "", &error)) << error;
    ASSERT_TRUE(server.AddUser("user", "secret", 1));
    CPop3Client client;
    EXPECT_TRUE(client.Login("127.0.0.1", server.port(), "user", "secret")) << client.errorText();
    EXPECT_FALSE(client.apop());
}

TEST(MailClientsAgainstRealServers, PopBeforeSmtpOpensTheSmtpServer) {
    testing_support::TempDir dir;
    const std::string marker = dir.path() + "pop-login";
    DovecotServer pop;
    AiosmtpdServer smtp;
    std::string error;
    ASSERT_TRUE(pop.Start(true, marker, &error)) << error;
    ASSERT_TRUE(pop.AddUser("user", "secret", 0));
    // Both servers get the same marker path: the POP3 server is started with it, and the SMTP
    // server is told to check it through --pop-marker.
    ASSERT_TRUE(smtp.Start({"--pop-marker", marker}, &error)) << error;
    CSmtpClient before;
    EXPECT_FALSE(before.SendMail("127.0.0.1", smtp.port(), kSender, kRecipients, kData,
                                 std::nullopt, std::nullopt));
    // Before any POP3 login, the SMTP server refuses the mail with a 530 reply.
    EXPECT_EQ(before.errorText().substr(0, 3), "530");
    CPop3Client login;
    ASSERT_TRUE(login.Login("127.0.0.1", pop.port(), "user", "secret")) << login.errorText();
    CSmtpClient after;
    EXPECT_TRUE(after.SendMail("127.0.0.1", smtp.port(), kSender, kRecipients, kData, std::nullopt,
                               std::nullopt))
        << after.errorText();
    // Only the mail sent after the POP3 login is stored; the refused one left nothing behind.
    EXPECT_EQ(smtp.Mails().size(), 1u);
}

}  // namespace
