#pragma once

// A console of the test's own for the scheduler: a program directory with the real port module
// and the test module, the shared state, the task list view and the scheduler with a clock the
// test moves and ticks the test drives.

#include "console/KVApp.h"
#include "console/KVView.h"
#include "console/Scheduler.h"
#include "console/core/DateTime.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace scheduler_test {

inline constexpr std::uint32_t kPortCategory = 2;
inline constexpr std::uint32_t kFakeCategory = 50;

// A local time the test sets; safe from the worker threads.
class TestClock {
public:
    DateTime Now() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_now;
    }
    void Set(const DateTime& now) {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_now = now;
    }
    void AddMinutes(int minutes) { Set(Now().AddMinutes(minutes)); }

private:
    mutable std::mutex m_mutex;
    DateTime m_now = DateTime::FromParts(2030, 4, 1, 10, 0, 30);
};

using Keys = std::map<std::string, std::string>;

class SchedulerTest : public ::testing::Test {
protected:
    SchedulerTest() {
        std::error_code error;
        std::filesystem::copy_file(std::string(KV_PROGRAM_DIR) + "-tests/kv_fake_module",
                                   m_dir.path() + "kv_fake_module", error);
        EXPECT_FALSE(error) << error.message();
        AddCategory(kPortCategory, "ポート", "kvport");
        AddCategory(kFakeCategory, "テスト", "kv_fake_module");
    }

    void AddCategory(std::uint32_t id, const std::string& name, const std::string& module) {
        CCategoryRecord record;
        record.m_categoryId = id;
        record.m_categoryName = name;
        record.m_moduleName = module;
        m_state.categories().Add(record);
    }

    // Writes enabled tasks into both files, in list order; keys add to or replace the defaults.
    void WriteTasks(const std::vector<std::pair<std::string, Keys>>& tasks) {
        const std::string list = m_dir.path() + "korvanet.kvl";
        ASSERT_TRUE(platform::WriteProfileString(list, "TaskName", "TaskCount",
                                                 std::to_string(tasks.size())));
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            const auto& [name, keys] = tasks[i];
            ASSERT_TRUE(platform::WriteProfileString(list, "TaskName", "Name" + std::to_string(i),
                                                     name));
            Keys all{{"EnableTask", "1"},
                     {"Category", std::to_string(kFakeCategory)},
                     {"Server", "127.0.0.1"},
                     {"Interval", "5"}};
            for (const auto& [key, value] : keys) {
                all[key] = value;
            }
            for (const auto& [key, value] : all) {
                ASSERT_TRUE(platform::WriteProfileString(m_dir.DataFile(), name, key, value));
            }
        }
    }

    // Makes the view and the scheduler once the files are written.
    void MakeConsole() {
        m_view = std::make_unique<CKVView>(nullptr);
        m_scheduler = std::make_unique<CScheduler>(&m_state, m_view.get());
        m_scheduler->SetAutomaticTicks(false);
        m_scheduler->SetClock([this] { return m_clock.Now(); });
        m_scheduler->SetStatusSink([this](const QString& text) { m_statusTexts.push_back(text); });
    }

    void StartChecking() {
        m_scheduler->OnStartChecking();
        ASSERT_TRUE(m_state.isChecking());
    }

    CTaskRecord* Record(const std::string& name) {
        for (const auto& record : m_state.taskList().m_records) {
            if (record->m_taskName == name) {
                return record.get();
            }
        }
        return nullptr;
    }

    bool AllIdle() {
        for (const auto& record : m_state.taskList().m_records) {
            if (record->RunState() != TaskRunState::Idle) {
                return false;
            }
        }
        return true;
    }

    // Ticks (clock unmoved) until every run was collected; a guard ends a hang.
    void TickUntilIdle() {
        for (int i = 0; i < 6000 && !(AllIdle() && m_scheduler->workerCount() == 0); ++i) {
            m_scheduler->OnTick();
            platform::SleepMs(10);
        }
        ASSERT_TRUE(AllIdle());
    }

    std::string Stored(const std::string& task, const std::string& key) {
        return platform::ReadProfileString(m_dir.DataFile(), task, key, "<none>");
    }

    // Every line of every operation log written.
    std::vector<std::string> LogLines() {
        std::vector<std::string> lines;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_dir.path() + "log", error)) {
            std::ifstream file(entry.path());
            std::string line;
            while (std::getline(file, line)) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::vector<std::string> LogLinesOf(const std::string& task) {
        std::vector<std::string> found;
        for (const std::string& line : LogLines()) {
            if (line.find("\t" + task + "\t") != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    testing_support::TempProgramDir m_dir{"kvport"};
    CConsoleState m_state;
    TestClock m_clock;
    std::vector<QString> m_statusTexts;
    std::unique_ptr<CKVView> m_view;
    std::unique_ptr<CScheduler> m_scheduler;
};

}  // namespace scheduler_test
