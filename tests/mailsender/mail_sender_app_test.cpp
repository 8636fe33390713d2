/*
 * Exercises the mail sender in-process through the MailSenderTest fixture: each test writes spool
 * files into the work folder and a korvanet.kvs server list, points the list at scripted loopback
 * servers or dead ports, and runs the app with /F(...) or a dialog switch. It then checks the exit
 * code, the recorded pauses, which spool files remain, what each server received, and what the
 * send-error log gained. Pauses are only recorded in m_sleeps, so the kSendPasses retry passes run
 * at once and can be counted. Spool files are aged through their last write time, which decides
 * whether a later sender takes up a mail left behind.
 */
#include "mail/SmtpServerInfo.h"
#include "mailsender/MailSenderApp.h"
#include "mailsender/exit_codes.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/locked_file.h"
#include "tests/mailsender/mail_sender_fixture.h"
#include "tests/support/append_only_file.h"
#include "tests/support/loopback_listener.h"
#include "tests/support/scripted_line_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testing_support::ReadData;
using testing_support::ReadLine;
using testing_support::Say;
using testing_support::ScriptedLineServer;
using testing_support::ScriptStep;

// Each failed-send entry in the send-error log carries this text, followed by the exit code and a
// newline. The tests search for it with a code appended, as in kFailedEntry + "-2\n".
const std::string kFailedEntry = "障害検知メールを送信できませんでした！ 終了コード : ";

// A server that takes one mail for the given number of recipients.
std::vector<ScriptStep> Accepting(int recipients) {
    // One session's script: the greeting, then three line/reply exchanges before the recipients.
    // After them come one 250 per RCPT line, the 354 for the data, the body read to its end, 250
    // queued, and a final 221.
    std::vector<ScriptStep> script = {Say("220 hi\r\n"), ReadLine(),           Say("250 OK\r\n"),
                                      ReadLine(),        Say("250 reset\r\n"), ReadLine(),
                                      Say("250 ok\r\n")};
    // The server must answer each recipient line, so a mail with two recipients needs Accepting(2)
    // or the script runs out early.
    for (int i = 0; i < recipients; ++i) {
        script.push_back(ReadLine());
        script.push_back(Say("250 ok\r\n"));
    }
    // The tail is appended after the recipient loop so its steps come last: the data command, then
    // the body, then the closing line.
    for (ScriptStep step : {ReadLine(), Say("354 go\r\n"), ReadData(), Say("250 queued\r\n"),
                            ReadLine(), Say("221 bye\r\n")}) {
        script.push_back(step);
    }
    return script;
}

// The m_sleeps a run records when it pauses passes times, each pause kPassPauseMs long.
// Pauses(kSendPasses) is what a run records when every pass fails.
std::vector<std::uint32_t> Pauses(int passes) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(passes), kPassPauseMs);
}

// The path of today's send-error log.
std::string TodaysSendErrorLog(const std::string& programDir) {
    // The app names the log by the local date, so the test uses the same clock. The "%04d%02d%02d"
    // format gives eight digits (year, month, day) between "senderror" and ".log". programDir must
    // end with a separator, because "log/" is appended to it directly.
    const platform::LocalDateTime today = platform::LocalNow();
    char day[16];
    // Eight digits plus the terminating NUL fit in the 16-byte buffer.
    std::snprintf(day, sizeof day, "%04d%02d%02d", today.year, today.month, today.day);
    return programDir + "log/senderror" + day + ".log";
}

// Puts a folder where today's send-error log would be, so no entry can be written; its path.
std::string BlockTodaysSendErrorLog(const std::string& programDir) {
    const std::string log = TodaysSendErrorLog(programDir);
    // create_directories makes both log/ and a folder carrying the log file's own name. Opening
    // that path as a file then fails. Because the folder is empty, a later std::filesystem::remove
    // of the returned path clears it.
    std::filesystem::create_directories(log);
    return log;
}

// Sets a file's last write to the given time ago.
void Age(const std::string& path, std::chrono::minutes ago) {
    // The time is taken from the file clock itself, so the offset is comparable with
    // last_write_time. Two minutes is enough for a left-behind file to count as old; a file that
    // is not aged stays fresh.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - ago);
}

