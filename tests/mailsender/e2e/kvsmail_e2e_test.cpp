// The real kvsmail program on a program directory of its own, sending through real servers.

#include "common/base64.h"
#include "console/core/alert_mail.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/mail_servers.h"
#include "tests/support/mail_text.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

using testing_support::DecodeIso2022Jp;
using testing_support::DecodeIso2022JpAsMailReaders;
using testing_support::Repeat;

using testing_support::AiosmtpdServer;
using testing_support::TempProgramDir;

platform::ExitStatus RunKvsmail(TempProgramDir& dir, const std::vector<std::string>& args) {
    return dir.Run("kvsmail", args);
}

// The ISO-2022-JP bytes of the mail's encoded subject; empty when it has none.
std::string EncodedSubject(const std::string& data) {
    const std::string start = "subject: =?ISO-2022-JP?B?";
    const std::size_t at = data.find(start);
    const std::size_t end = at == std::string::npos ? at : data.find("?=\r\n", at);
    if (end == std::string::npos) {
        return "";
    }
    return Base64DecodeString(data.substr(at + start.size(), end - at - start.size()));
}

TEST(KvsmailEndToEnd, ConsoleSpoolReachesBothRecipientsPastADeadFirstServer) {
    TempProgramDir dir({"kvsmail"});
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
    testing_support::WriteFile(
        dir.path() + "korvanet.kvs",
        "[Smtp List]\nSmtpCount=2\nName0=127.0.0.1\nName1=localhost\n[127.0.0.1]\nPort=" +
            std::to_string(testing_support::FreeLoopbackPort()) +
            "\n[localhost]\nPort=" + std::to_string(server.port()) + "\n");
    const std::string subject = "Korvane 1.0 障害通知メール : Web";
    const std::string body =
        "最終実行結果：失敗\r\n.先頭の点\r\n" + Repeat("あ", 70) + "\r\nhalf ｶﾞｷﾞ\r\n";
    const std::string name = WriteMailSpool("kv@example.com", "a@example.com;b@example.com",
                                            subject, body, kAlertFailure);

    const platform::ExitStatus status = RunKvsmail(dir, {"/F(" + name + ")"});
    EXPECT_FALSE(status.signalled);
    EXPECT_EQ(status.code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "work/" + name));

    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].sender, "kv@example.com");
    EXPECT_EQ(mails[0].recipients, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    const std::string& data = mails[0].data;
    EXPECT_EQ(DecodeIso2022Jp(EncodedSubject(data)), subject) << data;
    EXPECT_NE(data.find("\r\nX-Priority: 1\r\n"), std::string::npos);
    const std::size_t bodyStart = data.find("\r\n\r\n");
    ASSERT_NE(bodyStart, std::string::npos);
    // The long line is broken between whole characters; the half-width katakana arrive full
    // width; the doubled dot is undone by the server. The spool's last line end and the data's
    // end each add a line end.
    EXPECT_EQ(DecodeIso2022Jp(data.substr(bodyStart + 4)),
              "最終実行結果：失敗\r\n.先頭の点\r\n" + Repeat("あ", 65) + "\r\n" + Repeat("あ", 5) +
                  "\r\nhalf ガギ\r\n\r\n\r\n");
    // Every byte of the mail is 7-bit.
    for (const char c : data) {
        ASSERT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

TEST(KvsmailEndToEnd, BadArgumentsAndSpoolNamesEndWithTheirCodes) {
    TempProgramDir dir({"kvsmail"});
    testing_support::WriteFile(dir.path() + "korvanet.kvd", "[t]\nServer=x\n");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
    };
    const Case cases[] = {
        {"no argument", {}, -10},
        {"missing spool", {"/F(0123.kvm)"}, -7},
        {"a file outside the work folder", {"/F(../korvanet.kvd)"}, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::ExitStatus status = RunKvsmail(dir, c.args);
        EXPECT_FALSE(status.signalled);
        EXPECT_EQ(status.code, c.code);
    }
    EXPECT_EQ(testing_support::ReadFile(dir.path() + "korvanet.kvd"), "[t]\nServer=x\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "log"));
}

// Family names with IBM extension kanji (the CP932 converter gives them lead bytes FA-FC) reach
// the reader in subject and body, read as Japanese mail programs read ISO-2022-JP.
TEST(KvsmailEndToEnd, IbmExtensionKanjiReachTheReader) {
    TempProgramDir dir({"kvsmail"});
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
    testing_support::WriteFile(dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=127.0.0.1\n[127.0.0.1]\nPort=" +
                                   std::to_string(server.port()) + "\n");
    const std::string subject = "障害通知 髙橋様";
    const std::string body = "担当：髙橋、山﨑\r\n";
    const std::string name =
        WriteMailSpool("kv@example.com", "a@example.com", subject, body, kAlertFailure);

    const platform::ExitStatus status = RunKvsmail(dir, {"/F(" + name + ")"});
    EXPECT_FALSE(status.signalled);
    EXPECT_EQ(status.code, 0);
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string& data = mails[0].data;
    EXPECT_EQ(DecodeIso2022JpAsMailReaders(EncodedSubject(data)), subject) << data;
    const std::size_t bodyStart = data.find("\r\n\r\n");
    ASSERT_NE(bodyStart, std::string::npos);
    EXPECT_EQ(DecodeIso2022JpAsMailReaders(data.substr(bodyStart + 4)), body + "\r\n\r\n");
}

TEST(KvsmailEndToEnd, SendingLoadsNoGuiLibraryAndNeedsNoDisplay) {
    TempProgramDir dir({"kvsmail"});
    testing_support::ScriptedLineServer silent;
    ASSERT_TRUE(silent.Start({{testing_support::Hold()}}));
    testing_support::WriteFile(dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=127.0.0.1\n[127.0.0.1]\nPort=" +
                                   std::to_string(silent.port()) + "\n");
    const std::string name = WriteMailSpool("kv@x", "a@x", "s", "b\r\n", kAlertFailure);
    platform::ChildProcess run;
    ASSERT_TRUE(run.Start(std::vector<std::string>{
        "/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
        dir.ProgramPath("kvsmail"), "/F(" + name + ")"}));
    // Caught while it waits for the silent server's greeting.
    for (int i = 0; i < 200 && silent.connections() == 0; ++i) {
        platform::SleepMs(10);
    }
    EXPECT_EQ(silent.connections(), 1);
    EXPECT_TRUE(run.IsRunning());
    const std::string maps =
        testing_support::ReadFile("/proc/" + std::to_string(run.pid()) + "/maps");
    EXPECT_NE(maps.find("kvsmail"), std::string::npos);
    EXPECT_EQ(maps.find("libQt"), std::string::npos);
    EXPECT_EQ(maps.find("kvsmail-gui"), std::string::npos);
    run.Kill();
    run.Wait();
    silent.Stop();
}

TEST(KvsmailEndToEnd, ServerDialogWithoutDisplayEndsWithMinus11) {
    TempProgramDir dir({"kvsmail"});
    platform::ChildProcess run;
    ASSERT_TRUE(run.Start(std::vector<std::string>{"/usr/bin/env", "-u", "DISPLAY", "-u",
                                                   "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
                                                   dir.ProgramPath("kvsmail"), "/NewSmtpInfo"}));
    const platform::ExitStatus status = run.Wait();
    EXPECT_FALSE(status.signalled);
    EXPECT_EQ(status.code, -11);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "korvanet.kvs"));
}

}  // namespace
