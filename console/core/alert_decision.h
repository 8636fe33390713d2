#pragma once

// After each run the console decides which alerts the result raises: a notification mail, the
// looping alarm sound and an external program. The task's CurrentAction (1 while it is in
// trouble) carries the state from one run to the next.

#include "console/core/DateTime.h"

#include <functional>
#include <string>
#include <string_view>

class CCategoryTable;
class CTaskRecord;

// Bits of TroubleAction, the task's alert mask (default 14: failure mail, recovery mail, alarm).
inline constexpr int kWarningMail = 1;
inline constexpr int kFailureMail = 2;
inline constexpr int kRecoveryMail = 4;
inline constexpr int kSoundAlarm = 8;
inline constexpr int kRunProgram = 16;

// The settings value naming the external program of tasks that have none of their own.
inline constexpr std::string_view kDefaultProgramValue = "DefaultProgramFile";

// The sounding alarms, which worker threads change while the alarm timer reads them; an
// implementation serialises access itself.
class AlarmRegistry {
public:
    virtual ~AlarmRegistry() = default;
    // Lists the task as sounding (empty soundFile: the default alarm); a task already listed
    // only sounds again. Returns how many sound.
    virtual int AddAlarm(const std::string& taskName, const std::string& soundFile) = 0;
    // Ends the task's alarm; an unknown name changes nothing.
    virtual void RemoveAlarm(const std::string& taskName) = 0;
};

// What the decision starts, replaceable so the decision can be watched without processes.
struct AlertHooks {
    // Spools a composed mail and starts the mail sender; true when the mail was handed over.
    std::function<bool(const std::string& sender, const std::string& recipients,
                       const std::string& subject, const std::string& body, int level)>
        startMailSender;
    // Starts the external program from its command line; true when it started.
    std::function<bool(const std::string& commandLine)> startProgram;
    // The local time that a mail's "%DATE%" shows.
    std::function<DateTime()> now;

    // The real mail sender, process start and clock.
    AlertHooks();
};

// The external program's command line: the task's own, else the settings default; empty when
// neither is set.
std::string ExternalProgramText(const CTaskRecord& record);
// Starts the command line (split as a C runtime would, no shell) without waiting; the child is
// reaped when it ends. False when the line is empty or nothing could be started.
bool StartExternalProgram(const std::string& commandLine);

// Raises the alerts of the run whose CheckResult is final and updates CurrentAction. Returns true
// when a mail was handed to the mail sender; every failure is silent.
bool DecideAlerts(CTaskRecord& record, const CCategoryTable& categories, AlarmRegistry& alarms,
                  const AlertHooks& hooks = AlertHooks());
