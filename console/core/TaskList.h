#pragma once

// The task names in the order of the task list file, with the records loaded for them.

#include "console/core/TaskRecord.h"

#include <memory>
#include <string>
#include <vector>

class CTaskList {
public:
    CTaskList() = default;
    // Clear: waits for records still running.
    virtual ~CTaskList();
    CTaskList(const CTaskList&) = delete;
    CTaskList& operator=(const CTaskList&) = delete;

    // Empties the list, then loads every listed task, or only the enabled ones; a missing name
    // is a record with an empty name, which is never enabled. Returns the number of names
    // loaded; a missing file loads none.
    int Load(bool enabledOnly);
    // Deletes every record, each once it no longer runs, and empties both lists.
    void Clear();
    // Rewrites the task list file from m_names in one replacement; false when it cannot be
    // written (callers may ignore it).
    bool Save();
    // Deletes the task's section, record and name, then saves. A name not in the list (exact
    // comparison) changes nothing.
    void Remove(const std::string& taskName);

    // Filled together by Load; a new task's name is appended to m_names alone, then Save.
    std::vector<std::string> m_names;
    std::vector<std::unique_ptr<CTaskRecord>> m_records;
};
