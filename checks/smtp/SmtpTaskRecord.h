#pragma once

#include <string>

// One SMTP task: its section of the task data file with the common keys and the authentication
// keys of the SMTP category, and the outcome of a run.
class CSmtpTaskRecord {
public:
    virtual ~CSmtpTaskRecord() = default;

    // Reads the section named by m_taskName; false when the name is empty or a required key is
    // missing or empty (fields read before it keep their new values).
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
    int m_port = 25;
    int m_retryCount = 0;
    int m_troubleAction = 14;
    std::string m_otherAccount;
    std::string m_otherAlarm;
    std::string m_otherProgram;
    int m_useSmtpAuth = 0;   // non-zero: log in with the account and password, even empty ones
    std::string m_account;   // plain in memory, scrambled on disk
    std::string m_password;  // plain in memory, scrambled on disk
    std::string m_resultText;
    int m_checkResult = 3;
};