// Both an empty command line and a word that is not a known switch end with kMailExitNoArgument.
TEST_F(MailSenderTest, NoArgumentEndsWithMinus10) {
    EXPECT_EQ(Run({}), kMailExitNoArgument);
    EXPECT_EQ(Run({"plain", "-X"}), kMailExitNoArgument);
}

// No server is listed, yet the sender still makes every pass and pauses after each. Only then does
// it log code -2 and delete the spool file. The entry carries the mail's headers, and the body
// follows a blank line with LF line ends and two empty lines after it.
TEST_F(MailSenderTest, EmptyServerListRunsEveryPassThenLogsMinus2) {
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitNoServer);
    EXPECT_EQ(m_sleeps, Pauses(kSendPasses));
    EXPECT_FALSE(SpoolExists(name));
    const std::string log = SendErrorLog();
    EXPECT_NE(log.find("," + kFailedEntry + "-2\nTo: <a@x>\n"), std::string::npos);
    EXPECT_NE(log.find("\n\nbody\n\n\n"), std::string::npos);
}

// The first server refuses at its greeting, and the sender moves on to the second within the same
// pass. No pause is therefore recorded and nothing is logged. The "-F(" form is accepted as well
// as "/F(".
TEST_F(MailSenderTest, FirstServerRefusingAndSecondAcceptingSendsInTheFirstPass) {
    ScriptedLineServer refusing;
    ScriptedLineServer accepting;
    ASSERT_TRUE(refusing.Start({{Say("554 no service\r\n")}}));
    ASSERT_TRUE(accepting.Start({Accepting(2)}));
    // Two names for the loopback address, as section names must differ.
    WriteServers({{"127.0.0.1", refusing.port()}, {"localhost", accepting.port()}});
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x;b@x", "s", "body\r\n");
    EXPECT_EQ(Run({"-F(" + name + ")"}), kMailExitDone);
    EXPECT_TRUE(m_sleeps.empty());
    EXPECT_EQ(SendErrorLog(), "");
    accepting.Stop();
    // The two recipients, separated by ";" in the spool file, each get their own RCPT line in the
    // order written.
    EXPECT_NE(accepting.Received().find("RCPT TO: <a@x>\r\nRCPT TO: <b@x>\r\n"), std::string::npos);
}

