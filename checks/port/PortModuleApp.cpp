#include "PortModuleApp.h"

#include "checks/port/PortCheck.h"
#include "checks/port/PortTaskRecord.h"
#include "modulekit/exit_codes.h"

CPortModuleApp::CPortModuleApp() : CCheckModuleApp(kPortIdentity) {}

int CPortModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CPortTaskRecord, CPortCheck>(taskName);
}

int CPortModuleApp::EditTask(const std::string& taskName) {
    // A task that cannot be loaded is refused before any dialog.
    CPortTaskRecord record;
    record.m_taskName = taskName;
    if (!record.Load()) {
        return kExitTaskNotLoadable;
    }
    return CCheckModuleApp::EditTask(taskName);
}
