/*
 * The SMTP module program, overriding the base's run, new-task and edit-task entry points.
 */
#pragma once

#include "modulekit/ModuleApp.h"

// The SMTP module program.
class CSmtpModuleApp : public CCheckModuleApp {
public:
    CSmtpModuleApp();

protected:
    int RunTask(const std::string& taskName) override;
    int NewTask(const std::string& taskName) override;
    int EditTask(const std::string& taskName) override;
};
