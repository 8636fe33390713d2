/*
 * Builds the POP3 dialog on the shared mail dialog and copies values between it and the task
 * record. The common fields go through the shared helpers first, then the server, port, account
 * and password are copied directly.
 */
#include "checks/pop3/gui/Pop3TaskDialog.h"

#include "checks/pop3/Pop3TaskRecord.h"
#include "modulekit/gui/task_dialog_run.h"
#include "modulekit/module_gui.h"

CPop3TaskDialog::CPop3TaskDialog(QWidget* parent)
    : CMailTaskDialog({QStringLiteral("POP3 の基本設定"), 110, false}, parent) {}

void CopyRecordToDialog(const CPop3TaskRecord& record, CPop3TaskDialog& dialog) {
    CopyCommonRecordToDialog(record, dialog);
    dialog.m_server = record.m_server;
    // Stored ports from 0 to 65535 pass through the casts in both directions unchanged.
    dialog.m_port = static_cast<std::uint32_t>(record.m_port);
    dialog.m_account = record.m_account;
    dialog.m_password = record.m_password;
}

void CopyDialogToRecord(const CPop3TaskDialog& dialog, CPop3TaskRecord& record) {
    CopyCommonDialogToRecord(dialog, record);
    record.m_server = dialog.m_server;
    record.m_port = static_cast<int>(dialog.m_port);
    record.m_account = dialog.m_account;
    record.m_password = dialog.m_password;
}

int RunPop3TaskDialog(const ModuleGuiRequest& request, CPop3TaskRecord& record) {
    return RunTaskDialog<CPop3TaskDialog>(request, record);
}
