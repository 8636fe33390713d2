/*
 * Checks DecideAlerts, which maps one task's check result to alert actions (starting an external
 * program, adding or removing the task's alarm, and handing a mail to the sender), chosen by the
 * task's trouble-action mask and by whether it is already in trouble. Most tests replace the
 * starters and clock with recording hooks and the alarm lists with a recorder, so all actions land
 * in one ordered event list; the return value says whether a mail was handed over. The
 * AlertProcesses tests run the real starters against scripts that block until released, showing
 * the starts do not wait and every child is reaped.
 */
#include "console/core/alert_decision.h"

#include "common/app_directory.h"
#include "common/registry_access.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskRecord.h"
#include "console/core/alert_mail.h"
#include "platform/profile.h"
#include "tests/console/core/core_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// One captured hand-over to the mail sender; -1 marks a level that was never set.
struct SentMail {
    std::string sender;
    std::string recipients;
    std::string subject;
    std::string body;
    int level = -1;
};

// Alarm lists that log every change into the shared event list.
class RecordingAlarms : public AlarmRegistry {
public:
    explicit RecordingAlarms(std::vector<std::string>* events) : m_events(events) {}
    // Logs the call and returns how many tasks are now sounding; adding a task that is already
    // present leaves the count unchanged because the set ignores duplicates.
    int AddAlarm(const std::string& taskName, const std::string& soundFile) override {
        m_events->push_back("add:" + taskName + ":" + soundFile);
        m_sounding.insert(taskName);
        return static_cast<int>(m_sounding.size());
    }
    void RemoveAlarm(const std::string& taskName) override {
        m_events->push_back("remove:" + taskName);
        m_sounding.erase(taskName);
    }
    std::set<std::string> m_sounding;

private:
    std::vector<std::string>* m_events;
};

class AlertDecision : public console_test::CoreTest {
protected:
    // Category 20 matches the record's category, so the mail text can show the category name Port
    // and the version 1.0.
    void SetUp() override {
        m_categories.Add({20, "Port", "kvport", "1.0"});
        m_record.m_taskName = "Web1";
        m_record.m_category = 20;
        m_record.m_otherAlarm = "beep.wav";
    }

    // Hooks that log instead of starting anything; a mail's event tells its level and the
    // CurrentAction the record had when the mail was handed over.
    AlertHooks RecordingHooks(const CTaskRecord& record) {
        AlertHooks hooks;
        // Captures the record by reference, so the event shows m_currentAction at hand-over time:
        // "mail:2@1" means a level-2 mail sent after the state had already moved to 1.
        hooks.startMailSender =
            [this, &record](const std::string& sender, const std::string& recipients,
                            const std::string& subject, const std::string& body, int level) {
                m_events.push_back("mail:" + std::to_string(level) + "@" +
                                   std::to_string(record.m_currentAction));
                m_mails.push_back({sender, recipients, subject, body, level});
                return m_mailAccepted;
            };
        hooks.startProgram = [this](const std::string& commandLine) {
            m_events.push_back("program:" + commandLine);
            return true;
        };
        // A fixed clock makes %DATE% expand to the same text on every run, as the composition test
        // expects.
        hooks.now = [] { return DateTime::FromParts(2024, 6, 7, 12, 10, 6); };
        return hooks;
    }
    bool Decide(CTaskRecord& record, RecordingAlarms& alarms) {
        // Builds fresh hooks on each call so that they capture the record passed in.
        return DecideAlerts(record, m_categories, alarms, RecordingHooks(record));
    }

    CCategoryTable m_categories;
    CTaskRecord m_record;
    std::vector<std::string> m_events;
    std::vector<SentMail> m_mails;
    bool m_mailAccepted = true;
};

using Events = std::vector<std::string>;

