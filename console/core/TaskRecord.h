#pragma once

// One monitoring task as the console holds it: its section of the task data file, the run state
// of the scheduler and the texts the views, the log and the alert mail show.

#include "console/core/DateTime.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCategoryTable;
namespace platform {
class ProfileDocument;
}

enum class TaskRunState { Idle, Running, Finished };

class CTaskRecord {
public:
    CTaskRecord() = default;
    virtual ~CTaskRecord() = default;
    CTaskRecord(const CTaskRecord&) = delete;
    CTaskRecord& operator=(const CTaskRecord&) = delete;

    // Reads the section named by m_taskName, every missing key as its default; false only for an
    // empty name. The second form reads from an already loaded task data file.
    bool LoadTask();
    bool LoadTask(const platform::ProfileDocument& data);
    // Writes every common key in one replacement of the file, under the write-data lock; false
    // for an empty or unstorable name or when the file cannot be written. The lock is free again
    // on return in every case.
    bool SaveTask();
    // Saves every record as SaveTask does, in one replacement of the file under one hold of the
    // lock: a tick that starts or ends many runs writes the file once. False as SaveTask, for
    // any record; then nothing is written.
    static bool SaveTasks(const std::vector<CTaskRecord*>& records);
    // Removes the task's section; false for an empty name or when the file cannot be written.
    bool DeleteSection();
    // Takes the result text and code a module run wrote back; false for an empty name.
    bool ReadResult();

    // Start: start tick := now, end tick := 0. End: end tick := now.
    void StartTick();
    void EndTick();
    // Milliseconds of the run, or -1 when either tick was not measured.
    int ExecTime() const;
    // The moment from which the task is due; the second form takes "now" from the caller.
    DateTime NextDueTime() const;
    DateTime NextDueTime(const DateTime& now) const;
    // Index of m_category among the installed categories, or -1.
    int CategoryIndex(const CCategoryTable& categories) const;

    // Texts: the result text or, with letter, its one-letter code.
    std::string ResultText(bool letter = false) const;
    // "N/A" unless m_lastExecDT is valid.
    std::string LastExecText(std::string_view format = "%Y-%m-%d %H:%M:%S") const;
    std::string ExecTimeText() const;
    std::string PortText() const;
    std::string IntervalText() const;
    std::string EnableText() const;
    // "ERROR" when the category is not installed.
    std::string CategoryNameText(const CCategoryTable& categories) const;
    // The run's result text without line breaks.
    std::string DetailText() const;
    // Row image of the task list: categories 1..n, failure n + 2.
    int ImageIndex(const CCategoryTable& categories) const;

    // A worker thread writes the record's run fields, then the run state (release); a reader
    // that sees Finished (acquire) sees those fields too.
    TaskRunState RunState() const { return m_runState.load(std::memory_order_acquire); }
    void SetRunState(TaskRunState state) { m_runState.store(state, std::memory_order_release); }

    std::uint32_t m_startTick = 0;  // 0 = not measured
    std::uint32_t m_endTick = 0;
    std::string m_resultText;
    int m_enableTask = 0;
    std::string m_taskName;
    int m_category = 1;
    std::string m_server = "Localhost";
    int m_port = -1;     // -1 = none
    int m_interval = 3;  // minutes
    int m_retryCount = 0;
    int m_timeOut = 30;  // seconds
    int m_checkResult = -1;
    DateTime m_lastExecDT;
    int m_troubleAction = 14;
    int m_currentAction = 0;
    std::string m_otherAccount;
    std::string m_otherAlarm;
    std::string m_otherProgram;
    std::string m_description;
    std::string m_taskPassword;  // plain in memory, scrambled on disk

private:
    void WriteSection(platform::ProfileDocument& document) const;

    std::atomic<TaskRunState> m_runState{TaskRunState::Idle};
};
