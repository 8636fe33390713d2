#pragma once

// What every module's task dialog shares with its record: the common fields, copied one for
// one, and the run of the dialog on a request.

#include "modulekit/gui/TaskDialogBase.h"
#include "modulekit/module_gui.h"

#include <cstdint>

// EnableTask, Interval, RetryCount, TroubleAction and the three "other" texts.
template <class Record>
void CopyCommonRecordToDialog(const Record& record, CTaskDialogBase& dialog) {
    dialog.m_enableTask = record.m_enableTask != 0;
    dialog.m_interval = static_cast<std::uint32_t>(record.m_interval);
    dialog.m_retryCount = static_cast<std::uint32_t>(record.m_retryCount);
    dialog.m_troubleAction = record.m_troubleAction;
    dialog.m_otherAccount = record.m_otherAccount;
    dialog.m_otherAlarm = record.m_otherAlarm;
    dialog.m_otherProgram = record.m_otherProgram;
}

template <class Record>
void CopyCommonDialogToRecord(const CTaskDialogBase& dialog, Record& record) {
    record.m_enableTask = dialog.m_enableTask ? 1 : 0;
    record.m_interval = static_cast<int>(dialog.m_interval);
    record.m_retryCount = static_cast<int>(dialog.m_retryCount);
    record.m_troubleAction = dialog.m_troubleAction;
    record.m_otherAccount = dialog.m_otherAccount;
    record.m_otherAlarm = dialog.m_otherAlarm;
    record.m_otherProgram = dialog.m_otherProgram;
}

// Shows a Dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record (through CopyRecordToDialog); OK copies the values back (through
// CopyDialogToRecord). Returns kGuiAccepted or kGuiCancelled. Needs a running QApplication.
template <class Dialog, class Record>
int RunTaskDialog(const ModuleGuiRequest& request, Record& record) {
    Dialog dialog;
    dialog.m_taskName = request.taskName;
    if (!request.isNewTask) {
        CopyRecordToDialog(record, dialog);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return kGuiCancelled;
    }
    CopyDialogToRecord(dialog, record);
    return kGuiAccepted;
}
