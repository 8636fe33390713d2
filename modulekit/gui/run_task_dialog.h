#pragma once

// The dialog modes' common run of a module's task dialog.

#include "modulekit/module_gui.h"

#include <QDialog>

// Shows Dialog for the request's task: a new task starts from the dialog's defaults, an existing
// one from record; OK copies the values into record. CopyRecordToDialog and CopyDialogToRecord
// are found beside Dialog. Returns kGuiAccepted or kGuiCancelled. Needs a running QApplication.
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