TEST_F(AlertDecision, TableOfResultsTroubleStateAndMask) {
    struct Row {
        const char* name;
        int checkResult;
        int currentBefore;
        int troubleAction;
        const char* otherProgram;
        const char* defaultProgram;
        Events expected;
        int currentAfter;
    };
    // By the row names, check result 0 is a failure, 1 a success, 2 a warning, 3 a cancelled run
    // and -1 no result; 3, -1 and the unknown 7 change nothing. The rows name 16 as the program
    // bit and 8 as the alarm bit, and the program starts only on a first failure, with the task's
    // own program taking the place of the settings default.
    const Row rows[] = {
        {"default mask, first failure", 0, 0, 14, "", "", {"add:Web1:beep.wav", "mail:2@1"}, 1},
        {"default mask, failure in trouble", 0, 1, 14, "", "", {"add:Web1:beep.wav"}, 1},
        {"default mask, success ends trouble", 1, 1, 14, "", "", {"remove:Web1", "mail:0@0"}, 0},
        {"every bit, success not in trouble", 1, 0, 31, "p", "", {}, 0},
        {"every bit, first failure: program, alarm, mail",
         0,
         0,
         31,
         "own prog",
         "",
         {"program:own prog", "add:Web1:beep.wav", "mail:2@1"},
         1},
        {"every bit, failure in trouble: alarm only",
         0,
         1,
         31,
         "own",
         "",
         {"add:Web1:beep.wav"},
         1},
        {"program bit, nothing to start", 0, 0, 16, "", "", {}, 1},
        {"program bit, settings default", 0, 0, 16, "", "/opt/x y", {"program:/opt/x y"}, 1},
        {"program bit, own program wins", 0, 0, 16, "own", "/opt/x", {"program:own"}, 1},
        {"program bit, no start in trouble", 0, 1, 16, "own", "", {}, 1},
        {"warning in trouble", 2, 1, 15, "", "", {"mail:1@1"}, 1},
        {"warning not in trouble", 2, 0, 15, "", "", {"mail:1@0"}, 0},
        {"warning without warning bit keeps alarm and trouble", 2, 1, 14, "", "", {}, 1},
        {"cancelled run in trouble", 3, 1, 31, "own", "", {}, 1},
        {"cancelled run not in trouble", 3, 0, 31, "own", "", {}, 0},
        {"no result in trouble", -1, 1, 31, "own", "", {}, 1},
        {"no result not in trouble", -1, 0, 31, "own", "", {}, 0},
        {"unknown result", 7, 1, 31, "own", "", {}, 1},
        {"alarm bit clear, first failure", 0, 0, 6, "", "", {"mail:2@1"}, 1},
        {"alarm bit clear, success keeps an earlier alarm", 1, 1, 6, "", "", {"mail:0@0"}, 0},
        {"alarm only, first failure", 0, 0, 8, "", "", {"add:Web1:beep.wav"}, 1},
        {"alarm only, success in trouble", 1, 1, 8, "", "", {"remove:Web1"}, 0},
        {"no bits", 0, 0, 0, "own", "/opt/x", {}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Written on every row so that an empty default really is empty and not left over from an
        // earlier row.
        ASSERT_TRUE(WriteRegString(kDefaultProgramValue, row.defaultProgram));
        m_events.clear();
        m_record.m_checkResult = row.checkResult;
        m_record.m_currentAction = row.currentBefore;
        m_record.m_troubleAction = row.troubleAction;
        m_record.m_otherProgram = row.otherProgram;
        RecordingAlarms alarms(&m_events);
        const bool mailed = Decide(m_record, alarms);
        EXPECT_EQ(m_events, row.expected);
        EXPECT_EQ(m_record.m_currentAction, row.currentAfter);
        // DecideAlerts returns true only when it handed over a mail, which each row lists last
        // when there is one.
        const bool mailExpected = !row.expected.empty() && row.expected.back().starts_with("mail:");
        EXPECT_EQ(mailed, mailExpected);
        // The decision must not reset the check result.
        EXPECT_EQ(m_record.m_checkResult, row.checkResult);
    }
}

TEST_F(AlertDecision, DefaultMaskThroughFailureFailureSuccessSuccess) {
    struct Step {
        int checkResult;
        Events expected;
        std::set<std::string> sounding;
        int currentAfter;
    };
    const Step steps[] = {
        {0, {"add:Web1:beep.wav", "mail:2@1"}, {"Web1"}, 1},
        {0, {"add:Web1:beep.wav"}, {"Web1"}, 1},
        {1, {"remove:Web1", "mail:0@0"}, {}, 0},
        {1, {}, {}, 0},
    };
    // One recorder serves all steps so the sounding set carries over: the second failure adds the
    // same task again, and the first success removes it.
    RecordingAlarms alarms(&m_events);
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(++index);
        m_events.clear();
        m_record.m_checkResult = step.checkResult;
        Decide(m_record, alarms);
        EXPECT_EQ(m_events, step.expected);
        EXPECT_EQ(alarms.m_sounding, step.sounding);
        EXPECT_EQ(m_record.m_currentAction, step.currentAfter);
    }
}

