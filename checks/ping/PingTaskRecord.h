#pragma once

#include <string>

// One ping task: its section of the task data file with the common keys and TimeOut (the ping
// category has no port: Port is always stored as -1), and the outcome of a run.
class CPingTaskRecord {
public:
    virtual ~CPingTaskRecord() = default;

    // Reads the section named by m_taskName; false when the name is empty or a required key is
    // missing or empty.
    bool Load();
    // Writes the section in one replacement of the file; false when it cannot be written.
    bool Save();
    // Stores the result text and code of a run; false when they cannot be written.
    bool WriteResult();

    int m_enableTask = 0;
    std::string m_taskName;
    std::string m_server = "Localhost";
    std::string m_loadedServer;  // as loaded, so Save can see a changed target
    int m_interval = 3;
    int m_retryCount = 3;  // echoes minus one
    int m_timeOut = 1;     // seconds to wait for each reply
    int m_troubleAction = 14;
    std::string m_otherAccount;
    std::string m_otherAlarm;
    std::string m_otherProgram;
    std::string m_resultText;
    int m_checkResult = 3;
};
