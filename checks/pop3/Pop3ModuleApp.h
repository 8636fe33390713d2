/*
 * Declares the POP3 module program, which answers run, new-task and edit-task requests.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The POP3 module program.
class CPop3ModuleApp : public CCheckModuleApp {
public:
    CPop3ModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
