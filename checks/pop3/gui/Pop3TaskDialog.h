#pragma once

// The POP3 task's property dialog: the mail server dialog whose credentials are always used.

#include "checks/mailcheck/gui/MailTaskDialog.h"

class CPop3TaskRecord;
struct ModuleGuiRequest;

class CPop3TaskDialog : public CMailTaskDialog {
    Q_OBJECT
public:
    explicit CPop3TaskDialog(QWidget* parent = nullptr);
};

// Copies the edited values from the record into the dialog, and back.
void CopyRecordToDialog(const CPop3TaskRecord& record, CPop3TaskDialog& dialog);
void CopyDialogToRecord(const CPop3TaskDialog& dialog, CPop3TaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunPop3TaskDialog(const ModuleGuiRequest& request, CPop3TaskRecord& record);