// A spool file aged two minutes is taken up by a later run's sender once it has sent its own mail,
// but not while another process holds its lock. Naming a held file directly fails with
// kMailExitBadMailFile. A freshly written file is never taken up.
TEST_F(MailSenderTest, AMailLeftBehindIsTakenUpByTheNextSenderUnlessAnotherHoldsIt) {
    ScriptedLineServer smtp;
    // Three sessions are scripted: the first run's own mail, the second run's own mail, and the
    // taken-up one.
    ASSERT_TRUE(smtp.Start({Accepting(1), Accepting(1), Accepting(1)}));
    WriteServers({{"127.0.0.1", smtp.port()}});
    const std::string left =
        WriteSpool("0123456789abcdef0123456789abcdef.kvm", "kv@x", "left@x", "s", "b\r\n");
    Age(m_dir.path() + "work/" + left, std::chrono::minutes(2));
    // A spool file just written is its own sender's, which may not have locked it yet.
    const std::string fresh =
        WriteSpool("fedcba9876543210fedcba9876543210.kvm", "kv@x", "fresh@x", "s", "b\r\n");
    {
        platform::LockedFile held;
        // The test holds the lock on the left-behind file, as another running sender would, until
        // the end of this block.
        ASSERT_EQ(held.TryLock(m_dir.path() + "work/" + left), platform::LockResult::Locked);
        EXPECT_EQ(Run({"/F(" + WriteSpool("m.kvm", "kv@x", "own@x", "s", "b\r\n") + ")"}),
                  kMailExitDone);
        EXPECT_TRUE(SpoolExists(left));
        // Named by its own start, it is still the holder's to send or log.
        EXPECT_EQ(Run({"/F(" + left + ")"}), kMailExitBadMailFile);
        EXPECT_TRUE(SpoolExists(left));
    }
    // The lock was released at the end of the block above. This run sends its own n.kvm and then
    // takes up the old file.
    EXPECT_EQ(Run({"/F(" + WriteSpool("n.kvm", "kv@x", "next@x", "s", "b\r\n") + ")"}),
              kMailExitDone);
    EXPECT_FALSE(SpoolExists(left));
    EXPECT_TRUE(SpoolExists(fresh));
    // A spool file is deleted once its mail has been sent.
    EXPECT_FALSE(SpoolExists("m.kvm"));
    EXPECT_FALSE(SpoolExists("n.kvm"));
    EXPECT_TRUE(m_sleeps.empty());
    EXPECT_EQ(SendErrorLog(), "");
    smtp.Stop();
    const std::string received = smtp.Received();
    const std::size_t own = received.find("RCPT TO: <own@x>");
    const std::size_t next = received.find("RCPT TO: <next@x>");
    const std::size_t taken = received.find("RCPT TO: <left@x>");
    ASSERT_NE(own, std::string::npos);
    ASSERT_NE(next, std::string::npos);
    // After the sender's own mail, and only once.
    ASSERT_NE(taken, std::string::npos);
    EXPECT_LT(next, taken);
    // The search restarts after the first match to show that the taken-up mail was sent exactly
    // once.
    EXPECT_EQ(received.find("RCPT TO: <left@x>", taken + 1), std::string::npos);
    EXPECT_EQ(received.find("RCPT TO: <fresh@x>"), std::string::npos);
}

