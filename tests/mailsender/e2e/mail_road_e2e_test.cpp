// The whole mail road: a real console checking a port task that fails, the real kvport, the
// console's spool and the real kvsmail, until aiosmtpd holds the alert.

#include "common/base64.h"
#include "mail/SmtpServerInfo.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/mail_servers.h"
#include "tests/support/mail_text.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::PutSection;

TEST(MailRoad, FailingPortTaskInARealConsoleReachesTheSmtpServer) {
    // The console is copied into the same temporary program folder, so each program in this test
    // runs from that one folder and its data files.
    testing_support::TempProgramDir dir{"kvport", "kvsmail"};
    std::filesystem::copy_file(KV_CHECKING_CONSOLE, dir.ProgramPath("kvchecking"));
    testing_support::AiosmtpdServer server;
    std::string error;
    // Offering only CRAM-MD5 means the mail gets through only if kvsmail logs in with that
    // mechanism and the saved credentials.
    ASSERT_TRUE(server.Start({"--mechs", "CRAM-MD5"}, &error)) << error;

    // The install has to succeed before the task section below is written into the port program's
    // data file.
    const platform::ExitStatus install = dir.Run("kvport", {"/install", "/s"});
    ASSERT_EQ(install.code, 0);
    // The port is taken from a loopback port nothing listens on, so every check of the task fails;
    // with no retries the first failure already counts.
    PutSection(dir.DataFile(), "web",
               {{"EnableTask", "1"},
                {"Category", "2"},
                {"Server", "127.0.0.1"},
                {"Port", std::to_string(testing_support::FreeLoopbackPort())},
                {"Interval", "1"},
                {"RetryCount", "0"},
                {"TroubleAction", "2"}});
    // The task list names only "web", the section written above.
    PutSection(dir.path() + "korvanet.kvl", "TaskName", {{"TaskCount", "1"}, {"Name0", "web"}});
    // Two recipients joined by ';' must come out at the server as two separate recipients.
    PutSection(dir.path() + "korvanet.kvm", "Mail Account",
               {{"MailFrom", "kv@example.com"}, {"RcptTo", "ops@example.com;boss@example.com"}});
    // The first template line turns into the subject's ": Web" and %REPORT% into the report text
    // the body assertions look for.
    testing_support::WriteFile(dir.path() + "korvanet.kvb", "Web\n%REPORT%\n");
    // The server entry as the server dialog saves it: CRAM-MD5 login with scrambled credentials.
    CSmtpServerInfo info;
    info.m_serverName = "127.0.0.1";
    info.m_port = server.port();
    info.m_useSmtpAuth = 1;
    info.m_smtpAccount = testing_support::AiosmtpdServer::kUser;
    info.m_smtpPassword = testing_support::AiosmtpdServer::kPassword;
    ASSERT_TRUE(info.Save());
    ASSERT_TRUE(info.AppendToList());
    // The offscreen platform lets the console's Qt window start without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    platform::ChildProcess console;
    ASSERT_TRUE(console.Start(std::vector<std::string>{dir.ProgramPath("kvchecking")}));
    // Polls every 50 ms for at most 30 s, which is 600 rounds, and stops as soon as one mail has
    // arrived.
    for (int waited = 0; waited < 30000 && server.Mails().empty(); waited += 50) {
        platform::SleepMs(50);
    }
    // Wait after Kill collects the ended console before the mails are read.
    console.Kill();
    console.Wait();

    const auto mails = server.Mails();
    ASSERT_FALSE(mails.empty()) << "no alert mail arrived";
    EXPECT_EQ(mails[0].sender, "kv@example.com");
    EXPECT_EQ(mails[0].recipients,
              (std::vector<std::string>{"ops@example.com", "boss@example.com"}));
    const std::string& data = mails[0].data;
    // The subject is an encoded word: the Base64 text between this prefix and the next "?=" is cut
    // out, Base64-decoded, and then read as ISO-2022-JP.
    const std::string start = "subject: =?ISO-2022-JP?B?";
    const std::size_t at = data.find(start);
    ASSERT_NE(at, std::string::npos) << data;
    const std::size_t end = data.find("?=", at + start.size());
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(testing_support::DecodeIso2022Jp(
                  Base64DecodeString(data.substr(at + start.size(), end - at - start.size()))),
              "Korvane 1.0 障害通知メール : Web");
    // The body begins after the first empty line; adding 4 skips its CR LF CR LF.
    const std::string body =
        testing_support::DecodeIso2022Jp(data.substr(data.find("\r\n\r\n") + 4));
    EXPECT_NE(body.find("タスク名：web\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("Port Checking Faild"), std::string::npos) << body;
}

}  // namespace
