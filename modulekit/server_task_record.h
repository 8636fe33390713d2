#pragma once

// Load and Save of the records whose section starts with the common keys of a task aimed at one
// server and port (the port, SMTP and POP3 categories). A Record has m_taskName, m_enableTask,
// m_server, m_loadedServer, m_interval, m_port, m_retryCount, m_troubleAction, m_otherAccount,
// m_otherAlarm and m_otherProgram.

#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/task_section.h"
#include "platform/profile.h"

// Reads EnableTask, Server, Interval, Port, RetryCount and TroubleAction (required, in this
// order: fields read before a missing one keep their new values), the three "other" texts, then
// the category's own keys through readOwn(section). False when the task name is empty or a
// required key is missing or empty.
template <class Record, class ReadOwn>
bool LoadServerTask(Record& record, ReadOwn readOwn) {
    if (record.m_taskName.empty()) {
        return false;
    }
    const TaskSectionReader section(record.m_taskName);
    if (!section.ReadRequired(kKeyEnableTask, &record.m_enableTask) ||
        !section.ReadRequired(kKeyServer, &record.m_server)) {
        return false;
    }
    record.m_loadedServer = record.m_server;
    if (!section.ReadRequired({{kKeyInterval, &record.m_interval},
                               {kKeyPort, &record.m_port},
                               {kKeyRetryCount, &record.m_retryCount},
                               {kKeyTroubleAction, &record.m_troubleAction}})) {
        return false;
    }
    section.ReadOtherTexts(&record.m_otherAccount, &record.m_otherAlarm, &record.m_otherProgram);
    readOwn(section);
    return true;
}

// Writes the common keys with Category = categoryId, then the category's own keys through
// writeOwn(document), in one replacement of the file. False when it cannot be written.
template <class Record, class WriteOwn>
bool SaveServerTask(const Record& record, int categoryId, WriteOwn writeOwn) {
    const std::string& name = record.m_taskName;
    if (!platform::ProfileDocument::IsStorableSection(name)) {
        return false;
    }
    return platform::EditProfile(TaskDataFilePath(), [&](platform::ProfileDocument& document) {
        document.Set(name, kKeyEnableTask, FormatLong(record.m_enableTask));
        document.Set(name, kKeyCategory, FormatLong(categoryId));
        document.Set(name, kKeyServer, record.m_server);
        // A task leaves its trouble state when its target changes; a new task has none.
        if (!record.m_loadedServer.empty() && record.m_loadedServer != record.m_server) {
            document.DeleteKey(name, kKeyCurrentAction);
        }
        document.Set(name, kKeyPort, FormatLong(record.m_port));
        document.Set(name, kKeyInterval, FormatLong(record.m_interval));
        document.Set(name, kKeyRetryCount, FormatLong(record.m_retryCount));
        document.Set(name, kKeyTroubleAction, FormatLong(record.m_troubleAction));
        SetOtherTexts(document, name, record.m_otherAccount, record.m_otherAlarm,
                      record.m_otherProgram);
        writeOwn(document);
        return true;
    });
}
