/*
 * These tests cover the alert mail code. They check the priority headers for each level, the
 * subject built from the level wording plus the template's first line, and the body built from the
 * template's remaining lines with %DATE% and %REPORT% replaced. They also check the sender and
 * recipients read from the account profile, and the spool file written under the work folder for
 * the mail sender. Each test runs in the fixture's own program directory, so the template, account
 * profile and spool files start absent. The last tests cap file size to show that mails which
 * cannot be spooled are held in order and written whole by SendHeldMails once there is room.
 */
#include "console/core/alert_mail.h"

#include "common/app_directory.h"
#include "console/core/CategoryTable.h"
#include "console/core/DateTime.h"
#include "console/core/TaskRecord.h"
#include "platform/profile.h"
#include "tests/console/core/core_fixture.h"
#include "tests/support/file_size_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Report block expected for the record built in SetUp. Every line ends in CR LF, and the
// completion time uses the stored form. The port is padded to five characters ("   80") and the
// duration to eight ("    1234" from 2234 - 1000). Check result 0 shows as failure. The line break
// inside the result text is dropped while its space stays, so "Connect\r\n Faild" becomes "Connect
// Faild".
const std::string kReport =
    "最終実行完了日時：2024-06-07 12:10:05\r\n"
    "タスク名：Web1\r\n"
    "カテゴリ：Port\r\n"
    "サーバー：www.example.com\r\n"
    "ポート：   80\r\n"
    "最終実行結果：失敗\r\n"
    "実行時間：    1234msec\r\n"
    "詳細：Connect Faild\r\n";

