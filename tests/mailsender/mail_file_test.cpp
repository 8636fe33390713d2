/*
 * Tests the mail-file code. ReadMailFile turns a spool file in the work folder, written by the
 * fixture's WriteSpool or by hand, into a PreparedMail holding the MAIL FROM and RCPT TO commands
 * and the mail data with an ISO-2022-JP header and body. It leaves the file in place and reports
 * Valid, Invalid, NotPlainName, Missing, Unreadable or Busy; given a LockedFile, it hands over the
 * lock so the caller can remove the file. Further tests cover IsConsoleSpoolName, the Date,
 * Message-ID and MIME headers added at send time, and the send-error log's format, mode, link
 * handling and behaviour when the disk is full.
 */
#include "mailsender/mail_file.h"

#include "common/base64.h"
#include "mail/mail_encoding.h"
#include "platform/file.h"
#include "tests/mailsender/mail_sender_fixture.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using MailFileTest = MailSenderTest;

// Plain UTF-8 text for the spool; the expected data is built from the CP932 form below through
// ToIso2022Jp.
const std::string kSubject = "Korvane 1.0 障害通知メール : Web";
// The subject in CP932, as the mail code sees it.
const std::string kSubjectCp932 =
    "Korvane 1.0 \x8F\xE1\x8A\x51\x92\xCA\x92\x6D\x83\x81\x81\x5B\x83\x8B : Web";

// The path of the last file the log folder lists; empty when it has none.
std::string LastLogFile(const std::string& programDir) {
    // Directory order is unspecified, so the result names a definite file only when the folder
    // holds one; callers assert that the name contains "senderror".
    std::string path;
    for (const auto& entry : std::filesystem::directory_iterator(programDir + "log")) {
        path = entry.path().string();
    }
    return path;
}

TEST_F(MailFileTest, PreparesTheConsolesSpoolFileAndLeavesItForItsSender) {
    // The body ends with CR LF and has a line that starts with a dot, so both the final line end
    // and the dot handling are checked.
    const std::string name = WriteSpool("a.kvm", "kv@example.com", "a@example.com;b@example.com",
                                        kSubject, "最終実行結果：失敗\r\n.dot line\r\nplain\r\n");
    PreparedMail mail;
    ASSERT_EQ(ReadMailFile(name, &mail), MailFileResult::Valid);
    // The sender removes it once a server has the mail or the send-error log holds it.
    EXPECT_TRUE(SpoolExists(name));
    // The commands carry no line end of their own.
    EXPECT_EQ(mail.senderCommand, "MAIL FROM: <kv@example.com>");
    EXPECT_EQ(mail.recipientCommands,
              (std::vector<std::string>{"RCPT TO: <a@example.com>", "RCPT TO: <b@example.com>"}));
    // Expected order: To with every recipient inside one pair of angle brackets, three priority
    // headers, From, a lower-case subject as an encoded word, then the empty line.
    const std::string header =
        "To: <a@example.com;b@example.com>\r\nX-Priority: 1\r\nX-MSMail-Priority: High\r\n"
        "Importance: High\r\nFrom: <kv@example.com>\r\nsubject: =?ISO-2022-JP?B?" +
        Base64EncodeString(ToIso2022Jp(kSubjectCp932)) + "?=\r\n\r\n";
    // Line 1 and the dot line come from the body; the console's last line end gives an empty
    // line before the data's end.
    const std::string body = ToIso2022Jp(
        "\x8D\xC5\x8F\x49\x8E\xC0\x8D\x73\x8C\x8B\x89\xCA\x81\x46\x8E\xB8\x94\x73\r\n"
        "..dot line\r\nplain\r\n\r\n");
    // The dot line comes out as "..dot line": a leading dot is doubled so the line cannot end the
    // data early.
    EXPECT_EQ(mail.mailData, header + body);
}

TEST_F(MailFileTest, EmptySubjectBecomesAnEmptyEncodedWord) {
    // An empty subject still yields an encoded word, with an empty payload.
    const std::string name = WriteSpool("b.kvm", "kv@x", "a@x", "", "x");
    PreparedMail mail;
    ASSERT_EQ(ReadMailFile(name, &mail), MailFileResult::Valid);
    EXPECT_NE(mail.mailData.find("\r\nsubject: =?ISO-2022-JP?B?"
                                 "?=\r\n"),
              std::string::npos);
}

