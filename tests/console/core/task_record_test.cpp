/*
 * Tests CTaskRecord, one task's settings stored as a section of the data file named after the
 * task. LoadTask reads the section, and SaveTask writes it under the named write lock. ReadResult
 * picks up the result text and code that a module leaves there. The tests also cover the time a
 * task is next due, the run time measured in ticks, and the text shown in each column of the task
 * list. The TaskRecord fixture gives each test its own section name, and WriteLockIsFree checks
 * after each save that no path leaves the write lock held.
 */
#include "common/credential.h"
#include "common/object_names.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskRecord.h"
#include "platform/named.h"
#include "tests/console/core/core_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

namespace {

using console_test::CoreTest;

class TaskRecord : public CoreTest {
protected:
    // Each test's name goes into the section name, so tests that share the data file never read
    // each other's keys.
    void SetUp() override {
        m_name =
            std::string("task-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void Put(const std::string& key, const std::string& value) {
        CoreTest::Put(m_name, key, value);
    }
    std::string Get(const std::string& key) const { return CoreTest::Get(m_name, key); }
    // LoadTask reads the section named by m_taskName, so the name must be set before the call.
    void Load(CTaskRecord& record) const {
        record.m_taskName = m_name;
        ASSERT_TRUE(record.LoadTask());
    }
    static bool WriteLockIsFree() {
        platform::NamedLock lock;
        // This only succeeds when no save still holds the lock, which is how each test checks that
        // the lock was released on every path.
        return lock.Open(kWriteDataSemaphore) && lock.TryAcquire();
    }

    std::string m_name;
};

// A record with every field away from its default.
void FillRecord(CTaskRecord& record) {
    // Each value differs from the default that MissingSectionLoadsEveryDefault expects, so a field
    // that is not saved or loaded shows up as a mismatch.
    record.m_enableTask = 1;
    record.m_category = 4;
    record.m_server = "www.example.jp";
    record.m_port = 8080;
    record.m_interval = 15;
    record.m_retryCount = 2;
    record.m_timeOut = 45;
    record.m_checkResult = 2;
    // A leap-day timestamp checks that a real 29 February survives the stored form.
    record.m_lastExecDT = DateTime::FromParts(2024, 2, 29, 23, 59, 58);
    record.m_troubleAction = 30;
    record.m_currentAction = 1;
    record.m_otherAccount = "a@example.jp;b@example.jp";
    record.m_otherAlarm = "alarm/ring.wav";
    record.m_otherProgram = "/usr/bin/notify 本番";
    record.m_description = "本番 Web サーバー";
    // A space and an '=' in the password check that the stored value is not split or trimmed.
    record.m_taskPassword = "pa ss=word";
}

TEST_F(TaskRecord, MissingSectionLoadsEveryDefault) {
    CTaskRecord record;
    // No section has been written under this test's name, so every field takes the default
    // LoadTask uses for a missing key.
    Load(record);
    EXPECT_EQ(record.m_enableTask, 0);
    EXPECT_EQ(record.m_category, 1);
    EXPECT_EQ(record.m_server, "Localhost");
    EXPECT_EQ(record.m_port, -1);
    EXPECT_EQ(record.m_interval, 3);
    EXPECT_EQ(record.m_retryCount, 0);
    EXPECT_EQ(record.m_timeOut, 30);
    EXPECT_EQ(record.m_checkResult, -1);
    EXPECT_EQ(record.m_lastExecDT.status(), DateTime::Status::Null);
    EXPECT_EQ(record.m_troubleAction, 14);
    EXPECT_EQ(record.m_currentAction, 0);
    EXPECT_EQ(record.m_otherAccount, "");
    EXPECT_EQ(record.m_otherAlarm, "");
    EXPECT_EQ(record.m_otherProgram, "");
    EXPECT_EQ(record.m_description, "");
    EXPECT_EQ(record.m_taskPassword, "");
}

TEST_F(TaskRecord, SaveThenLoadGivesBackEveryField) {
    CTaskRecord saved;
    FillRecord(saved);
    saved.m_taskName = m_name;
    ASSERT_TRUE(saved.SaveTask());
    CTaskRecord loaded;
    Load(loaded);
    EXPECT_EQ(loaded.m_enableTask, 1);
    EXPECT_EQ(loaded.m_category, 4);
    EXPECT_EQ(loaded.m_server, "www.example.jp");
    EXPECT_EQ(loaded.m_port, 8080);
    EXPECT_EQ(loaded.m_interval, 15);
    EXPECT_EQ(loaded.m_retryCount, 2);
    EXPECT_EQ(loaded.m_timeOut, 45);
    EXPECT_EQ(loaded.m_checkResult, 2);
    EXPECT_EQ(loaded.m_lastExecDT, saved.m_lastExecDT);
    EXPECT_EQ(loaded.m_troubleAction, 30);
    EXPECT_EQ(loaded.m_currentAction, 1);
    EXPECT_EQ(loaded.m_otherAccount, saved.m_otherAccount);
    EXPECT_EQ(loaded.m_otherAlarm, saved.m_otherAlarm);
    EXPECT_EQ(loaded.m_otherProgram, saved.m_otherProgram);
    EXPECT_EQ(loaded.m_description, saved.m_description);
    EXPECT_EQ(loaded.m_taskPassword, "pa ss=word");
    EXPECT_TRUE(WriteLockIsFree());
}

TEST_F(TaskRecord, SaveWritesNumbersAndTheStoredTimeForm) {
    CTaskRecord record;
    FillRecord(record);
    // CurrentAction is stored as a flag, so 7 is written as "1".
    record.m_currentAction = 7;
    // A port of -1 is written as "-1", while empty strings and a zero CurrentAction are deleted,
    // as the next test shows.
    record.m_port = -1;
    record.m_taskName = m_name;
    ASSERT_TRUE(record.SaveTask());
    EXPECT_EQ(Get("EnableTask"), "1");
    EXPECT_EQ(Get("Category"), "4");
    EXPECT_EQ(Get("Port"), "-1");
    EXPECT_EQ(Get("Interval"), "15");
    EXPECT_EQ(Get("RetryCount"), "2");
    EXPECT_EQ(Get("TimeOut"), "45");
    EXPECT_EQ(Get("CheckResult"), "2");
    // The stored form of the time is exactly 19 bytes, the only length
    // LastExecDTIsReadOnlyFromNineteenBytes accepts on load.
    EXPECT_EQ(Get("LastExecDT"), "2024-02-29 23:59:58");
    EXPECT_EQ(Get("TroubleAction"), "30");
    EXPECT_EQ(Get("CurrentAction"), "1");
}

TEST_F(TaskRecord, SaveDeletesEmptyAndZeroKeysAndTheResultText) {
    // Left by an earlier save and a module run.
    for (const char* key : {"CurrentAction", "OtherAccount", "OtherAlarm", "OtherProgram",
                            "Description", "TaskPassword", "LastExecDT", "ReusltDescription"}) {
        Put(key, "old");
    }
    // A key that CTaskRecord does not own must survive the save, so SaveTask updates the section
    // rather than replacing it.
    Put("URL", "http://www.example.jp/");  // a module's own key
    CTaskRecord record;
    record.m_taskName = m_name;
    // Server is the one string field kept when empty; the other string fields are deleted when
    // empty.
    record.m_server = "";
    ASSERT_TRUE(record.SaveTask());
    for (const char* key : {"CurrentAction", "OtherAccount", "OtherAlarm", "OtherProgram",
                            "Description", "TaskPassword", "LastExecDT", "ReusltDescription"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(Get(key), "<absent>");
    }
    EXPECT_EQ(Get("Server"), "");  // kept as an empty value, not deleted
    EXPECT_EQ(Get("URL"), "http://www.example.jp/");
    // The default CheckResult of -1 is still written rather than dropped.
    EXPECT_EQ(Get("CheckResult"), "-1");
}

TEST_F(TaskRecord, ResultTextIsGoneAfterEverySave) {
    CTaskRecord record;
    FillRecord(record);
    record.m_taskName = m_name;
    // m_resultText is never written back, so the ReusltDescription key is deleted on the first
    // save and again on the second.
    record.m_resultText = "kept in memory only";
    for (int save = 0; save < 2; ++save) {
        Put("ReusltDescription", "from the module");
        ASSERT_TRUE(record.SaveTask());
        EXPECT_EQ(Get("ReusltDescription"), "<absent>");
    }
}

TEST_F(TaskRecord, PasswordIsStoredScrambledUnderItsKeyName) {
    CTaskRecord record;
    record.m_taskName = m_name;
    record.m_taskPassword = "secret-123";
    ASSERT_TRUE(record.SaveTask());
    const std::string stored = Get("TaskPassword");
    EXPECT_NE(stored, "secret-123");
    // The key name is passed to EncodeCredential, so the stored value is tied to the TaskPassword
    // key.
    EXPECT_EQ(stored, EncodeCredential("secret-123", "TaskPassword"));
    EXPECT_EQ(DecodeCredential(stored, "TaskPassword"), "secret-123");
}

TEST_F(TaskRecord, LastExecDTIsReadOnlyFromNineteenBytes) {
    const DateTime earlier = DateTime::FromParts(2023, 1, 2, 3, 4, 5);
    struct Row {
        const char* name;
        const char* stored;    // nullptr: key absent
        const char* expected;  // StoredText after loading into a record holding `earlier`
    };
    const Row rows[] = {
        {"valid value", "2024-06-07 12:10:05", "2024-06-07 12:10:05"},
        {"30 February becomes null", "2024-02-30 12:00:00", ""},
        {"18 bytes leave the field", "2024-06-07 12:10:0", "2023-01-02 03:04:05"},
        {"20 bytes leave the field", "2024-06-07 12:10:055", "2023-01-02 03:04:05"},
        {"empty leaves the field", "", "2023-01-02 03:04:05"},
        {"absent leaves the field", nullptr, "2023-01-02 03:04:05"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.stored != nullptr) {
            Put("LastExecDT", row.stored);
        } else {
            ASSERT_TRUE(platform::DeleteProfileKey(DataFile(), m_name, "LastExecDT"));
        }
        CTaskRecord record;
        // Starting from a non-null time shows which stored values replace the field and which
        // leave it untouched.
        record.m_lastExecDT = earlier;
        Load(record);
        EXPECT_EQ(record.m_lastExecDT.StoredText(), row.expected);
        CTaskRecord fresh;
        Load(fresh);
        // A fresh record is valid only after reading a 19-byte value that is also a real date;
        // every other row leaves it null.
        EXPECT_EQ(fresh.m_lastExecDT.IsValid(), row.stored != nullptr &&
                                                    std::string(row.stored).size() == 19 &&
                                                    std::string(row.expected) != "");
    }
}

TEST_F(TaskRecord, ThirtiethOfFebruaryMakesTheTaskDueAtOnce) {
    Put("LastExecDT", "2024-02-30 10:00:00");
    Put("Interval", "60");
    CTaskRecord record;
    Load(record);
    const DateTime now = DateTime::FromParts(2024, 3, 1, 0, 0, 0);
    // The impossible date loads as null, and a null last run puts the due time in the past, so the
    // task runs at once.
    EXPECT_LT(record.NextDueTime(now), now);
}

TEST_F(TaskRecord, CheckResultOutsideZeroToThreeLoadsAsNone) {
    struct Row {
        const char* stored;
        int expected;
    };
    const Row rows[] = {{"0", 0},           {"1", 1},    {"2", 2},   {"3", 3},
                        {"4", -1},          {"7", -1},   {"-1", -1}, {"-2", -1},
                        {"4294967297", -1}, {"2abc", 2}, {"abc", 0}, {" 1", 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        Put("CheckResult", row.stored);
        CTaskRecord record;
        Load(record);
        EXPECT_EQ(record.m_checkResult, row.expected);
    }
}

TEST_F(TaskRecord, ValuesAreCutAt511BytesOnAWholeCharacter) {
    Put("Description", std::string(600, 'a'));
    // 509 bytes plus the 3-byte first character reach 512, one past the 511-byte limit.
    Put("OtherAccount", std::string(509, 'x') + "あい");
    CTaskRecord record;
    Load(record);
    EXPECT_EQ(record.m_description, std::string(511, 'a'));
    // The 3-byte character across the cut is dropped whole.
    EXPECT_EQ(record.m_otherAccount, std::string(509, 'x'));
}

TEST_F(TaskRecord, ReadResultTakesTheModulesKeysOrKeepsTheRecord) {
    struct Row {
        const char* name;
        const char* text;  // nullptr: key absent
        const char* code;  // nullptr: key absent
        std::string expectedText;
        int expectedCode;
    };
    const Row rows[] = {
        {"both written", "Connect OK", "1", "Connect OK", 1},
        {"failure", "Connect Faild", "0", "Connect Faild", 0},
        {"no result code", "cut short", "-1", "cut short", -1},
        {"neither written", nullptr, nullptr, "before", 3},
        {"empty text keeps the text", "", "2", "before", 2},
        {"foreign code keeps the code", "odd", "7", "odd", 3},
        {"code below range", "odd", "-2", "odd", 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The section is cleared first so keys from the previous row cannot leak into this one.
        ASSERT_TRUE(platform::DeleteProfileSection(DataFile(), m_name));
        if (row.text != nullptr) {
            Put("ReusltDescription", row.text);
        }
        if (row.code != nullptr) {
            Put("CheckResult", row.code);
        }
        CTaskRecord record;
        record.m_taskName = m_name;
        // Starting values of "before" and 3 show which rows replace each field and which keep it.
        record.m_resultText = "before";
        record.m_checkResult = 3;
        ASSERT_TRUE(record.ReadResult());
        EXPECT_EQ(record.m_resultText, row.expectedText);
        EXPECT_EQ(record.m_checkResult, row.expectedCode);
    }
}

TEST_F(TaskRecord, EmptyNameTouchesNoFileAndLeavesTheLockFree) {
    CTaskRecord record;
    EXPECT_FALSE(record.LoadTask());
    EXPECT_FALSE(record.ReadResult());
    EXPECT_FALSE(record.DeleteSection());
    EXPECT_FALSE(record.SaveTask());
    // No call with an empty name may create the data file, even as an empty one.
    EXPECT_FALSE(std::filesystem::exists(DataFile()));
    EXPECT_TRUE(WriteLockIsFree());
}

TEST_F(TaskRecord, NameThatCannotBeAStoredSectionIsNotSaved) {
    CTaskRecord record;
    // A newline cannot be stored in a section name, so the save is refused before anything is
    // written.
    record.m_taskName = "two\nlines";
    EXPECT_FALSE(record.SaveTask());
    EXPECT_TRUE(WriteLockIsFree());
}

TEST_F(TaskRecord, FailedSaveReturnsFalseLeavesTheSectionAndFreesTheLock) {
    CTaskRecord record;
    record.m_taskName = m_name;
    // The first save leaves EnableTask "0" and no Description, the state the failed save must not
    // disturb.
    ASSERT_TRUE(record.SaveTask());
    record.m_enableTask = 1;
    record.m_description = std::string(4096, 'x');
    bool saved = true;
    {
        // The limit leaves 1024 bytes of room, too little for the 4096-byte description, so the
        // write fails partway through.
        testing_support::ScopedFileSizeLimit limit(testing_support::ReadFile(DataFile()).size() +
                                                   1024);
        ASSERT_TRUE(limit.active());
        saved = record.SaveTask();
    }

    EXPECT_FALSE(saved);
    EXPECT_EQ(Get("EnableTask"), "0");
    EXPECT_EQ(Get("Description"), "<absent>");
    EXPECT_TRUE(WriteLockIsFree());
    record.m_description.clear();
    // Once the description is cleared, the same record saves, so the failed save left neither the
    // file nor the lock unusable.
    EXPECT_TRUE(record.SaveTask());
    EXPECT_EQ(Get("EnableTask"), "1");
}

TEST_F(TaskRecord, SaveWaitsForTheWriteLock) {
    platform::NamedLock holder;
    ASSERT_TRUE(holder.Open(kWriteDataSemaphore));
    ASSERT_TRUE(holder.Acquire());
    CTaskRecord record;
    record.m_taskName = m_name;
    record.m_enableTask = 1;
    bool saved = false;
    std::thread saver([&] { saved = record.SaveTask(); });
    // The holder writes its own result while the save waits; the save must not lose it.
    Put("ReusltDescription", "module result");
    // While the holder keeps the lock, the save cannot have written anything.
    EXPECT_EQ(Get("EnableTask"), "<absent>");
    holder.Release();
    saver.join();
    EXPECT_TRUE(saved);
    EXPECT_EQ(Get("EnableTask"), "1");
    // The save runs on the section as it was after the release, so its write of EnableTask keeps
    // the module's key long enough to be removed as on every save.
    EXPECT_EQ(Get("ReusltDescription"), "<absent>");
}

TEST_F(TaskRecord, DeleteSectionRemovesOnlyThatTask) {
    CTaskRecord record;
    record.m_taskName = m_name;
    ASSERT_TRUE(record.SaveTask());
    CoreTest::Put("other", "EnableTask", "1");
    // Another task's section is written first so the test can check that it is left alone.
    EXPECT_TRUE(record.DeleteSection());
    EXPECT_FALSE(platform::LoadProfile(DataFile())->HasSection(m_name));
    EXPECT_EQ(CoreTest::Get("other", "EnableTask"), "1");
}

TEST_F(TaskRecord, NextDueTimeFollowsIntervalOrOneMinuteInTrouble) {
    const DateTime last = DateTime::FromParts(2024, 6, 7, 12, 0, 0);
    const DateTime now = DateTime::FromParts(2024, 6, 7, 13, 0, 0);
    struct Row {
        const char* name;
        DateTime lastExec;
        int interval;
        int currentAction;
        DateTime expected;
    };
    const Row rows[] = {
        {"after its interval", last, 15, 0, last.AddMinutes(15)},
        {"in trouble after one minute", last, 15, 1, last.AddMinutes(1)},
        {"in trouble with any non-zero mark", last, 60, 2, last.AddMinutes(1)},
        {"never run: one interval ago", DateTime(), 15, 0, now.AddMinutes(-15)},
        {"never run in trouble: one minute ago", DateTime(), 15, 1, now.AddMinutes(-1)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_lastExecDT = row.lastExec;
        record.m_interval = row.interval;
        record.m_currentAction = row.currentAction;
        const DateTime due = record.NextDueTime(now);
        ASSERT_TRUE(due.IsValid());
        EXPECT_EQ(due, row.expected);
    }
    CTaskRecord neverRun;
    // Called with no argument, NextDueTime counts from the current time.
    EXPECT_LT(neverRun.NextDueTime(), DateTime::Now());
}

TEST_F(TaskRecord, TicksGiveTheRunTimeOrMinusOne) {
    CTaskRecord record;
    // A tick of 0 means "not measured", so a fresh record has no run time.
    EXPECT_EQ(record.ExecTime(), -1);
    // StartTick resets the end tick to 0, so a stale end from an earlier run cannot give a run
    // time.
    record.m_endTick = 99;
    record.StartTick();
    EXPECT_NE(record.m_startTick, 0u);
    EXPECT_EQ(record.m_endTick, 0u);
    EXPECT_EQ(record.ExecTime(), -1);
    record.EndTick();
    EXPECT_GE(record.ExecTime(), 0);
    struct Row {
        std::uint32_t start, end;
        int expected;
    };
    const Row rows[] = {
        {1000, 2234, 1234}, {0, 2234, -1}, {1000, 0, -1}, {0xFFFFFF00u, 0x100, 512}};
    for (const Row& row : rows) {
        record.m_startTick = row.start;
        record.m_endTick = row.end;
        EXPECT_EQ(record.ExecTime(), row.expected) << row.start << " " << row.end;
    }
}

TEST(TaskRecordText, ResultTextAndLetterOfEveryCode) {
    struct Row {
        int code;
        const char* text;
        const char* letter;
    };
    const Row rows[] = {{0, "失敗", "H"}, {1, "成功", "A"}, {2, "警告", "E"}, {3, "不明", "Q"},
                        {-1, "N/A", ""},  {7, "不明", "Q"}, {-5, "不明", "Q"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        CTaskRecord record;
        record.m_checkResult = row.code;
        EXPECT_EQ(record.ResultText(false), row.text);
        EXPECT_EQ(record.ResultText(true), row.letter);
    }
}

TEST(TaskRecordText, NumbersKeepTheTailOfTheirColumn) {
    struct Row {
        const char* name;
        int port, interval;
        std::uint32_t start, end;
        const char* portText;
        const char* intervalText;
        const char* execText;
    };
    const Row rows[] = {
        {"ordinary", 80, 3, 1000, 2234, "   80", "  3分", "    1234msec"},
        {"no port, unmeasured", -1, 60, 0, 2234, "N/A", " 60分", "N/A"},
        {"end not measured", 0, 0, 1000, 0, "    0", "  0分", "N/A"},
        {"too wide", 123456, 1440, 1, 123456790, "23456", "440分", "23456789msec"},
        {"exactly wide", 65535, 999, 1, 100000000, "65535", "999分", "99999999msec"},
        {"negative", -80, -5, 0, 0, "  -80", " -5分", "N/A"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_port = row.port;
        record.m_interval = row.interval;
        record.m_startTick = row.start;
        record.m_endTick = row.end;
        EXPECT_EQ(record.PortText(), row.portText);
        EXPECT_EQ(record.IntervalText(), row.intervalText);
        EXPECT_EQ(record.ExecTimeText(), row.execText);
    }
}

TEST(TaskRecordText, EnableLastExecAndDetailTexts) {
    CTaskRecord record;
    EXPECT_EQ(record.EnableText(), "無効");
    record.m_enableTask = -3;
    // Any non-zero value counts as enabled, even a negative one.
    EXPECT_EQ(record.EnableText(), "有効");
    EXPECT_EQ(record.LastExecText(), "N/A");
    // A null time shows "N/A" whatever format is asked for.
    EXPECT_EQ(record.LastExecText("%Y"), "N/A");
    record.m_lastExecDT = DateTime::FromParts(2024, 6, 7, 9, 5, 3);
    EXPECT_EQ(record.LastExecText(), "2024-06-07 09:05:03");
    EXPECT_EQ(record.LastExecText("%Y/%m/%d %H:%M:%S"), "2024/06/07 09:05:03");
    record.m_resultText = "line one\r\nline two\nend\r";
    // DetailText removes every CR and LF, joining the lines, and leaves m_resultText unchanged.
    EXPECT_EQ(record.DetailText(), "line oneline twoend");
    EXPECT_EQ(record.m_resultText, "line one\r\nline two\nend\r");
}

TEST(TaskRecordText, CategoryNameAndImageFollowTheInstalledTable) {
    CCategoryTable table;
    table.Add({10, "Ping", "kvping", "1.0"});
    table.Add({20, "Port", "kvport", "1.0"});
    table.Add({30, "HTTP", "kvhtml", "1.0"});
    struct Row {
        const char* name;
        int category;
        int checkResult;
        int index;
        const char* categoryName;
        int image;
    };
    const Row rows[] = {
        {"first category", 10, 1, 0, "Ping", 1},
        {"last category", 30, -1, 2, "HTTP", 3},
        {"warning keeps the category image", 20, 2, 1, "Port", 2},
        {"failure shows the failure image", 20, 0, 1, "Port", 5},
        {"not installed", 40, 1, -1, "ERROR", 5},
        {"negative id", -1, 3, -1, "ERROR", 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CTaskRecord record;
        record.m_category = row.category;
        record.m_checkResult = row.checkResult;
        EXPECT_EQ(record.CategoryIndex(table), row.index);
        EXPECT_EQ(record.CategoryNameText(table), row.categoryName);
        EXPECT_EQ(record.ImageIndex(table), row.image);
    }
}

TEST(TaskRecordRunState, FinishedRunShowsEveryFieldTheWorkerWrote) {
    for (int run = 0; run < 200; ++run) {
        CTaskRecord record;
        record.SetRunState(TaskRunState::Running);
        std::thread worker([&] {
            record.StartTick();
            record.m_resultText = "run " + std::to_string(run);
            record.m_checkResult = 1;
            record.m_lastExecDT = DateTime::FromParts(2024, 6, 7, 12, 0, run % 60);
            record.m_currentAction = 0;
            record.EndTick();
            record.SetRunState(TaskRunState::Finished);
        });
        // The test relies on SetRunState(Finished) making the worker's earlier writes visible to a
        // thread that then sees Finished; 200 runs give a missing ordering a chance to show.
        while (record.RunState() != TaskRunState::Finished) {
            std::this_thread::yield();
        }
        EXPECT_EQ(record.m_resultText, "run " + std::to_string(run));
        EXPECT_EQ(record.m_checkResult, 1);
        EXPECT_EQ(record.m_lastExecDT.Second(), run % 60);
        EXPECT_GE(record.ExecTime(), 0);
        worker.join();
    }
}

}  // namespace

TEST_F(TaskRecord, SaveTasksWritesEveryRecordOrNone) {
    CTaskRecord first;
    first.m_taskName = "first";
    first.m_checkResult = 3;
    CTaskRecord second;
    second.m_taskName = "second";
    second.m_checkResult = 1;
    ASSERT_TRUE(CTaskRecord::SaveTasks({&first, &second}));
    EXPECT_EQ(platform::ReadProfileString(DataFile(), "first", "CheckResult", ""), "3");
    EXPECT_EQ(platform::ReadProfileString(DataFile(), "second", "CheckResult", ""), "1");

    CTaskRecord unstorable;
    unstorable.m_taskName = "two\nlines";
    first.m_checkResult = 0;
    // The unstorable name makes the whole batch fail, so the first record's new CheckResult of 0
    // is not written either.
    EXPECT_FALSE(CTaskRecord::SaveTasks({&first, &unstorable}));
    EXPECT_EQ(platform::ReadProfileString(DataFile(), "first", "CheckResult", ""), "3");
    EXPECT_TRUE(WriteLockIsFree());
}

namespace {

// A load goes once over the section: every key as a single read of it would find it, in any
// letter case, the first of duplicates, with the second of duplicate sections unseen.
TEST_F(TaskRecord, LoadAndResultTakeTheFirstOfEachKeyInAnyCase) {
    // Here "; Port=1" is a comment and the quotes around "  web " are removed with the inner
    // spaces kept. The second [m_name] section carries Interval=9, so Interval keeps its default
    // of 3.
    testing_support::WriteFile(
        DataFile(), "[" + m_name + "]\r\nenabletask=1\r\nSERVER = \"  web \" \r\nServer=late\r\n" +
                        "; Port=1\r\nport=8080\r\n\r\nReusltDescription=first\r\n" +
                        "reusltdescription=second\r\nCheckResult=2\r\nCheckResult=0\r\n[" + m_name +
                        "]\r\nInterval=9\r\nEnableTask=0");
    CTaskRecord record;
    Load(record);
    EXPECT_EQ(record.m_enableTask, 1);
    EXPECT_EQ(record.m_server, "  web ");
    EXPECT_EQ(record.m_port, 8080);
    EXPECT_EQ(record.m_interval, 3) << "keys of a duplicate section stay unseen";
    EXPECT_EQ(record.m_checkResult, 2);
    record.m_checkResult = 3;
    // ReadResult takes the first ReusltDescription and the first CheckResult, 2, not the later
    // duplicate 0.
    ASSERT_TRUE(record.ReadResult());
    EXPECT_EQ(record.m_resultText, "first");
    EXPECT_EQ(record.m_checkResult, 2);
}

}  // namespace
