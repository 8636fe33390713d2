/*
 * Routes the module program's run, new-task and edit-task entries to the shared templates, typed
 * with the HTTP record and check.
 */
#include "checks/http/HttpModuleApp.h"

#include "checks/http/HttpCheck.h"
#include "checks/http/HttpTaskRecord.h"

CHttpModuleApp::CHttpModuleApp() : CCheckModuleApp(kHtmlIdentity) {}

int CHttpModuleApp::RunTask(const std::string& taskName) {
    return RunModuleTask<CHttpTaskRecord, CHttpCheck>(taskName);
}

// NewTask and EditTask differ only in the third argument: true here, false below.
int CHttpModuleApp::NewTask(const std::string& taskName) {
    return EditModuleTask<CHttpTaskRecord>(*this, taskName, true);
}

int CHttpModuleApp::EditTask(const std::string& taskName) {
    return EditModuleTask<CHttpTaskRecord>(*this, taskName, false);
}