TEST_F(AlertDecision, TroubleSurvivesStopAndRestartSoOnlyTheAlarmSoundsAgain) {
    m_record.m_troubleAction = 31;
    m_record.m_otherProgram = "own";
    m_record.m_checkResult = 0;
    {
        RecordingAlarms alarms(&m_events);
        Decide(m_record, alarms);
    }
    EXPECT_EQ(m_events, (Events{"program:own", "add:Web1:beep.wav", "mail:2@1"}));
    // Saving persists m_currentAction, which is what keeps the reloaded task in trouble.
    ASSERT_TRUE(m_record.SaveTask());

    // The stop emptied the alarm lists; the next start loads the task afresh.
    CTaskRecord reloaded;
    reloaded.m_taskName = "Web1";
    ASSERT_TRUE(reloaded.LoadTask());
    ASSERT_EQ(reloaded.m_currentAction, 1);
    m_events.clear();
    reloaded.m_checkResult = 0;
    RecordingAlarms alarms(&m_events);
    // Only the alarm comes back, since the program and the mail belong to the first failure of a
    // trouble period; with no mail the result is false.
    EXPECT_FALSE(Decide(reloaded, alarms));
    EXPECT_EQ(m_events, (Events{"add:Web1:beep.wav"}));
    EXPECT_EQ(reloaded.m_currentAction, 1);
}

TEST_F(AlertDecision, MailIsComposedFromAccountTemplateAndTheTasksOwnRecipients) {
    // The account's RcptTo is written, but the mail goes to the task's own m_otherAccount list
    // instead.
    ASSERT_TRUE(platform::WriteProfileString(GetAppDirectory() + "korvanet.kvm", "Mail Account",
                                             "MailFrom", "kv@example.com"));
    ASSERT_TRUE(platform::WriteProfileString(GetAppDirectory() + "korvanet.kvm", "Mail Account",
                                             "RcptTo", "all@example.com"));
    // The template's first line ends the subject and the rest becomes the body, with %DATE% filled
    // from the fixed clock and CRLF kept.
    WriteFile(GetAppDirectory() + "korvanet.kvb", "Web\r\nAt %DATE%\r\n");
    m_record.m_otherAccount = "a@example.com;b@example.com";
    m_record.m_checkResult = 0;
    RecordingAlarms alarms(&m_events);
    EXPECT_TRUE(Decide(m_record, alarms));
    ASSERT_EQ(m_mails.size(), 1u);
    EXPECT_EQ(m_mails[0].sender, "kv@example.com");
    EXPECT_EQ(m_mails[0].recipients, "a@example.com;b@example.com");
    EXPECT_EQ(m_mails[0].subject, "Korvane 1.0 障害通知メール : Web");
    EXPECT_EQ(m_mails[0].body, "At 2024/06/07 12:10:06\r\n");
    EXPECT_EQ(m_mails[0].level, kAlertFailure);
}