// With today's log blocked, a mail that cannot be logged stays in the work folder whatever made it
// fail. An invalid recipient list fails at once; a missing server fails only after all passes.
TEST_F(MailSenderTest, AMailTheLogCannotTakeStaysInTheWorkFolder) {
    const std::string log = BlockTodaysSendErrorLog(m_dir.path());
    struct Case {
        const char* name;
        std::string file;
        std::string recipients;
        int code;
    };
    const Case cases[] = {
        {"an invalid file", "bad.kvm", "a@x;;b@x", kMailExitBadMailFile},
        {"no server took it", "0123456789abcdef0123456789abcdef.kvm", "a@x", kMailExitNoServer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorded pauses are cleared for each case, so the count below covers only that
        // case's run.
        m_sleeps.clear();
        WriteSpool(c.file, "kv@x", c.recipients, "s", "body\r\n");
        EXPECT_EQ(Run({"/F(" + c.file + ")"}), c.code);
        EXPECT_TRUE(SpoolExists(c.file));
        // Its own file is not tried again by the same sender.
        EXPECT_EQ(m_sleeps.size(), c.code == kMailExitNoServer ? kSendPasses : 0u);
    }
    // The next sender, a while later, logs its own and takes up the other.
    std::filesystem::remove(log);
    Age(m_dir.path() + "work/" + cases[1].file, std::chrono::minutes(2));
    // The exit code is that of the named file (-7), even though this run also logs the taken-up
    // file's -2.
    EXPECT_EQ(Run({"/F(bad.kvm)"}), kMailExitBadMailFile);
    EXPECT_FALSE(SpoolExists("bad.kvm"));
    EXPECT_FALSE(SpoolExists(cases[1].file));
    EXPECT_NE(SendErrorLog().find(kFailedEntry + "-2\n"), std::string::npos);
    EXPECT_NE(SendErrorLog().find(kFailedEntry + "-7\n"), std::string::npos);
}

// A log an administrator made append-only (chattr +a) refuses any change of mode, even to the one
// it has; one readable by others must still not receive a whole mail.
TEST_F(MailSenderTest, AnAppendOnlySendErrorLogTakesAMailOnlyWhenItIsPrivateAlready) {
    namespace fs = std::filesystem;
    // Takes each connection and closes it before any greeting: every pass fails.
    testing_support::LoopbackListener closing;
    // The listener accepts every connection and closes it, so every pass fails with
    // kMailExitSmtpFailed and the entry, when written, carries code -3.
    ASSERT_TRUE(closing.Start());
    WriteServers({{"127.0.0.1", closing.port()}});
    const std::string log = TodaysSendErrorLog(m_dir.path());
    fs::create_directories(m_dir.path() + "log");
    struct Case {
        const char* name;
        fs::perms mode;
        bool logged;
    };
    const Case cases[] = {
        {"private already", fs::perms::owner_read | fs::perms::owner_write, true},
        {"readable by others",
         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
             fs::perms::others_read,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is rewritten and its mode set anew for each case, so the append-only attribute
        // below applies to exactly this mode.
        testing_support::WriteFile(log, "earlier\n");
        fs::permissions(log, c.mode);
        const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
        {
            // The attribute is held only for this block. When it cannot be set, the test is
            // skipped with the reason reported.
            testing_support::ScopedAppendOnlyFile appendOnly(log);
            if (!appendOnly.active()) {
                GTEST_SKIP() << appendOnly.reason();
            }
            EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitSmtpFailed);
        }
        // The spool file is deleted exactly when its entry reached the log.
        EXPECT_EQ(SpoolExists(name), !c.logged);
        const std::string text = testing_support::ReadFile(log);
        // rfind with position 0 succeeds only at the start, which shows the earlier text was kept
        // and the entry was only appended.
        EXPECT_EQ(text.rfind("earlier\n", 0), 0u) << text;
        EXPECT_EQ(text.find("," + kFailedEntry + "-3\nTo: <a@x>\n") != std::string::npos, c.logged)
            << text;
        // The log keeps the mode it had in both cases.
        EXPECT_EQ(platform::FileMode(log), static_cast<int>(c.mode));
    }
}

// Twelve real passes take minutes, so by the take-up a sender's own file is no longer fresh.
TEST_F(MailSenderTest, ASenderNeverTakesUpItsOwnMailHoweverOldItHasGrown) {
    // The log is blocked, so the failed own mail cannot be logged and stays in the work folder.
    BlockTodaysSendErrorLog(m_dir.path());
    // Takes each connection and closes it before any greeting: every pass fails.
    testing_support::LoopbackListener closing;
    ASSERT_TRUE(closing.Start());
    WriteServers({{"127.0.0.1", closing.port()}});
    const std::string own =
        WriteSpool("0123456789abcdef0123456789abcdef.kvm", "kv@x", "a@x", "s", "body\r\n");
    // The file is aged three minutes, past the two minutes that make other files eligible for
    // take-up. It is still not taken up, because it is this run's own file.
    Age(m_dir.path() + "work/" + own, std::chrono::minutes(3));
    EXPECT_EQ(Run({"/F(" + own + ")"}), kMailExitSmtpFailed);
    EXPECT_TRUE(SpoolExists(own));
    EXPECT_EQ(m_sleeps, Pauses(kSendPasses));
    closing.Stop();
    // One connection per pass and none beyond, so the own file was not sent again as a take-up.
    EXPECT_EQ(closing.acceptedCount(), kSendPasses);
}

TEST_F(MailSenderTest, MailsLeftBehindAreTakenUpOldestFirst) {
    const std::vector<std::string> left = {
        "00000000000000000000000000000001.kvm", "00000000000000000000000000000002.kvm",
        "00000000000000000000000000000003.kvm", "00000000000000000000000000000004.kvm"};
    ScriptedLineServer smtp;
    // One accepting session for each left-behind file and one for the run's own mail.
    ASSERT_TRUE(smtp.Start(std::vector<std::vector<ScriptStep>>(left.size() + 1, Accepting(1))));
    WriteServers({{"127.0.0.1", smtp.port()}});
    const std::string own = WriteSpool("own.kvm", "kv@x", "own@x", "s", "b\r\n");
    for (const std::string& name : left) {
        // Characters 28 to 31 of the 32-character name are its last four digits, so "...0001.kvm"
        // is sent to 0001@x.
        WriteSpool(name, "kv@x", name.substr(28, 4) + "@x", "s", "b\r\n");
    }
    // The folder's own order, whatever the file system makes it; the ages run against it, so a
    // take-up in that order shows.
    std::vector<std::string> listed;
    // Reads the order the file system lists the folder in, leaving out the run's own file.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir.path() + "work")) {
        const std::string name = entry.path().filename().string();
        if (name != own) {
            listed.push_back(name);
        }
    }
    ASSERT_EQ(listed.size(), left.size());
    std::vector<std::string> oldestFirst;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The i-th listed file is aged 2 + i minutes, so each later-listed file is older: the
        // first is two minutes old and the fourth five.
        Age(m_dir.path() + "work/" + listed[i], std::chrono::minutes(2 + static_cast<int>(i)));
        // Inserting at the front reverses the listing order, which is oldest first.
        oldestFirst.insert(oldestFirst.begin(), "RCPT TO: <" + listed[i].substr(28, 4) + "@x>");
    }

    EXPECT_EQ(Run({"/F(" + own + ")"}), kMailExitDone);
    smtp.Stop();
    std::vector<std::string> sent;
    const std::string received = smtp.Received();
    // Collects every RCPT line, each up to its CR LF, in the order the server received them.
    for (std::size_t at = received.find("RCPT TO: <"); at != std::string::npos;
         at = received.find("RCPT TO: <", at + 1)) {
        sent.push_back(received.substr(at, received.find("\r\n", at) - at));
    }
    // The run's own mail is sent before any take-up.
    oldestFirst.insert(oldestFirst.begin(), "RCPT TO: <own@x>");
    EXPECT_EQ(sent, oldestFirst);
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.path() + "work"));
}

