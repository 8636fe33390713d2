// The real kvsmail program on a program directory of its own, sending through real servers.

#include "common/base64.h"
#include "console/core/alert_mail.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/tcp.h"
#include "tests/support/command.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/mail_servers.h"
#include "tests/support/mail_text.h"
#include "tests/support/net_lab.h"
#include "tests/support/program_dir.h"
#include "tests/support/scripted_line_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iconv.h>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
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

// Every send-error log file's text, joined.
std::string SendErrorLog(const TempProgramDir& dir) {
    std::string text;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() + "log", ignored)) {
        text += testing_support::ReadFile(entry.path().string());
    }
    return text;
}

// korvanet.kvs naming one server on the loopback address.
void WriteOneServer(const TempProgramDir& dir, int port) {
    testing_support::WriteFile(dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=127.0.0.1\n[127.0.0.1]\nPort=" +
                                   std::to_string(port) + "\n");
}

// Waits up to 15 s for what the test expects of a server; false when it never came.
bool AwaitServer(const std::function<bool()>& arrived) {
    for (int waited = 0; waited < 15000; waited += 10) {
        if (arrived()) {
            return true;
        }
        platform::SleepMs(10);
    }
    return false;
}

// How many of the mails hold text.
int MailsHolding(const std::vector<testing_support::AiosmtpdServer::Mail>& mails,
                 const std::string& text) {
    return static_cast<int>(std::count_if(mails.begin(), mails.end(), [&](const auto& mail) {
        return mail.data.find(text) != std::string::npos;
    }));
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

// What Python's email package makes of a received mail (argv[1]) sent from host (argv[2]).
constexpr char kParseMail[] = R"(
import datetime, email, email.policy, email.utils, re, sys, time
sys.stdout.reconfigure(encoding="utf-8")
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
for name in ("Date", "Message-ID", "MIME-Version", "Content-Type", "Content-Transfer-Encoding"):
    print(name, len(msg.get_all(name) or []))
print("type", msg.get_content_type(), msg.get_content_charset())
print("version", msg["MIME-Version"], "encoding", msg["Content-Transfer-Encoding"])
date = str(msg["Date"])
print("date form", bool(re.fullmatch(r"(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} "
      r"(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d [+-]\d{4}", date)))
sent = email.utils.parsedate_to_datetime(date)
print("date now", abs(sent.timestamp() - time.time()) < 300)
print("date local", sent.utcoffset() == datetime.datetime.now().astimezone().utcoffset())
print("message-id", bool(re.fullmatch(r"<[^<>@\s]+@" + re.escape(sys.argv[2]) + ">",
                                      str(msg["Message-ID"]))))
print("subject", msg["Subject"])
sys.stdout.write(msg.get_content().replace("\r\n", "\n"))
)";

TEST(KvsmailEndToEnd, TheMailCarriesTheHeadersItsReadersNeedEachOnce) {
    TempProgramDir dir({"kvsmail"});
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({}, &error)) << error;
    WriteOneServer(dir, server.port());
    const std::string subject = "Korvane 1.0 障害通知メール : Web";
    const std::string name = WriteMailSpool("kv@example.com", "ops@example.com", subject,
                                            "最終実行結果：失敗\r\nhalf ｶﾞｷﾞ\r\n", kAlertFailure);
    EXPECT_EQ(RunKvsmail(dir, {"/F(" + name + ")"}).code, 0);
    const auto mails = server.Mails();
    ASSERT_EQ(mails.size(), 1u);
    testing_support::WriteFile(dir.path() + "received.eml", mails[0].data);
    const testing_support::CommandResult parsed =
        testing_support::RunCommand({"/usr/bin/python3", "-c", kParseMail,
                                     dir.path() + "received.eml", platform::LocalHostName()});
    EXPECT_EQ(parsed.code, 0);
    // The spool's last line end and the data's end each add a line end to the body.
    EXPECT_EQ(parsed.output,
              "Date 1\nMessage-ID 1\nMIME-Version 1\nContent-Type 1\nContent-Transfer-Encoding 1\n"
              "type text/plain iso-2022-jp\nversion 1.0 encoding 7bit\n"
              "date form True\ndate now True\ndate local True\nmessage-id True\n"
              "subject " +
                  subject + "\n最終実行結果：失敗\nhalf ガギ\n\n\n");
}

