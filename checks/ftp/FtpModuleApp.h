/*
 * Declares the run, new and edit entry points that CFtpModuleApp overrides from CCheckModuleApp.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The FTP module program.
class CFtpModuleApp : public CCheckModuleApp {
public:
    CFtpModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
