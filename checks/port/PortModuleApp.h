/*
 * Declares the port module program, which answers run, new-task and edit-task requests.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The port module program.
class CPortModuleApp : public CCheckModuleApp {
public:
    CPortModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
