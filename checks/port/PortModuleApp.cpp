/*
 * Ties the port module program to the port task record and check: running, creating and editing a
 * task each go through the shared module templates.
 */
#include "PortModuleApp.h"

#include "checks/port/PortCheck.h"
#include "checks/port/PortTaskRecord.h"

CPortModuleApp::CPortModuleApp() : CCheckModuleApp(kPortIdentity) {}

int CPortModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CPortTaskRecord, CPortCheck>(taskName);
}

int CPortModuleApp::NewTask(const std::string& taskName) {
    // true marks a new task; EditTask passes false for an existing one.
    return EditModuleTask<CPortTaskRecord>(*this, taskName, true);
}

int CPortModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CPortTaskRecord>(*this, taskName, false);
}
