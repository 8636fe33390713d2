/*
 * Builds the SMTP dialog on the mail dialog base, giving it its page title, default port 25 and a
 * true flag, and moves values between record and dialog: first the common block through the shared
 * helpers, then server, port, the authentication switch and the credentials. RunSmtpTaskDialog
 * hands both to RunTaskDialog.
 */
#include "checks/smtp/gui/SmtpTaskDialog.h"

#include "checks/smtp/SmtpTaskRecord.h"
#include "modulekit/gui/task_dialog_run.h"
#include "modulekit/module_gui.h"

CSmtpTaskDialog::CSmtpTaskDialog(QWidget* parent)
    : CMailTaskDialog({QStringLiteral("SMTP の基本設定"), 25, true}, parent) {}

void CopyRecordToDialog(const CSmtpTaskRecord& record, CSmtpTaskDialog& dialog) {
    CopyCommonRecordToDialog(record, dialog);
    dialog.m_server = record.m_server;
    dialog.m_port = static_cast<std::uint32_t>(record.m_port);
    // Any non-zero stored flag shows as switched on.
    dialog.m_useAuth = record.m_useSmtpAuth != 0;
    dialog.m_account = record.m_account;
    dialog.m_password = record.m_password;
}

void CopyDialogToRecord(const CSmtpTaskDialog& dialog, CSmtpTaskRecord& record) {
    CopyCommonDialogToRecord(dialog, record);
    record.m_server = dialog.m_server;
    record.m_port = static_cast<int>(dialog.m_port);
    // Written back as exactly 1 or 0, so a loaded value such as 7 becomes 1 after an OK.
    record.m_useSmtpAuth = dialog.m_useAuth ? 1 : 0;
    record.m_account = dialog.m_account;
    record.m_password = dialog.m_password;
}

int RunSmtpTaskDialog(const ModuleGuiRequest& request, CSmtpTaskRecord& record) {
    return RunTaskDialog<CSmtpTaskDialog>(request, record);
}