TEST_F(AlertDecision, MailThatCannotBeHandedOverReturnsFalseButStillChangesState) {
    m_mailAccepted = false;
    m_record.m_checkResult = 0;
    RecordingAlarms alarms(&m_events);
    // The refused hand-over makes the result false, yet both the alarm and the move into trouble
    // stand.
    EXPECT_FALSE(Decide(m_record, alarms));
    EXPECT_EQ(m_events, (Events{"add:Web1:beep.wav", "mail:2@1"}));
    EXPECT_EQ(m_record.m_currentAction, 1);
}

// The real mail sender and external program: scripts in the program directory that wait for a
// release file, so a start that waited for them would never return.
class AlertProcesses : public AlertDecision {
protected:
    static std::string Dir() { return GetAppDirectory(); }
    // The script waits for a release file, then writes each argument in brackets on its own line
    // to a temporary file and renames it to the .args name, so a reader never sees half-written
    // output; owner_all makes the script executable.
    static void WriteRecorder(const std::string& path) {
        WriteFile(path,
                  "#!/bin/sh\n"
                  "here=$(dirname \"$0\")\n"
                  "name=$(basename \"$0\")\n"
                  "while [ ! -e \"$here/release\" ]; do sleep 0.01; done\n"
                  "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$here/$name.tmp\"\n"
                  "mv \"$here/$name.tmp\" \"$here/$name.args\"\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    static void Release() { WriteFile(Dir() + "release", ""); }
    // The recorded arguments once the script has written them; "<none>" when it never did.
    static std::string WaitForArgs(const std::string& program) {
        const std::string path = Dir() + program + ".args";
        // Polls up to 3000 times at 10 ms each, about 30 seconds.
        for (int i = 0; i < 3000 && !fs::exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fs::exists(path) ? ReadFile(path) : "<none>";
    }
    // Children of this process, zombies included.
    static int ChildCount() {
        int count = 0;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const std::string stat = ReadFile(entry.path().string() + "/stat");
            // The state and parent fields follow the last ')', because the command name inside the
            // parentheses may itself contain spaces or parentheses; entries with no ')' are
            // skipped.
            const std::size_t close = stat.rfind(')');
            if (close == std::string::npos) {
                continue;
            }
            char state = 0;
            int parent = 0;
            if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 &&
                parent == getpid()) {
                ++count;
            }
        }
        return count;
    }
    // True once every child has ended and been reaped.
    static bool AllChildrenReaped() {
        for (int i = 0; i < 3000; ++i) {
            if (ChildCount() == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

TEST_F(AlertProcesses, MailSenderGetsTheSpoolNameAndIsNotWaitedFor) {
    WriteRecorder(Dir() + "kvsmail");
    ASSERT_TRUE(StartMailSender("kv@example.com", "a@x.jp", "S", "B\r\n", kAlertWarning));
    EXPECT_FALSE(fs::exists(Dir() + "kvsmail.args"));
    // The sender is still waiting for the release file, yet StartMailSender has already returned
    // with one child alive.
    EXPECT_EQ(ChildCount(), 1);
    Release();
    const std::string args = WaitForArgs("kvsmail");
    // The one argument must be /F( followed by a 36-character spool name and ), where the name
    // ends in .kvm and names a file under work/.
    ASSERT_EQ(args.size(), std::string("[/F(").size() + 36 + std::string(")]\n").size()) << args;
    ASSERT_TRUE(args.starts_with("[/F(") && args.ends_with(".kvm)]\n")) << args;
    const std::string name = args.substr(4, 36);
    // The spool holds the sender, the recipients and a blank line, then the headers, where the
    // warning level gives X-Priority 3, and then the body with its line ends written as LF.
    EXPECT_EQ(ReadFile(Dir() + "work/" + name),
              "kv@example.com\na@x.jp\n\nTo: <a@x.jp>\nX-Priority: 3\nX-MSMail-Priority: "
              "Normal\nImportance: Normal\nFrom: <kv@example.com>\nsubject: S\n\nB\n\n");
    EXPECT_TRUE(AllChildrenReaped());
}

TEST_F(AlertProcesses, ExternalProgramIsSplitWithoutAShellAndNotWaitedFor) {
    WriteRecorder(Dir() + "my prog");
    // Quotes group words and \" gives a literal quote, while $, ;, backquotes and * pass through
    // unchanged, which shows that no shell expands the line.
    const std::string commandLine =
        "\"" + Dir() + "my prog\" \"a b\" \"say \\\"hi\\\"\" $HOME;x `id` *";
    ASSERT_TRUE(StartExternalProgram(commandLine));
    EXPECT_FALSE(fs::exists(Dir() + "my prog.args"));
    Release();
    EXPECT_EQ(WaitForArgs("my prog"), "[a b]\n[say \"hi\"]\n[$HOME;x]\n[`id`]\n[*]\n");
    EXPECT_TRUE(AllChildrenReaped());
}

TEST_F(AlertProcesses, ExternalProgramThatCannotStartFailsQuietly) {
    // An empty line, a blank line and a missing program all give false, and no child is left
    // behind.
    EXPECT_FALSE(StartExternalProgram(""));
    EXPECT_FALSE(StartExternalProgram("   "));
    EXPECT_FALSE(StartExternalProgram(Dir() + "missing-program arg"));
    EXPECT_TRUE(AllChildrenReaped());
}

TEST_F(AlertProcesses, FirstFailureSpoolsTheMailAndStartsSenderAndProgram) {
    WriteRecorder(Dir() + "kvsmail");
    WriteRecorder(Dir() + "alert-program");
    ASSERT_TRUE(WriteRegString(kDefaultProgramValue, "\"" + Dir() + "alert-program\" Web1"));
    ASSERT_TRUE(platform::WriteProfileString(Dir() + "korvanet.kvm", "Mail Account", "MailFrom",
                                             "kv@example.com"));
    ASSERT_TRUE(platform::WriteProfileString(Dir() + "korvanet.kvm", "Mail Account", "RcptTo",
                                             "a@x.jp;b@y.jp"));
    WriteFile(Dir() + "korvanet.kvb", "Web\n%REPORT%");
    // No alarm bit is set, so the recorder logs nothing while the real sender and program are
    // started.
    m_record.m_troubleAction = kFailureMail | kRunProgram;
    m_record.m_checkResult = 0;
    RecordingAlarms alarms(&m_events);
    EXPECT_TRUE(DecideAlerts(m_record, m_categories, alarms));
    EXPECT_TRUE(m_events.empty());
    EXPECT_EQ(m_record.m_currentAction, 1);
    Release();
    EXPECT_EQ(WaitForArgs("alert-program"), "[Web1]\n");
    const std::string args = WaitForArgs("kvsmail");
    ASSERT_TRUE(args.starts_with("[/F(") && args.ends_with(".kvm)]\n")) << args;
    // 4 + 3 = 7 strips the leading [/F( and the trailing )] with its newline.
    const std::string spool = ReadFile(Dir() + "work/" + args.substr(4, args.size() - 7));
    // Two recipients turn into a To header folded over two lines, and a failure raises X-Priority
    // to 1.
    EXPECT_TRUE(
        spool.starts_with("kv@example.com\na@x.jp;b@y.jp\n\nTo: <a@x.jp>,\n\t<b@y.jp>\n"
                          "X-Priority: 1\n"))
        << spool;
    // %REPORT% expands to labelled lines that include the task name Web1 and the category name
    // Port from the table.
    EXPECT_NE(spool.find("subject: Korvane 1.0 障害通知メール : Web\n\n最終実行完了日時：N/A\n"
                         "タスク名：Web1\nカテゴリ：Port\n"),
              std::string::npos)
        << spool;
    EXPECT_TRUE(AllChildrenReaped());
}

}  // namespace
