/*
 * Ties the POP3 module program to the POP3 task record and check: running, creating and editing a
 * task each go through the shared module templates.
 */
#include "checks/pop3/Pop3ModuleApp.h"

#include "checks/pop3/Pop3Check.h"
#include "checks/pop3/Pop3TaskRecord.h"

CPop3ModuleApp::CPop3ModuleApp() : CCheckModuleApp(kPop3Identity) {}

int CPop3ModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CPop3TaskRecord, CPop3Check>(taskName);
}

int CPop3ModuleApp::NewTask(const std::string& taskName) {
    // true marks a new task; EditTask passes false for an existing one.
    return EditModuleTask<CPop3TaskRecord>(*this, taskName, true);
}

int CPop3ModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CPop3TaskRecord>(*this, taskName, false);
}
