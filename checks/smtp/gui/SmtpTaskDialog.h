#pragma once

// The SMTP task's property dialog: the mail server dialog with the authentication switch.

#include "checks/mailcheck/gui/MailTaskDialog.h"

class CSmtpTaskRecord;
struct ModuleGuiRequest;

class CSmtpTaskDialog : public CMailTaskDialog {
    Q_OBJECT
public:
    explicit CSmtpTaskDialog(QWidget* parent = nullptr);
};

// Copies the edited values from the record into the dialog, and back.
void CopyRecordToDialog(const CSmtpTaskRecord& record, CSmtpTaskDialog& dialog);
void CopyDialogToRecord(const CSmtpTaskDialog& dialog, CSmtpTaskRecord& record);

// Shows the dialog for the request's task: a new task starts from the dialog's defaults, an
// existing one from record; OK copies the values into record. Returns kGuiAccepted or
// kGuiCancelled. Needs a running QApplication.
int RunSmtpTaskDialog(const ModuleGuiRequest& request, CSmtpTaskRecord& record);
