/*
 * Binds the SMTP record and check types to the module framework; new and edit share
 * EditModuleTask, differing only in its flag.
 */
#include "checks/smtp/SmtpModuleApp.h"

#include "checks/smtp/SmtpCheck.h"
#include "checks/smtp/SmtpTaskRecord.h"

CSmtpModuleApp::CSmtpModuleApp() : CCheckModuleApp(kSmtpIdentity) {}

int CSmtpModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CSmtpTaskRecord, CSmtpCheck>(taskName);
}

int CSmtpModuleApp::NewTask(const std::string& taskName) {
    return EditModuleTask<CSmtpTaskRecord>(*this, taskName, true);
}

int CSmtpModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CSmtpTaskRecord>(*this, taskName, false);
}
