/*
 * Connects the FTP module to the module framework: RunTask pairs CFtpTaskRecord with CFtpCheck,
 * and new and edit share EditModuleTask, differing only in its flag.
 */
#include "checks/ftp/FtpModuleApp.h"

#include "checks/ftp/FtpCheck.h"
#include "checks/ftp/FtpTaskRecord.h"

CFtpModuleApp::CFtpModuleApp() : CCheckModuleApp(kFtpIdentity) {}

int CFtpModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CFtpTaskRecord, CFtpCheck>(taskName);
}

int CFtpModuleApp::NewTask(const std::string& taskName) {
    return EditModuleTask<CFtpTaskRecord>(*this, taskName, true);
}

int CFtpModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CFtpTaskRecord>(*this, taskName, false);
}
