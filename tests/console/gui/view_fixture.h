/*
 * Gives task list view tests their own program directory (TempProgramDir) and a host object that
 * the view asks for the category table, the checking state and the running task list. A test adds
 * categories to the host with AddCategory, then uses WriteTasks to put task names in order into
 * the .kvl list file and one section per task into the .kvd data file. It then builds a CKVView on
 * m_host and reads the view back with Column. Paths come from m_dir.path() with the file name
 * appended directly, so that path is expected to end in a separator.
 */
#pragma once

// A program directory of the test's own with tasks written into its files, and the application
// data the task list view reads, held by the test.

#include "console/KVView.h"
#include "console/core/CategoryTable.h"
#include "console/core/TaskList.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace view_test {

// Answers the view's queries from fields the test sets directly. runningTaskList gives m_running
// only while m_checking is true, and null otherwise.
class TestHost : public KVViewHost {
public:
    const CCategoryTable& categories() const override { return m_categories; }
    bool isChecking() const override { return m_checking; }
    CTaskList* runningTaskList() override { return m_checking ? &m_running : nullptr; }

    CCategoryTable m_categories;
    bool m_checking = false;
    CTaskList m_running;
};

// Brace lists in the tests fill these fields in order, so {"lost", "x", 99} sets category 99.
// Otherwise the category is 2 and the port is "80".
struct TaskSpec {
    std::string name;
    std::string server;
    int category = 2;
    std::string port = "80";
};

class ViewTest : public ::testing::Test {
protected:
    std::string Dir() const { return m_dir.path(); }
    std::string DataFile() const { return Dir() + "korvanet.kvd"; }
    std::string ListFile() const { return Dir() + "korvanet.kvl"; }

    void AddCategory(std::uint32_t id, const std::string& name, const std::string& module,
                     const std::string& version = "1.0") {
        CCategoryRecord record;
        record.m_categoryId = id;
        record.m_categoryName = name;
        record.m_moduleName = module;
        record.m_moduleVersion = version;
        m_host.m_categories.Add(record);
    }
    // Writes the tasks into both files, in list order.
    void WriteTasks(const std::vector<TaskSpec>& tasks) {
        // TaskCount is written first, then Name0, Name1 and so on in list order. Each task's data
        // section gets EnableTask=1 and Interval=5 whatever the spec says. A failed ASSERT here
        // returns only from this helper; gtest still records the failure.
        ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName", "TaskCount",
                                                 std::to_string(tasks.size())));
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const TaskSpec& task = tasks[i];
            ASSERT_TRUE(platform::WriteProfileString(ListFile(), "TaskName",
                                                     "Name" + std::to_string(i), task.name));
            for (auto [key, value] : std::vector<std::pair<std::string, std::string>>{
                     {"EnableTask", "1"},
                     {"Category", std::to_string(task.category)},
                     {"Server", task.server},
                     {"Port", task.port},
                     {"Interval", "5"}}) {
                ASSERT_TRUE(platform::WriteProfileString(DataFile(), task.name, key, value));
            }
        }
    }
    // One text per view row, row 0 included; in these tests that row is the new-task row, so
    // rowCount is one more than the number of tasks.
    std::vector<QString> Column(const CKVView& view, int column) const {
        std::vector<QString> texts;
        for (int row = 0; row < view.rowCount(); ++row) {
            texts.push_back(view.CellText(row, column));
        }
        return texts;
    }

    // Declared before m_host, so the directory is destroyed after the host.
    testing_support::TempProgramDir m_dir{};
    TestHost m_host;
};

}  // namespace view_test