TEST_F(MailFileTest, CarriageReturnsNeverReachTheCommands) {
    // Inside the commands a CR is removed, not replaced: "kv@x\rQUIT" becomes "kv@xQUIT", and
    // "a@x\r;b@\rx" splits on ';' into a@x and b@x.
    const std::string name = WriteSpool("d.kvm", "kv@x\rQUIT", "a@x\r;b@\rx", "s", "b");
    PreparedMail mail;
    ASSERT_EQ(ReadMailFile(name, &mail), MailFileResult::Valid);
    EXPECT_EQ(mail.senderCommand, "MAIL FROM: <kv@xQUIT>");
    EXPECT_EQ(mail.recipientCommands,
              (std::vector<std::string>{"RCPT TO: <a@x>", "RCPT TO: <b@x>"}));
}

// The header block of a prepared mail, up to and without its empty line.
std::string HeaderBlock(const PreparedMail& mail) {
    // Adding 2 keeps the CR LF of the last header line and drops the empty line after it.
    return mail.mailData.substr(0, mail.mailData.find("\r\n\r\n") + 2);
}

TEST_F(MailFileTest, ControlBytesInHeaderLinesCannotEndOrForgeALine) {
    struct Case {
        const char* name;
        std::string recipients;
        std::string subject;
        std::string expectedLine;  // the header line the forged one must become part of
    };
    // In header lines each control byte becomes one space, so the added text stays inside the
    // original line; the third subject is given with an explicit length of 12 to keep its NUL, and
    // NUL, ESC, VT, FF and DEL each turn "a\0b\x1b(Jc\vd\fe\x7f" into "a b (Jc d e ".
    const Case cases[] = {
        {"lone CR in the subject", "a@x", "alert\rBcc: evil@x",
         "subject: =?ISO-2022-JP?B?" + Base64EncodeString("alert Bcc: evil@x") + "?="},
        {"lone CR in a recipient", "a@x\rBcc: evil@x", "s", "To: <a@x Bcc: evil@x>"},
        {"NUL, ESC, VT, FF and DEL in the subject", "a@x", std::string("a\0b\x1b(Jc\vd\fe\x7f", 12),
         "subject: =?ISO-2022-JP?B?" + Base64EncodeString("a b (Jc d e ") + "?="},
        {"TAB stays", "a@x", "a\tb",
         "subject: =?ISO-2022-JP?B?" + Base64EncodeString("a\tb") + "?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = WriteSpool("h.kvm", "kv@x", c.recipients, c.subject, "b");
        PreparedMail mail;
        ASSERT_EQ(ReadMailFile(name, &mail), MailFileResult::Valid);
        const std::string header = HeaderBlock(mail);
        // Putting "\r\n" in front lets the first header line match the same whole-line pattern as
        // the others.
        EXPECT_NE(("\r\n" + header).find("\r\n" + c.expectedLine + "\r\n"), std::string::npos)
            << header;
        // Each byte must be half of a CR LF pair, a TAB, or at least 0x20 and not DEL; bytes 0x80
        // and above pass this check.
        for (std::size_t at = 0; at < header.size(); ++at) {
            const auto byte = static_cast<unsigned char>(header[at]);
            const bool lineEnd =
                (byte == '\r' && at + 1 < header.size() && header[at + 1] == '\n') ||
                (byte == '\n' && at > 0 && header[at - 1] == '\r');
            EXPECT_TRUE(lineEnd || byte == '\t' || (byte >= 0x20 && byte != 0x7F))
                << "byte " << static_cast<int>(byte) << " at " << at;
        }
    }
}

TEST_F(MailFileTest, AHeaderLineOfOnlyControlBytesIsLeftOut) {
    // A hand-written spool: sender, recipients, an empty line, then header lines; the CR LF right
    // after the To line counts as the empty line that ends the header.
    testing_support::WriteFile(m_dir.path() + "work/e.kvm",
                               "kv@x\na@x\n\nTo: <a@x>\n\r\nX-A: 1\n\r\r\nsubject: s\n\nbody\n");
    PreparedMail mail;
    ASSERT_EQ(ReadMailFile("e.kvm", &mail), MailFileResult::Valid);
    // "\r\n" is a CR LF line end, hence an empty line: the header ends there, as before.
    EXPECT_EQ(HeaderBlock(mail), "To: <a@x>\r\n");
    // Here a line of "\r" ending in CR LF and a line holding only 0x01 are each dropped rather
    // than read as the empty line, so X-A and subject still follow To.
    testing_support::WriteFile(m_dir.path() + "work/f.kvm",
                               "kv@x\na@x\n\nTo: <a@x>\n\r\r\nX-A: 1\n\x01\nsubject: s\n\nbody\n");
    ASSERT_EQ(ReadMailFile("f.kvm", &mail), MailFileResult::Valid);
    EXPECT_EQ(HeaderBlock(mail), "To: <a@x>\r\nX-A: 1\r\nsubject: =?ISO-2022-JP?B?" +
                                     Base64EncodeString("s") + "?=\r\n");
}

TEST_F(MailFileTest, TextThatCp932CannotHoldBecomesQuestionMarks) {
    // A four-byte UTF-8 character with no CP932 form comes out as a single '?'.
    const std::string name = WriteSpool("c.kvm", "kv@x", "a@x", "s \xF0\x9F\x98\x80", "b");
    PreparedMail mail;
    ASSERT_EQ(ReadMailFile(name, &mail), MailFileResult::Valid);
    EXPECT_NE(mail.mailData.find("subject: =?ISO-2022-JP?B?" + Base64EncodeString("s ?") + "?="),
              std::string::npos);
}

TEST_F(MailFileTest, InvalidFilesAreReportedAndLeftForTheSenderToLog) {
    struct Case {
        const char* name;
        std::string sender;
        std::string recipients;
    };
    // An empty sender, an empty recipient list, an empty entry between two ';' and a trailing ';'
    // each make the file Invalid; the file stays and mailData is still filled so the sender can
    // log it.
    const Case cases[] = {
        {"no sender", "", "a@x"},
        {"no recipient", "kv@x", ""},
        {"two separators in a row", "kv@x", "a@x;;b@x"},
        {"separator at the end", "kv@x", "a@x;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = WriteSpool("bad.kvm", c.sender, c.recipients, "s", "b");
        PreparedMail mail;
        EXPECT_EQ(ReadMailFile(name, &mail), MailFileResult::Invalid);
        EXPECT_TRUE(SpoolExists(name));
        EXPECT_FALSE(mail.mailData.empty());
    }
}

TEST_F(MailFileTest, OnlyPlainNamesOfTheWorkFolderAreReadOrDeleted) {
    testing_support::WriteFile(m_dir.path() + "korvanet.kvd", "[t]\nServer=x\n");
    // Names with a path part, dot names, the empty name and an absolute path are refused before
    // any file is touched; the data file beside the work folder keeps its content.
    for (const char* name : {"../korvanet.kvd", "..", ".", "", "sub/x.kvm", "/etc/hostname"}) {
        SCOPED_TRACE(name);
        PreparedMail mail;
        EXPECT_EQ(ReadMailFile(name, &mail), MailFileResult::NotPlainName);
    }
    EXPECT_EQ(testing_support::ReadFile(m_dir.path() + "korvanet.kvd"), "[t]\nServer=x\n");
    PreparedMail mail;
    EXPECT_EQ(ReadMailFile("none.kvm", &mail), MailFileResult::Missing);
    // Something that is not a readable file stays where it is.
    std::filesystem::create_directory(m_dir.path() + "work/dir.kvm");
    EXPECT_EQ(ReadMailFile("dir.kvm", &mail), MailFileResult::Unreadable);
    EXPECT_TRUE(SpoolExists("dir.kvm"));
}

TEST_F(MailFileTest, AFileAnotherSenderHoldsIsLeftToIt) {
    const std::string name = WriteSpool("held.kvm", "kv@x", "a@x", "s", "b");
    platform::LockedFile other;
    // While another lock holds the file the result is Busy; once it is released, passing spool
    // keeps the lock, so a second TryLock now reports Busy.
    ASSERT_EQ(other.TryLock(m_dir.path() + "work/" + name), platform::LockResult::Locked);
    PreparedMail mail;
    EXPECT_EQ(ReadMailFile(name, &mail), MailFileResult::Busy);
    other.Release();
    platform::LockedFile spool;
    EXPECT_EQ(ReadMailFile(name, &mail, &spool), MailFileResult::Valid);
    EXPECT_EQ(other.TryLock(m_dir.path() + "work/" + name), platform::LockResult::Busy);
    // Removed by its holder, it is gone for one that opened it before.
    EXPECT_TRUE(spool.Remove());
    EXPECT_FALSE(SpoolExists(name));
    EXPECT_EQ(ReadMailFile(name, &mail), MailFileResult::Missing);
}

TEST(MailFileNames, OnlyTheConsolesSpoolNamesAreTakenUp) {
    struct Case {
        const char* name;
        bool taken;
    };
    // Only 32 lower-case hex characters followed by ".kvm" qualify; upper case, 31 characters, a
    // temporary suffix, another extension or a short name do not.
    const Case cases[] = {
        {"0123456789abcdef0123456789abcdef.kvm", true},
        {"0123456789ABCDEF0123456789abcdef.kvm", false},
        {"0123456789abcdef0123456789abcde.kvm", false},
        {"0123456789abcdef0123456789abcdef.kvm.kvtmp-Ab12Cd", false},
        {"0123456789abcdef0123456789abcdef.hlg", false},
        {"m.kvm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsConsoleSpoolName(c.name), c.taken);
    }
}

// Thursday 3 December 2026, 09:05:07.
platform::LocalDateTime SendTime() {
    // Weekday 4 is the value the expected Date line writes as "Thu".
    platform::LocalDateTime at;
    at.year = 2026;
    at.month = 12;
    at.day = 3;
    at.hour = 9;
    at.minute = 5;
    at.second = 7;
    at.weekday = 4;
    return at;
}

TEST(ReceiverHeaders, AreAddedAtTheEndOfTheHeaderBlockOnlyWhereItLacksThem) {
    platform::LocalDateTime at = SendTime();
    // 540 minutes is nine hours, written as +0900.
    at.utcOffsetMinutes = 540;
    const std::string date = "Date: Thu, 3 Dec 2026 09:05:07 +0900\r\n";
    const std::string id = "Message-ID: <1.2@host>\r\n";
    const std::string mime =
        "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-2022-JP\r\n"
        "Content-Transfer-Encoding: 7bit\r\n";
    struct Case {
        const char* name;
        std::string data;
        std::string expected;
    };
    // A header counts as present when its name matches up to the colon in any letter case, and
    // only within the header block; missing ones are added after the existing lines, before the
    // empty line, in the order Date, Message-ID, then the three MIME lines.
    const Case cases[] = {
        {"none of them", "To: <a@x>\r\nsubject: s\r\n\r\nbody\r\n",
         "To: <a@x>\r\nsubject: s\r\n" + date + id + mime + "\r\nbody\r\n"},
        {"some there already, in another case; the body does not count",
         "To: <a@x>\r\nmime-version: 1.0\r\nDATE: x\r\n\r\nDate: body\r\n",
         "To: <a@x>\r\nmime-version: 1.0\r\nDATE: x\r\n" + id +
             "Content-Type: text/plain; charset=ISO-2022-JP\r\nContent-Transfer-Encoding: 7bit\r\n"
             "\r\nDate: body\r\n"},
        {"names that only begin alike", "X-Date: y\r\nDated: z\r\n\r\nb",
         "X-Date: y\r\nDated: z\r\n" + date + id + mime + "\r\nb"},
        {"no header lines", "\r\nbody\r\n", date + id + mime + "\r\nbody\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithReceiverHeaders(c.data, at, "<1.2@host>"), c.expected);
    }
    // -330 minutes gives a minus sign followed by 05 hours and 30 minutes: -0530.
    at.utcOffsetMinutes = -330;
    EXPECT_NE(WithReceiverHeaders("\r\n", at, "<1.2@host>").find(" 09:05:07 -0530\r\n"),
              std::string::npos);
}

TEST(ReceiverHeaders, MessageIdsAreNewEachTimeAndCarryTheHostName) {
    const platform::LocalDateTime at = SendTime();
    // Two ids for the same time and host must differ; each starts with "<", the 14 time digits and
    // a dot, and ends with "@host>".
    const std::string first = NewMessageId(at, "kv.example.com");
    const std::string second = NewMessageId(at, "kv.example.com");
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, 16), "<20261203090507.");
    EXPECT_EQ(first.substr(first.size() - 16), "@kv.example.com>");
    // Nothing from the host name can end the header line or the id.
    EXPECT_EQ(NewMessageId(at, "a b\r\nX:<y>").substr(32), "@a-b--X--y->");
}

TEST_F(MailFileTest, SendErrorLogAppendsDatedEntriesWithLfLineEnds) {
    WriteSendErrorLog("first\r\nmail");
    WriteSendErrorLog("second");
    const std::string log = SendErrorLog();
    // "YYYY/MM/DD HH:MM:SS," then the text.
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(log[4], '/');
    EXPECT_EQ(log[19], ',');
    EXPECT_EQ(log.substr(20, 11), "first\nmail\n");
    EXPECT_NE(log.find(",second\n"), std::string::npos);
    EXPECT_EQ(log.find('\r'), std::string::npos);
}

TEST_F(MailFileTest, SendErrorLogIsPrivateAndNeverWrittenThroughALink) {
    namespace fs = std::filesystem;
    WriteSendErrorLog("first");
    const std::string path = LastLogFile(m_dir.path());
    ASSERT_NE(path.find("senderror"), std::string::npos);
    // The log is created with mode 0600.
    EXPECT_EQ(platform::FileMode(path), 0600);

    const std::string target = m_dir.path() + "elsewhere.txt";
    struct Case {
        const char* name;
        std::function<void()> plant;
        bool targetExists;
    };
    // Each case swaps the log for a link; the next write must not go through it, so the target
    // keeps its content or is not created, and the path is again a 0600 regular file holding only
    // the new entry.
    const Case cases[] = {
        {"symbolic link to a file", [&] { fs::create_symlink(target, path); }, true},
        {"symbolic link to nothing", [&] { fs::create_symlink(target, path); }, false},
        {"second name of another file", [&] { fs::create_hard_link(target, path); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(path);
        fs::remove(target);
        if (c.targetExists) {
            testing_support::WriteFile(target, "keep\n");
        }
        c.plant();
        WriteSendErrorLog("planted");
        EXPECT_EQ(fs::exists(target), c.targetExists);
        if (c.targetExists) {
            EXPECT_EQ(testing_support::ReadFile(target), "keep\n");
        }
        // symlink_status does not follow links, so this checks the log path itself.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        EXPECT_EQ(testing_support::ReadFile(path).substr(19), ",planted\n");
        EXPECT_EQ(platform::FileMode(path), 0600);
    }
}

// A log left readable by an earlier version, a copy or a restored backup.
TEST_F(MailFileTest, AnExistingReadableSendErrorLogIsMadePrivateAndKeepsItsEntries) {
    namespace fs = std::filesystem;
    WriteSendErrorLog("earlier");
    const std::string path = LastLogFile(m_dir.path());
    ASSERT_NE(path.find("senderror"), std::string::npos);
    // The mode is widened to 0644; the next write keeps the earlier entry ahead of the new one and
    // narrows the mode back to 0600.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    ASSERT_EQ(platform::FileMode(path), 0644);

    ASSERT_TRUE(WriteSendErrorLog("a whole mail"));
    const std::string log = testing_support::ReadFile(path);
    EXPECT_NE(log.find(",earlier\n"), std::string::npos) << log;
    EXPECT_NE(log.find(",a whole mail\n"), std::string::npos) << log;
    EXPECT_LT(log.find(",earlier\n"), log.find(",a whole mail\n")) << log;
    EXPECT_EQ(platform::FileMode(path), 0600);
}

TEST_F(MailFileTest, SendErrorEntryWithoutRoomOnTheDiskLeavesNoPartBehind) {
    WriteSendErrorLog("first");
    const std::string before = SendErrorLog();
    {
        // Room for a few bytes of the entry only: the write stops part-way.
        testing_support::ScopedFileSizeLimit limit(before.size() + 10);
        ASSERT_TRUE(limit.active());
        WriteSendErrorLog("a mail that could not be sent");
    }
    EXPECT_EQ(SendErrorLog(), before);
    // With room again the next entry starts on a line of its own.
    WriteSendErrorLog("second");
    const std::string after = SendErrorLog();
    // "second" is one character longer than "first", so the new entry is one byte longer than the
    // whole earlier log; 2 × before + 1 shows no byte of the failed write remains.
    ASSERT_EQ(after.size(), 2 * before.size() + 1);
    // The new entry's text starts 20 bytes in, after its stamp and comma, on a line of its own.
    EXPECT_EQ(after.substr(before.size() + 20), "second\n");
}

}  // namespace
