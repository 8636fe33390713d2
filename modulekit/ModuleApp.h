#pragma once

#include "modulekit/exit_codes.h"
#include "modulekit/module_identity.h"

#include <string>
#include <string_view>

// The one application object of a check module: each start performs the one action its switches
// ask for and ends with that action's exit code. Modules derive from it and supply the run and
// the task dialog.
class CCheckModuleApp {
public:
    explicit CCheckModuleApp(const ModuleIdentity& identity);
    virtual ~CCheckModuleApp();

    // Does the whole work; always false, as the program ends right after it.
    bool InitInstance(int argc, const char* const* argv);
    // The process exit code.
    int ExitInstance() const { return m_exitCode; }

    const ModuleIdentity& identity() const { return m_identity; }
    const std::string& taskName() const { return m_taskName; }

protected:
    // Loads, checks and writes back one task; returns the exit code.
    virtual int RunTask(const std::string& taskName) = 0;
    // Shows the task dialog for a new or an existing task; returns the exit code.
    virtual int NewTask(const std::string& taskName);
    virtual int EditTask(const std::string& taskName);
    // Tells the user that installing or uninstalling finished.
    virtual void ShowCompletionMessage(std::string_view text);

private:
    const ModuleIdentity& m_identity;
    int m_exitCode = 0;
    std::string m_taskName;
};

// Runs one task of a module: Record has m_taskName, Load() and WriteResult(); Engine has
// RunCheck(Record&).
template <class Record, class Engine>
int RunModuleTask(const std::string& taskName) {
    Record record;
    record.m_taskName = taskName;
    if (!record.Load()) {
        return kExitTaskNotLoadable;
    }
    Engine engine;
    engine.RunCheck(record);
    return record.WriteResult() ? kExitDone : kExitWriteFailed;
}