TEST_F(MailSenderTest, EveryServerFailingLogsTheLastServersCode) {
    // Nothing listens on a free loopback port, so every connection fails and the logged code is
    // the SMTP failure, -3.
    WriteServers({{"127.0.0.1", testing_support::FreeLoopbackPort()}});
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitSmtpFailed);
    EXPECT_EQ(m_sleeps, Pauses(kSendPasses));
    EXPECT_NE(SendErrorLog().find(kFailedEntry + "-3\n"), std::string::npos);
}

// The server accepts and then says nothing. m_conversationMs caps each conversation, so twelve
// passes finish within the bound below.
TEST_F(MailSenderTest, ASilentServerCostsEachPassNoMoreThanTheConversationLimit) {
    ScriptedLineServer silent;
    ASSERT_TRUE(silent.Start({{testing_support::Hold()}}));
    WriteServers({{"127.0.0.1", silent.port()}});
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    // This test repeats the fixture's Run steps by hand, because Run would reset the conversation
    // limit to 2000 ms.
    m_app.m_conversationMs = 200;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> words{"kvsmail", "/F(" + name + ")"};
    std::vector<char*> argv{words[0].data(), words[1].data(), nullptr};
    m_app.m_sleep = [this](std::uint32_t ms) { m_sleeps.push_back(ms); };
    // InitInstance performs the whole send; the time is therefore measured right after it, and
    // ExitInstance only returns the code.
    m_app.InitInstance(2, argv.data());
    RestoreStopSignals();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(m_app.ExitInstance(), kMailExitSmtpFailed);
    EXPECT_EQ(m_sleeps, Pauses(kSendPasses));
    // Twelve conversations of at most 200 ms each, and a margin.
    EXPECT_LT(elapsed, std::chrono::milliseconds(kSendPasses * 200 + 5000));
    silent.Stop();
}