// A sender stopped by a signal: it ended by itself with its own code, and the log holds the
// mail of the spool file name (to ops@example.com), which is gone.
void ExpectStoppedWithTheMailLogged(const std::optional<platform::ExitStatus>& status,
                                    const TempProgramDir& dir, const std::string& name) {
    ASSERT_TRUE(status.has_value());
    EXPECT_FALSE(status->signalled);
    EXPECT_EQ(status->code, -12);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "work/" + name));
    EXPECT_NE(
        SendErrorLog(dir).find(
            "障害検知メールを送信できませんでした！ 終了コード : -12\nTo: <ops@example.com>\n"),
        std::string::npos)
        << SendErrorLog(dir);
}

TEST(KvsmailEndToEnd, AStopSignalDuringAPassLogsTheMailAndEndsWithItsOwnCode) {
    struct Case {
        const char* name;
        int signal;
        bool inPause;  // else while the server holds back its greeting
    };
    const Case cases[] = {
        {"TERM while the server holds back its greeting", SIGTERM, false},
        {"INT while the server holds back its greeting", SIGINT, false},
        {"HUP in the pause after a refused pass", SIGHUP, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramDir dir({"kvsmail"});
        AiosmtpdServer server;
        std::string error;
        ASSERT_TRUE(server.Start(c.inPause ? std::vector<std::string>{"--reject-mail"}
                                           : std::vector<std::string>{"--greeting-delay", "60"},
                                 &error))
            << error;
        WriteOneServer(dir, server.port());
        const std::string name =
            WriteMailSpool("kv@example.com", "ops@example.com", "s", "body\r\n", kAlertFailure);
        platform::ChildProcess run;
        ASSERT_TRUE(
            run.Start(std::vector<std::string>{dir.ProgramPath("kvsmail"), "/F(" + name + ")"}));
        if (c.inPause) {
            const auto refused = [&] {
                const auto commands = server.Commands();
                return std::find(commands.begin(), commands.end(), "MAIL") != commands.end();
            };
            ASSERT_TRUE(AwaitServer(refused));
            // The refusal ends the pass at once; the pause after it lasts 10 s.
            platform::SleepMs(500);
        } else {
            ASSERT_TRUE(AwaitServer([&] { return server.Connections() == 1; }));
        }
        ASSERT_TRUE(run.IsRunning());
        kill(run.pid(), c.signal);
        // Far sooner than the greeting, the conversation limit or the pause would end it.
        const std::optional<platform::ExitStatus> status = run.WaitFor(5000);
        if (!status) {
            run.Kill();
        }
        ExpectStoppedWithTheMailLogged(status, dir, name);
        EXPECT_TRUE(server.Mails().empty());
    }
}

// A server name whose lookup never gets an answer: the only resolver of the sender's network
// namespace is a socket on its own loopback that takes every query and says nothing.
TEST(KvsmailEndToEnd, AStopSignalEndsANameLookupEarlyAndLogsTheMail) {
    testing_support::NetLab lab;
    if (!lab.ready()) {
        GTEST_SKIP() << lab.reason();
    }
    int dns = -1;
    lab.RunIn(lab.client(), [&] {
        dns = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(53);
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (dns >= 0 && bind(dns, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
            close(dns);
            dns = -1;
        }
    });
    ASSERT_GE(dns, 0);
    // Tries longer than the lookup's own bound, so only that bound or the stop can end it.
    ASSERT_TRUE(
        lab.SetResolvConf(lab.client(), "nameserver 127.0.0.1\noptions timeout:30 attempts:3\n"));
    TempProgramDir dir({"kvsmail"});
    testing_support::WriteFile(dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=mail.korvane.test\n"
                               "[mail.korvane.test]\nPort=25\n");
    const std::string name =
        WriteMailSpool("kv@example.com", "ops@example.com", "s", "body\r\n", kAlertFailure);
    platform::ChildProcess run;
    ASSERT_TRUE(
        run.Start(lab.InNamespace(lab.client(), {dir.ProgramPath("kvsmail"), "/F(" + name + ")"})));
    // The lookup is under way once its query has come.
    pollfd query{dns, POLLIN, 0};
    const bool asked = poll(&query, 1, 15000) == 1;
    close(dns);
    if (!asked) {
        run.Kill();
    }
    ASSERT_TRUE(asked) << "the lookup never reached the silent resolver";
    ASSERT_TRUE(run.IsRunning());
    const auto signalled = std::chrono::steady_clock::now();
    kill(run.pid(), SIGTERM);
    // The cap only keeps a lookup that ignores the stop from hanging the test.
    const std::optional<platform::ExitStatus> status = run.WaitFor(30000);
    const auto took = std::chrono::steady_clock::now() - signalled;
    if (!status) {
        run.Kill();
    }
    ExpectStoppedWithTheMailLogged(status, dir, name);
    // The stop ends the wait, not the lookup's own 10 s bound.
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(KvsmailEndToEnd, AMailLeftByAKilledSenderGoesOutOnceWithTheNextSenders) {
    TempProgramDir dir({"kvsmail"});
    AiosmtpdServer server;
    std::string error;
    ASSERT_TRUE(server.Start({"--greeting-delay", "60"}, &error)) << error;
    WriteOneServer(dir, server.port());
    const std::string left =
        WriteMailSpool("kv@example.com", "ops@example.com", "s", "left behind\r\n", kAlertFailure);
    platform::ChildProcess killed;
    ASSERT_TRUE(
        killed.Start(std::vector<std::string>{dir.ProgramPath("kvsmail"), "/F(" + left + ")"}));
    ASSERT_TRUE(AwaitServer([&] { return server.Connections() == 1; }));
    killed.Kill();
    EXPECT_TRUE(killed.Wait().signalled);
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "work/" + left));
    EXPECT_EQ(SendErrorLog(dir), "");
    // Left a while ago: a fresh file is still its own sender's to lock.
    std::filesystem::last_write_time(
        dir.path() + "work/" + left,
        std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2));

    // Two senders at once, each with a mail of its own, both come upon the mail left behind.
    // Their own files get names no sender takes up, so each surely sends its own.
    const std::string first = "first.kvm";
    const std::string second = "second.kvm";
    for (const auto& [own, body] :
         {std::pair{first, "first\r\n"}, std::pair{second, "second\r\n"}}) {
        std::filesystem::rename(
            dir.path() + "work/" +
                WriteMailSpool("kv@example.com", "ops@example.com", "s", body, kAlertFailure),
            dir.path() + "work/" + own);
    }
    platform::ChildProcess one;
    platform::ChildProcess two;
    ASSERT_TRUE(
        one.Start(std::vector<std::string>{dir.ProgramPath("kvsmail"), "/F(" + first + ")"}));
    ASSERT_TRUE(
        two.Start(std::vector<std::string>{dir.ProgramPath("kvsmail"), "/F(" + second + ")"}));
    EXPECT_EQ(one.Wait().code, 0);
    EXPECT_EQ(two.Wait().code, 0);

    const auto mails = server.Mails();
    EXPECT_EQ(mails.size(), 3u);
    EXPECT_EQ(MailsHolding(mails, "\r\nleft behind\r\n"), 1);
    EXPECT_EQ(MailsHolding(mails, "\r\nfirst\r\n"), 1);
    EXPECT_EQ(MailsHolding(mails, "\r\nsecond\r\n"), 1);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "work"));
    EXPECT_EQ(SendErrorLog(dir), "");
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
