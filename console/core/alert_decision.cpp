/*
 * Turns a finished run's CheckResult and the task's TroubleAction mask into alerts, and keeps
 * CurrentAction as the trouble state between runs. DecideAlerts picks at most one mail level. It
 * may start the external program and change the AlarmRegistry directly. The mail itself is
 * composed and handed over only at the end, through the hooks.
 */
#include "console/core/alert_decision.h"

#include "common/registry_access.h"
#include "console/core/TaskRecord.h"
#include "console/core/alert_mail.h"
#include "platform/process.h"

#include <optional>

namespace {

// CheckResult values of a finished run; any other value raises nothing.
constexpr int kFailure = 0;
constexpr int kSuccess = 1;
constexpr int kWarning = 2;

}  // namespace

AlertHooks::AlertHooks()
    : startMailSender(StartMailSender), startProgram(StartExternalProgram), now(DateTime::Now) {}

std::string ExternalProgramText(const CTaskRecord& record) {
    if (!record.m_otherProgram.empty()) {
        return record.m_otherProgram;
    }
    return ReadRegString(kDefaultProgramValue, "");
}

bool StartExternalProgram(const std::string& commandLine) {
    return platform::StartDetached(std::string_view(commandLine));
}

bool DecideAlerts(CTaskRecord& record, const CCategoryTable& categories, AlarmRegistry& alarms,
                  const AlertHooks& hooks) {
    const int mask = record.m_troubleAction;
    const bool inTrouble = record.m_currentAction != 0;
    std::optional<int> mailLevel;
    switch (record.m_checkResult) {
        case kFailure:
            // Mail and program fire only on the first failure; with mask 14, a second failure in a
            // row sends no mail but still re-sounds the alarm.
            if (!inTrouble) {
                if ((mask & kFailureMail) != 0) {
                    mailLevel = kAlertFailure;
                }
                if ((mask & kRunProgram) != 0) {
                    const std::string program = ExternalProgramText(record);
                    if (!program.empty() && hooks.startProgram) {
                        hooks.startProgram(program);
                    }
                }
            }
            if ((mask & kSoundAlarm) != 0) {
                alarms.AddAlarm(record.m_taskName, record.m_otherAlarm);
            }
            // Set even when the mask raises nothing, so a later success can still send a recovery
            // mail.
            record.m_currentAction = 1;
            break;
        case kSuccess:
            if (inTrouble) {
                if ((mask & kRecoveryMail) != 0) {
                    mailLevel = kAlertRecovery;
                }
                if ((mask & kSoundAlarm) != 0) {
                    alarms.RemoveAlarm(record.m_taskName);
                }
            }
            record.m_currentAction = 0;
            break;
        // Warnings leave CurrentAction as it is, so a warning neither starts nor ends trouble.
        case kWarning:
            if ((mask & kWarningMail) != 0) {
                mailLevel = kAlertWarning;
            }
            break;
        default:
            // A cancelled run or none at all says nothing about the target.
            break;
    }
    // Without a mail sender hook, the mask and state changes above still take effect.
    if (!mailLevel || !hooks.startMailSender) {
        return false;
    }
    const std::string sender = ReadMailFrom();
    const std::string recipients = ResolveRecipients(record);
    const std::string subject = BuildMailSubject(*mailLevel);
    const std::string body =
        BuildMailBody(record, categories, hooks.now ? hooks.now() : DateTime::Now());
    return hooks.startMailSender(sender, recipients, subject, body, *mailLevel);
}
