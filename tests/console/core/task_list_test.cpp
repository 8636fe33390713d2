/*
 * Tests CTaskList, which reads a list file of task names with a count and builds one CTaskRecord
 * per name from the data file. Load(true) keeps only enabled tasks and Load(false) keeps every
 * index. Save rewrites the list from m_names, Remove drops a name and its data section, and Clear
 * empties both vectors. The fixture writes both files through the platform profile calls, then
 * checks the list file key by key and the data file by section. The last test gives a hand-written
 * list file to show how its keys are matched.
 */
#include "console/core/TaskList.h"
#include "console/core/stored_value.h"
#include "tests/console/core/core_fixture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each helper is static and works only on the files named by ListFile and the fixture's Put, so
// tests share no state beyond those files.
class TaskList : public console_test::CoreTest {
protected:
    // Writes the list file and one section per task with its EnableTask.
    static void WriteTasks(const std::vector<std::pair<std::string, int>>& tasks) {
        // TaskCount comes first because Load reads nothing without it, as
        // MissingFileOrCountLoadsNothing shows.
        ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName", "TaskCount",
                                                 std::to_string(tasks.size())));
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName",
                                                     "Name" + std::to_string(i), tasks[i].first));
            // The task name doubles as the data file's section name, so each Put lands in that
            // task's own section.
            Put(tasks[i].first, "EnableTask", std::to_string(tasks[i].second));
            // A Server value derived from the name lets a test see that a record was filled from
            // the right section.
            Put(tasks[i].first, "Server", tasks[i].first + ".example.jp");
        }
    }
    static std::string ListValue(const std::string& key) {
        // The "<absent>" default tells a deleted key apart from one stored as an empty value.
        return platform::ReadProfileString(ListFile(), "TaskName", key, "<absent>");
    }
    static std::vector<std::string> RecordNames(const CTaskList& list) {
        std::vector<std::string> names;
        for (const auto& record : list.m_records) {
            names.push_back(record->m_taskName);
        }
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(TaskList, LoadsEnabledOnlyOrAllInListOrder) {
    WriteTasks({{"A", 1}, {"B", 0}, {"C", 1}});
    CTaskList list;
    // The return value counts the records built, so 2 here means B, with EnableTask 0, was
    // skipped.
    EXPECT_EQ(list.Load(true), 2);
    EXPECT_EQ(list.m_names, (Names{"A", "C"}));
    EXPECT_EQ(RecordNames(list), (Names{"A", "C"}));
    EXPECT_EQ(list.m_records[1]->m_server, "C.example.jp");
    // Loading again on the same object replaces the earlier contents: three names, not five.
    EXPECT_EQ(list.Load(false), 3);
    EXPECT_EQ(list.m_names, (Names{"A", "B", "C"}));
    EXPECT_EQ(RecordNames(list), (Names{"A", "B", "C"}));
    EXPECT_EQ(list.m_records[1]->m_enableTask, 0);
}

TEST_F(TaskList, MissingFileOrCountLoadsNothing) {
    CTaskList list;
    EXPECT_EQ(list.Load(false), 0);
    ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName", "Name0", "A"));
    // Names without a TaskCount key still load nothing and leave no records.
    EXPECT_EQ(list.Load(false), 0);
    EXPECT_TRUE(list.m_records.empty());
}

TEST_F(TaskList, MissingNameGivesAnEmptyRecordOnlyWhenLoadingAll) {
    WriteTasks({{"A", 1}, {"B", 1}});
    ASSERT_TRUE(platform::DeleteProfileKey(ListFile(), "TaskName", "Name0"));
    CTaskList list;
    // A missing NameN key still takes its index when loading all, giving an empty name whose
    // record has the default EnableTask of 0.
    EXPECT_EQ(list.Load(false), 2);
    EXPECT_EQ(list.m_names, (Names{"", "B"}));
    EXPECT_EQ(list.m_records[0]->m_enableTask, 0);
    EXPECT_EQ(list.Load(true), 1);
    EXPECT_EQ(list.m_names, (Names{"B"}));
}

TEST_F(TaskList, DamagedHugeCountIsHeldToTheFixedLimit) {
    WriteTasks({{"A", 1}, {"B", 1}});
    ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName", "TaskCount", "2147483647"));
    CTaskList list;
    // The stored count of 2147483647 is cut to kMostListEntries, and every index past Name1 loads
    // as an empty name.
    EXPECT_EQ(list.Load(false), static_cast<int>(kMostListEntries));
    EXPECT_EQ(list.m_names[0], "A");
    EXPECT_EQ(list.m_names[1], "B");
    EXPECT_EQ(list.m_names.back(), "");
    // When only enabled tasks are loaded, the empty names from the cut count are dropped, leaving
    // A and B.
    EXPECT_EQ(list.Load(true), 2);
}

TEST_F(TaskList, GapsInTheNamesKeepTheLaterTasks) {
    WriteTasks({{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}});
    ASSERT_TRUE(platform::DeleteProfileKey(ListFile(), "TaskName", "Name1"));
    ASSERT_TRUE(platform::DeleteProfileKey(ListFile(), "TaskName", "Name2"));
    CTaskList list;
    // Two deleted names do not end the load early: indexes 1 and 2 become empty names and D still
    // loads at index 3.
    ASSERT_EQ(list.Load(false), 4);
    EXPECT_EQ(list.m_names, (Names{"A", "", "", "D"}));
    EXPECT_EQ(RecordNames(list), (Names{"A", "", "", "D"}));
    EXPECT_EQ(list.m_records[3]->m_server, "D.example.jp");
    // Checking runs D; the empty names are no tasks.
    CTaskList enabled;
    EXPECT_EQ(enabled.Load(true), 2);
    EXPECT_EQ(enabled.m_names, (Names{"A", "D"}));
    // A new task's save keeps D where it was.
    Put("E", "EnableTask", "1");
    list.m_names.push_back("E");
    ASSERT_TRUE(list.Save());
    // Save writes m_names by position, so the appended E becomes index 4 and TaskCount 5.
    EXPECT_EQ(ListValue("TaskCount"), "5");
    EXPECT_EQ(ListValue("Name3"), "D");
    EXPECT_EQ(ListValue("Name4"), "E");
    CTaskList reloaded;
    EXPECT_EQ(reloaded.Load(true), 3);
    EXPECT_EQ(reloaded.m_names, (Names{"A", "D", "E"}));
}

TEST_F(TaskList, RemoveOfAMissingNameTouchesNoFile) {
    WriteTasks({{"A", 1}, {"B", 1}});
    // Both files are read in full so any rewrite, even one with identical content, would be caught
    // byte for byte.
    const std::string listBefore = testing_support::ReadFile(ListFile());
    const std::string dataBefore = testing_support::ReadFile(DataFile());
    CTaskList list;
    list.Load(false);
    list.Remove("Z");
    list.Remove("a");  // names compare exactly
    EXPECT_EQ(list.m_names, (Names{"A", "B"}));
    EXPECT_EQ(testing_support::ReadFile(ListFile()), listBefore);
    EXPECT_EQ(testing_support::ReadFile(DataFile()), dataBefore);
}

TEST_F(TaskList, RemoveOfAMiddleNameRenumbersAndDeletesItsSection) {
    WriteTasks({{"A", 1}, {"B", 0}, {"C", 1}});
    CTaskList list;
    list.Load(false);
    // B sits in the middle, so removing it checks that C moves from Name1 down to Name0 and the
    // stale Name2 key is deleted.
    list.Remove("B");
    EXPECT_EQ(list.m_names, (Names{"A", "C"}));
    EXPECT_EQ(RecordNames(list), (Names{"A", "C"}));
    EXPECT_EQ(ListValue("TaskCount"), "2");
    EXPECT_EQ(ListValue("Name0"), "A");
    EXPECT_EQ(ListValue("Name1"), "C");
    EXPECT_EQ(ListValue("Name2"), "<absent>");
    const auto data = platform::LoadProfile(DataFile());
    // Removing a name that has a record also deletes that task's data section, while the other
    // sections stay.
    EXPECT_FALSE(data->HasSection("B"));
    EXPECT_TRUE(data->HasSection("A"));
    EXPECT_TRUE(data->HasSection("C"));
}

TEST_F(TaskList, RemoveOfANameWithoutRecordOnlyDropsTheName) {
    WriteTasks({{"A", 1}, {"B", 0}});
    CTaskList list;
    list.Load(true);  // B has a name in the file but no record here
    list.m_names.push_back("B");
    list.Remove("B");
    EXPECT_EQ(list.m_names, (Names{"A"}));
    // With no record for B, only the name list is rewritten and B's data section stays.
    EXPECT_TRUE(platform::LoadProfile(DataFile())->HasSection("B"));
    EXPECT_EQ(ListValue("TaskCount"), "1");
}

TEST_F(TaskList, AppendedNameIsSavedUnderTheNextIndex) {
    WriteTasks({{"A", 1}, {"B", 1}});
    CTaskList list;
    list.Load(false);
    // A non-ASCII name checks that Save and Load keep multibyte text unchanged.
    list.m_names.push_back("新しいタスク");
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(ListValue("TaskCount"), "3");
    EXPECT_EQ(ListValue("Name2"), "新しいタスク");
    CTaskList reloaded;
    EXPECT_EQ(reloaded.Load(false), 3);
    EXPECT_EQ(reloaded.m_names.back(), "新しいタスク");
}

TEST_F(TaskList, SaveDropsStaleNamesBeyondTheList) {
    WriteTasks({{"A", 1}, {"B", 1}, {"C", 1}});
    CTaskList list;
    // A fresh list given one name shows that Save deletes every NameN key past the new count, not
    // just the last one.
    list.m_names = {"C"};
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(ListValue("TaskCount"), "1");
    EXPECT_EQ(ListValue("Name0"), "C");
    EXPECT_EQ(ListValue("Name1"), "<absent>");
    EXPECT_EQ(ListValue("Name2"), "<absent>");
}

TEST_F(TaskList, ClearWaitsForARunningRecord) {
    WriteTasks({{"A", 1}});
    CTaskList list;
    ASSERT_EQ(list.Load(true), 1);
    CTaskRecord* record = list.m_records[0].get();
    record->SetRunState(TaskRunState::Running);
    std::atomic<bool> workerDone{false};
    // The sleep makes Clear start while the record is still Running, so a Clear that did not wait
    // would find workerDone false.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        record->m_resultText = "done";
        workerDone.store(true);
        // Nothing touches the record after Finished, since Clear may free it as soon as it sees
        // that state.
        record->SetRunState(TaskRunState::Finished);  // last touch of the record
    });
    list.Clear();
    EXPECT_TRUE(workerDone.load());
    EXPECT_TRUE(list.m_records.empty());
    EXPECT_TRUE(list.m_names.empty());
    worker.join();
}

}  // namespace

namespace {

// The list section is read in one pass: names in any letter case, the first of duplicates, and
// other spellings of an index never taken for it.
TEST_F(TaskList, ListKeysAreMatchedAsSingleReadsWouldMatchThem) {
    for (const char* task : {"A", "B", "C", "D"}) {
        Put(task, "EnableTask", "1");
    }
    // TASKCOUNT=4 wins over the later TaskCount=1, name0=A over Name0=X, and " B " is trimmed.
    // Name02 and Name+3 are not read as indexes 2 and 3, and Z sits in a second section that is
    // never read, so index 2 is empty.
    testing_support::WriteFile(ListFile(),
                               "[TaskName]\nTASKCOUNT=4\nname0=A\nName0=X\nNAME1 = B \n"
                               "Name02=Y\nName+3=Y\nName3=D\nTaskCount=1\n[taskname]\nName2=Z\n");
    CTaskList list;
    EXPECT_EQ(list.Load(false), 4);
    EXPECT_EQ(list.m_names, (Names{"A", "B", "", "D"}));
    EXPECT_EQ(RecordNames(list), (Names{"A", "B", "", "D"}));
}

}  // namespace