TEST_F(MailSenderTest, FailedPopLoginSkipsTheSmtpServerInThatPass) {
    ScriptedLineServer pop;
    ScriptedLineServer smtp;
    // The POP server refuses the login once in each pass, so kSendPasses sessions are scripted.
    std::vector<std::vector<ScriptStep>> refusals(kSendPasses, {Say("-ERR go away\r\n")});
    ASSERT_TRUE(pop.Start(refusals));
    ASSERT_TRUE(smtp.Start({Accepting(1)}));
    // The list is written by hand, because WriteServers writes only a Port and cannot set
    // SMTP-after-POP3.
    testing_support::WriteFile(m_dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=1\nName0=localhost\n[localhost]\nPort=" +
                                   std::to_string(smtp.port()) +
                                   "\nUseSmtpAfterPOP3=1\nPop3Server=127.0.0.1\nPop3Port=" +
                                   std::to_string(pop.port()) + "\n");
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitPopFailed);
    // A failed POP login means that server's SMTP port is never contacted, and the run ends with
    // the POP failure, -4.
    EXPECT_EQ(smtp.connections(), 0);
    EXPECT_EQ(pop.connections(), kSendPasses);
    EXPECT_NE(SendErrorLog().find(kFailedEntry + "-4\n"), std::string::npos);
}

// The first server's POP login fails, and its SMTP port is dead in any case. The second server,
// which needs no POP login, takes the mail in the same pass, so POP is contacted only once.
TEST_F(MailSenderTest, FailedPopLoginMovesOnToTheNextServerInThatPass) {
    ScriptedLineServer pop;
    ScriptedLineServer smtp;
    ASSERT_TRUE(pop.Start({{Say("-ERR go away\r\n")}}));
    ASSERT_TRUE(smtp.Start({Accepting(1)}));
    testing_support::WriteFile(
        m_dir.path() + "korvanet.kvs",
        "[Smtp List]\nSmtpCount=2\nName0=127.0.0.1\nName1=localhost\n[127.0.0.1]\nPort=" +
            std::to_string(testing_support::FreeLoopbackPort()) +
            "\nUseSmtpAfterPOP3=1\nPop3Server=127.0.0.1\nPop3Port=" + std::to_string(pop.port()) +
            "\n[localhost]\nPort=" + std::to_string(smtp.port()) + "\n");
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitDone);
    EXPECT_TRUE(m_sleeps.empty());
    EXPECT_EQ(pop.connections(), 1);
    EXPECT_EQ(SendErrorLog(), "");
    smtp.Stop();
    EXPECT_NE(smtp.Received().find("RCPT TO: <a@x>\r\n"), std::string::npos);
}

// Name0 and Name2 point to the same section, and all ports are dead. Each pass still ends, and the
// run pauses exactly kSendPasses times.
TEST_F(MailSenderTest, AListNamingAServerTwiceStillEndsEachPass) {
    const int dead = testing_support::FreeLoopbackPort();
    testing_support::WriteFile(m_dir.path() + "korvanet.kvs",
                               "[Smtp List]\nSmtpCount=3\nName0=127.0.0.1\nName1=localhost\n"
                               "Name2=127.0.0.1\n[127.0.0.1]\nPort=" +
                                   std::to_string(dead) +
                                   "\n[localhost]\nPort=" + std::to_string(dead) + "\n");
    const std::string name = WriteSpool("m.kvm", "kv@x", "a@x", "s", "body\r\n");
    EXPECT_EQ(Run({"/F(" + name + ")"}), kMailExitSmtpFailed);
    EXPECT_EQ(m_sleeps, Pauses(kSendPasses));
}

