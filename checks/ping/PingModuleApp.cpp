/*
 * Ties the ping module program to the ping task record and check: running, creating and editing a
 * task each go through the shared module templates.
 */
#include "PingModuleApp.h"

#include "checks/ping/PingCheck.h"
#include "checks/ping/PingTaskRecord.h"

CPingModuleApp::CPingModuleApp() : CCheckModuleApp(kPingIdentity) {}

int CPingModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CPingTaskRecord, CPingCheck>(taskName);
}

int CPingModuleApp::NewTask(const std::string& taskName) {
    // true marks a new task; EditTask passes false for an existing one.
    return EditModuleTask<CPingTaskRecord>(*this, taskName, true);
}

int CPingModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CPingTaskRecord>(*this, taskName, false);
}
