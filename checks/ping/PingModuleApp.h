/*
 * Declares the ping module program, which answers run, new-task and edit-task requests.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The ping module program.
class CPingModuleApp : public CCheckModuleApp {
public:
    CPingModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
