/*
 * Declares the HTTP module program on CCheckModuleApp, overriding its run, new-task and edit-task
 * entries.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The HTTP module program.
class CHttpModuleApp : public CCheckModuleApp {
public:
    CHttpModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