TEST_F(MailSenderTest, SpoolProblemsEndWithMinus7AndAreLoggedWhenThereWasAFile) {
    struct Case {
        const char* name;
        std::string argument;
        bool logged;
    };
    // A file outside the work folder is created so that the test can show it is left unchanged
    // after being named.
    testing_support::WriteFile(m_dir.path() + "korvanet.kvd", "[t]\n");
    std::filesystem::create_directory(m_dir.path() + "work/dir.kvm");
    WriteSpool("bad.kvm", "kv@x", "a@x;;b@x", "s", "body\r\n");
    // A missing file or a path leading outside the work folder ends with -7 and nothing logged. A
    // directory named .kvm and a recipient list with ";;" are logged with -7.
    const Case cases[] = {
        {"no such spool file", "/F(none.kvm)", false},
        {"a path outside the work folder", "/F(../korvanet.kvd)", false},
        {"not a readable file", "/F(dir.kvm)", true},
        {"two separators in a row", "/F(bad.kvm)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = SendErrorLog();
        EXPECT_EQ(Run({c.argument}), kMailExitBadMailFile);
        // Only the text added by this case's run is checked, since the log accumulates across
        // cases.
        const std::string added = SendErrorLog().substr(before.size());
        EXPECT_EQ(added.find(kFailedEntry + "-7\n") != std::string::npos, c.logged) << added;
    }
    EXPECT_TRUE(m_sleeps.empty());
    // The invalid file is deleted once logged, while the directory named dir.kvm stays.
    EXPECT_FALSE(SpoolExists("bad.kvm"));
    EXPECT_TRUE(SpoolExists("dir.kvm"));
    EXPECT_EQ(testing_support::ReadFile(m_dir.path() + "korvanet.kvd"), "[t]\n");
}

// The server dialog answered by the test instead of a window.
class AnsweringSender : public CMailSenderApp {
public:
    // The value ShowServerDialog returns. 1 copies m_entered into the edited info, 0 leaves the
    // info untouched, and -1 makes the run end with kMailExitNoDialog.
    int m_answer = 1;
    CSmtpServerInfo m_entered;
    // Records whether the last dialog was opened for a new server.
    bool m_shownAsNew = false;

protected:
    // Replaces the window so the test can choose the outcome; the entered info is copied only on
    // an answer of 1.
    int ShowServerDialog(CSmtpServerInfo& info, bool isNew) override {
        m_shownAsNew = isNew;
        if (m_answer == 1) {
            info = m_entered;
        }
        return m_answer;
    }
};

// A server is saved only when the dialog answers 1, and a cancelled add or edit leaves
// korvanet.kvs byte for byte as it was. /EditSmtpInfo() with an empty name fails with
// kMailExitNoArgument. Adding /F(x) to it fails with kMailExitNotLoadable instead.
TEST_F(MailSenderTest, AddAndEditSaveOnlyAfterOk) {
    const std::string list = m_dir.path() + "korvanet.kvs";
    AnsweringSender add;
    add.m_entered.m_serverName = "mail.example.com";
    add.m_entered.m_port = 2525;
    EXPECT_EQ(Run(add, {"/NewSmtpInfo"}), kMailExitDone);
    EXPECT_TRUE(add.m_shownAsNew);
    EXPECT_TRUE(CSmtpServerInfo::IsListed("mail.example.com"));
    // Snapshot of the list after the add, to compare with the file after the cancelled runs.
    const std::string afterAdd = testing_support::ReadFile(list);

    AnsweringSender cancel;
    cancel.m_answer = 0;
    EXPECT_EQ(Run(cancel, {"/NewSmtpInfo"}), kMailExitCancelled);
    EXPECT_EQ(Run(cancel, {"/EditSmtpInfo(mail.example.com)"}), kMailExitCancelled);
    EXPECT_EQ(testing_support::ReadFile(list), afterAdd);

    AnsweringSender edit;
    edit.m_entered.m_serverName = "other.example.com";
    edit.m_entered.m_port = 26;
    EXPECT_EQ(Run(edit, {"/EditSmtpInfo(other.example.com)"}), kMailExitDone);
    EXPECT_FALSE(edit.m_shownAsNew);
    // A name that is not listed gets its section, but no list entry.
    EXPECT_FALSE(CSmtpServerInfo::IsListed("other.example.com"));
    CSmtpServerInfo other;
    other.m_serverName = "other.example.com";
    // Load reads the section by m_serverName, which shows the edit saved port 26 under the new
    // name.
    ASSERT_TRUE(other.Load());
    EXPECT_EQ(other.m_port, 26);

    AnsweringSender empty;
    EXPECT_EQ(Run(empty, {"/EditSmtpInfo()"}), kMailExitNoArgument);
    EXPECT_EQ(Run(empty, {"/EditSmtpInfo()", "/F(x)"}), kMailExitNotLoadable);
    AnsweringSender unavailable;
    unavailable.m_answer = -1;
    EXPECT_EQ(Run(unavailable, {"/NewSmtpInfo"}), kMailExitNoDialog);
}

}  // namespace