// Fixture holding a two-entry category table and one task record; category 20 is the one the
// record points at, so its name "Port" shows in the report.
class AlertMail : public console_test::CoreTest {
protected:
    // The record's values are chosen so that BuildMailBody produces exactly kReport.
    void SetUp() override {
        m_categories.Add({10, "Ping", "kvping", "1.0"});
        m_categories.Add({20, "Port", "kvport", "1.0"});
        m_record.m_taskName = "Web1";
        m_record.m_category = 20;
        m_record.m_server = "www.example.com";
        m_record.m_port = 80;
        m_record.m_startTick = 1000;
        m_record.m_endTick = 2234;
        m_record.m_checkResult = 0;
        m_record.m_lastExecDT = DateTime::FromParts(2024, 6, 7, 12, 10, 5);
        m_record.m_resultText = "Connect\r\n Faild";
    }
    // Template file: its first line feeds the subject and the rest is the body.
    static std::string TemplateFile() { return GetAppDirectory() + "korvanet.kvb"; }
    static std::string AccountFile() { return GetAppDirectory() + "korvanet.kvm"; }
    static std::string WorkDir() { return GetAppDirectory() + "work/"; }
    // Writes one key into the "Mail Account" section of the account profile; an ASSERT failure
    // here ends only this helper, not the calling test.
    static void PutAccount(const std::string& key, const std::string& value) {
        ASSERT_TRUE(platform::WriteProfileString(AccountFile(), "Mail Account", key, value));
    }
    // The fixed "now" is one second after the task's last run, so every %DATE% renders as
    // 2024/06/07 12:10:06.
    std::string Body() const {
        return BuildMailBody(m_record, m_categories, DateTime::FromParts(2024, 6, 7, 12, 10, 6));
    }
    // The error_code overload makes a missing work folder yield an empty list instead of throwing.
    static std::vector<std::string> SpoolFiles() {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(WorkDir(), error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    CCategoryTable m_categories;
    CTaskRecord m_record;
};

// Levels map to priority 5/3/1 (low, normal, high); any other value, including 3 and -1, gives no
// headers at all.
TEST_F(AlertMail, PriorityHeadersFollowTheLevel) {
    struct Row {
        int level;
        const char* expected;
    };
    const Row rows[] = {
        {kAlertRecovery, "X-Priority: 5\nX-MSMail-Priority: Low\nImportance: Low"},
        {kAlertWarning, "X-Priority: 3\nX-MSMail-Priority: Normal\nImportance: Normal"},
        {kAlertFailure, "X-Priority: 1\nX-MSMail-Priority: High\nImportance: High"},
        {3, ""},
        {-1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        EXPECT_EQ(PriorityHeaders(row.level), row.expected);
    }
}

// Subject is the title plus the level wording, then " : " and the template's first line with its
// CR LF or LF stripped. A missing file, an empty file or an empty first line adds no suffix. An
// unknown level drops the wording but keeps the suffix.
TEST_F(AlertMail, SubjectIsTitleWordingAndTemplateFirstLine) {
    struct Row {
        const char* name;
        std::optional<std::string> templateText;  // nullopt: no template file
        int level;
        const char* expected;
    };
    const Row rows[] = {
        {"failure with suffix", "Web\r\n%DATE%\r\n", kAlertFailure,
         "Korvane 1.0 障害通知メール : Web"},
        {"warning with suffix, LF ends", "Web\n%DATE%\n", kAlertWarning,
         "Korvane 1.0 警告通知メール : Web"},
        {"recovery, one line without end", "Web", kAlertRecovery,
         "Korvane 1.0 復旧通知メール : Web"},
        {"empty first line", "\r\n%DATE%\r\n", kAlertFailure, "Korvane 1.0 障害通知メール"},
        {"empty file", "", kAlertFailure, "Korvane 1.0 障害通知メール"},
        {"no template file", std::nullopt, kAlertFailure, "Korvane 1.0 障害通知メール"},
        {"unknown level", "Web\r\n", 5, "Korvane 1.0 : Web"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Removed before every row so one row's template cannot leak into the "no template file"
        // row.
        fs::remove(TemplateFile());
        if (row.templateText) {
            WriteFile(TemplateFile(), *row.templateText);
        }
        EXPECT_EQ(BuildMailSubject(row.level), row.expected);
    }
}

// The first template line is the subject and never reaches the body. Every %DATE% and each
// %REPORT% is replaced. Output lines end in CR LF whatever the template used, and the final
// unterminated line gains one.
TEST_F(AlertMail, BodyReplacesDateAndReportEverywhereWithEitherLineEnd) {
    // The block brings its own line ends, so the placeholder's line adds an empty one.
    const std::string expected = "Sent 2024/06/07 12:10:06\r\n" + kReport + "\r\n--\r\n" + kReport +
                                 "\r\nagain 2024/06/07 12:10:06\r\n";
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const std::string end = lineEnd;
        WriteFile(TemplateFile(), "Subject" + end + "Sent %DATE%" + end + "%REPORT%" + end + "--" +
                                      end + "%REPORT%" + end + "again %DATE%");
        EXPECT_EQ(Body(), expected);
    }
}

// Without a %REPORT% line no report is inserted; the remaining lines are copied as they are.
TEST_F(AlertMail, BodyWithoutReportPlaceholderHasNoReport) {
    WriteFile(TemplateFile(), "S\r\nServer down.\r\n\r\nBye\r\n");
    EXPECT_EQ(Body(), "Server down.\r\n\r\nBye\r\n");
}

// The body is only the lines after the first, so an absent template or a subject-only template
// both give an empty body.
TEST_F(AlertMail, MissingOrOneLineTemplateGivesEmptyBody) {
    EXPECT_EQ(Body(), "");
    WriteFile(TemplateFile(), "Only the subject\r\n");
    EXPECT_EQ(Body(), "");
}

// Each field falls back separately. End tick 0 makes the duration N/A, port -1 shows N/A, and
// category 99 is not in the table so it reads ERROR. A null date shows N/A and check result -1
// shows N/A. The final "\r\n\r\n" is the report's own line end plus the placeholder line's.
TEST_F(AlertMail, ReportShowsNotAvailableForAnUnmeasuredRunAndUnknownCategory) {
    m_record.m_endTick = 0;
    m_record.m_port = -1;
    m_record.m_category = 99;
    m_record.m_lastExecDT = DateTime();
    m_record.m_checkResult = -1;
    WriteFile(TemplateFile(), "S\n%REPORT%\n");
    EXPECT_EQ(Body(),
              "最終実行完了日時：N/A\r\n"
              "タスク名：Web1\r\n"
              "カテゴリ：ERROR\r\n"
              "サーバー：www.example.com\r\n"
              "ポート：N/A\r\n"
              "最終実行結果：N/A\r\n"
              "実行時間：N/A\r\n"
              "詳細：Connect Faild\r\n\r\n");
}

// Substitution is a single pass: placeholders arriving inside the inserted report stay literal,
// while the %DATE% written before %REPORT% is still replaced.
TEST_F(AlertMail, PlaceholdersInsideTheReportAreNotExpandedAgain) {
    m_record.m_resultText = "%REPORT% and %DATE%";
    WriteFile(TemplateFile(), "S\n%DATE% %REPORT%");
    const std::string body = Body();
    EXPECT_NE(body.find("詳細：%REPORT% and %DATE%\r\n"), std::string::npos) << body;
    EXPECT_TRUE(body.starts_with("2024/06/07 12:10:06 最終実行完了日時：")) << body;
}

// With no account values both are empty. A task with its own account replaces the account's RcptTo
// entirely rather than adding to it.
TEST_F(AlertMail, SenderAndRecipientsComeFromTheAccountUnlessTheTaskHasItsOwn) {
    EXPECT_EQ(ReadMailFrom(), "");
    EXPECT_EQ(ResolveRecipients(m_record), "");
    PutAccount("MailFrom", "kv@example.com");
    PutAccount("RcptTo", "a@example.com;b@example.com");
    EXPECT_EQ(ReadMailFrom(), "kv@example.com");
    EXPECT_EQ(ResolveRecipients(m_record), "a@example.com;b@example.com");
    m_record.m_otherAccount = "own@example.com";
    EXPECT_EQ(ResolveRecipients(m_record), "own@example.com");
}

// Forty addresses of 17 or 18 bytes plus 39 separators come to 749 bytes, well past 600.
TEST_F(AlertMail, RecipientListLongerThanAValueBufferIsReadWhole) {
    // Cut at 511 bytes the last addresses would silently get no mail.
    std::string longList;
    for (int i = 0; i < 40; ++i) {
        longList += (i > 0 ? ";" : "") + std::string("user") + std::to_string(i) + "@example.com";
    }
    ASSERT_GT(longList.size(), 600u);
    PutAccount("RcptTo", longList);
    EXPECT_EQ(ResolveRecipients(m_record), longList);
}

// Spool layout: the sender line, the recipient line and an empty line come first. The headers
// follow, with one To line per recipient joined by ",\n\t", then the priority headers, From and
// subject. A blank line comes next, then the body with CR LF turned into LF, then a final empty
// line. The name is 32 hex digits plus ".kvm".
TEST_F(AlertMail, SpoolFileHoldsTheExactLinesForEachLevel) {
    struct Row {
        int level;
        const char* priority;
    };
    const Row rows[] = {
        {kAlertFailure, "X-Priority: 1\nX-MSMail-Priority: High\nImportance: High\n"},
        {kAlertWarning, "X-Priority: 3\nX-MSMail-Priority: Normal\nImportance: Normal\n"},
        {kAlertRecovery, "X-Priority: 5\nX-MSMail-Priority: Low\nImportance: Low\n"},
    };
    const std::regex namePattern("[0-9a-f]{32}\\.kvm");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.level);
        const std::string name = WriteMailSpool("kv@example.com", "A@x.jp;B@y.jp", "Subj 件名",
                                                "L1\r\n本文\r\n\r\nL4\r\n", row.level);
        EXPECT_TRUE(std::regex_match(name, namePattern)) << name;
        const std::string path = WorkDir() + name;
        EXPECT_EQ(ReadFile(path), std::string("kv@example.com\n"
                                              "A@x.jp;B@y.jp\n"
                                              "\n"
                                              "To: <A@x.jp>,\n"
                                              "\t<B@y.jp>\n") +
                                      row.priority +
                                      "From: <kv@example.com>\n"
                                      "subject: Subj 件名\n"
                                      "\n"
                                      "L1\n本文\n\nL4\n"
                                      "\n");
        // The spool must be readable and writable by its owner only (mode 0600).
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

// An empty recipient list still yields one "To: <>" line, and an empty body still leaves the blank
// separator and the trailing empty line.
TEST_F(AlertMail, SpoolWithOneRecipientAndEmptyAccountStillWritesEveryLine) {
    const std::string name = WriteMailSpool("", "", "S", "", kAlertFailure);
    EXPECT_EQ(ReadFile(WorkDir() + name),
              "\n\n\nTo: <>\nX-Priority: 1\nX-MSMail-Priority: High\nImportance: High\n"
              "From: <>\nsubject: S\n\n\n");
}

// CR and LF are removed from addresses, so "kv@x\nevil@x" becomes "kv@xevil@x". In the subject
// each becomes a space, so "Bcc: e@x" stays inside the subject line instead of starting a header
// of its own.
TEST_F(AlertMail, LineBreaksInsideAValueNeitherMoveLinesNorSplitAHeader) {
    const std::string name =
        WriteMailSpool("kv@x\nevil@x", "a@x\r\nb@x;c@x\r", "S\rBcc: e@x\nX", "", kAlertFailure);
    EXPECT_EQ(ReadFile(WorkDir() + name),
              "kv@xevil@x\na@xb@x;c@x\n\nTo: <a@xb@x>,\n\t<c@x>\nX-Priority: 1\n"
              "X-MSMail-Priority: High\nImportance: High\nFrom: <kv@xevil@x>\n"
              "subject: S Bcc: e@x X\n\n\n");
}

// Eight spools written at once must get eight distinct names, eight files, and each file must hold
// its own subject.
TEST_F(AlertMail, MailsWrittenAtTheSameMomentGetTheirOwnFiles) {
    constexpr int kThreads = 8;
    std::vector<std::string> names(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot of names, so the vector needs no lock.
        threads.emplace_back([&names, i] {
            names[static_cast<std::size_t>(i)] =
                WriteMailSpool("kv@example.com", "a@example.com", "S" + std::to_string(i),
                               "body\r\n", kAlertFailure);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(),
              static_cast<std::size_t>(kThreads));
    EXPECT_EQ(SpoolFiles().size(), static_cast<std::size_t>(kThreads));
    for (int i = 0; i < kThreads; ++i) {
        const std::string content = ReadFile(WorkDir() + names[static_cast<std::size_t>(i)]);
        EXPECT_NE(content.find("subject: S" + std::to_string(i) + "\n"), std::string::npos);
    }
}

// WriteMailSpool creates the work folder when it is absent.
TEST_F(AlertMail, MissingWorkFolderIsCreated) {
    fs::remove_all(WorkDir());
    const std::string name = WriteMailSpool("f", "t", "s", "b", kAlertWarning);
    EXPECT_TRUE(fs::is_regular_file(WorkDir() + name));
}

// A plain file named "work" blocks the folder; the spool cannot be written, yet a well-formed name
// is still returned.
TEST_F(AlertMail, SpoolThatCannotBeWrittenStillGivesAName) {
    fs::remove_all(WorkDir());
    WriteFile(GetAppDirectory() + "work", "not a folder");
    const std::string name = WriteMailSpool("f", "t", "s", "b", kAlertWarning);
    EXPECT_TRUE(std::regex_match(name, std::regex("[0-9a-f]{32}\\.kvm"))) << name;
}

// StartMailSender spools the mail and then launches the sender program. The test directory has no
// such program, so the call fails, but the spool file stays behind.
TEST_F(AlertMail, MailSenderThatIsMissingFailsAndLeavesTheSpoolFile) {
    EXPECT_FALSE(StartMailSender("f", "t", "s", "b", kAlertFailure));
    const std::vector<std::string> files = SpoolFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(WorkDir() + files.front()).find("subject: s\n"), std::string::npos);
}

// A 16-byte file size cap makes both spools fail; the mails are held rather than dropped, and
// SendHeldMails returns how many are still held.
TEST_F(AlertMail, MailsAFullDiskKeptOutAreSpooledWholeOnceThereIsRoom) {
    {
        testing_support::ScopedFileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(StartMailSender("f", "t", "first", "b", kAlertFailure));
        EXPECT_FALSE(StartMailSender("f", "t", "second", "b", kAlertRecovery));
        EXPECT_EQ(SendHeldMails(), 2u);
    }
    // Neither a cut-off spool nor a temporary file was left for the mail sender to find.
    EXPECT_TRUE(SpoolFiles().empty());
    // With the cap lifted, one call writes both held mails and leaves nothing held.
    EXPECT_EQ(SendHeldMails(), 0u);
    const std::vector<std::string> files = SpoolFiles();
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> subjects;
    for (const std::string& file : files) {
        EXPECT_TRUE(std::regex_match(file, std::regex("[0-9a-f]{32}\\.kvm"))) << file;
        const std::string text = ReadFile(WorkDir() + file);
        // A trailing newline shows each file was written whole, not cut at the old cap.
        EXPECT_EQ(text.back(), '\n');
        subjects.insert(text.find("subject: first\n") != std::string::npos ? "first" : "second");
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"first", "second"}));
}

// The large body (4000 bytes) cannot fit under the 1000-byte cap, while the small mail could. The
// small one is still held behind the large one, so mails reach the spool in the order they were
// sent.
TEST_F(AlertMail, ASmallMailWaitsBehindAHeldLargeOne) {
    const std::string large(4000, 'L');
    {
        // Room for the small mail, not for the large one.
        testing_support::ScopedFileSizeLimit limit(1000);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(StartMailSender("f", "t", "large", large, kAlertFailure));
        EXPECT_FALSE(StartMailSender("f", "t", "small", "b", kAlertRecovery));
        EXPECT_TRUE(SpoolFiles().empty());
        EXPECT_EQ(SendHeldMails(), 2u);
        EXPECT_TRUE(SpoolFiles().empty()) << "the small mail overtook the large one";
    }
    // Both held mails are spooled once the cap is gone.
    EXPECT_EQ(SendHeldMails(), 0u);
    const std::vector<std::string> files = SpoolFiles();
    ASSERT_EQ(files.size(), 2u);
    std::set<std::string> subjects;
    for (const std::string& file : files) {
        const std::string text = ReadFile(WorkDir() + file);
        subjects.insert(text.find("subject: large\n") != std::string::npos ? "large" : "small");
    }
    EXPECT_EQ(subjects, (std::set<std::string>{"large", "small"}));
}

}  // namespace
