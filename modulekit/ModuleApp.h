#pragma once

#include "modulekit/exit_codes.h"
#include "modulekit/module_gui.h"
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

    // Does the whole work; always false, as the program ends right after it. argv must outlive
    // the object (the dialogs' toolkit keeps it).
    bool InitInstance(int argc, char** argv);
    // The process exit code.
    int ExitInstance() const { return m_exitCode; }

    const ModuleIdentity& identity() const { return m_identity; }
    const std::string& taskName() const { return m_taskName; }

    // Shows the module's task dialog on its record: kGuiAccepted, kGuiCancelled or
    // kGuiUnavailable (the reason then goes to standard error).
    int ShowTaskDialog(void* record, const std::string& taskName, bool isNewTask);

protected:
    // Each returns the exit code of its action.
    virtual int RunTask(const std::string& taskName) = 0;
    virtual int NewTask(const std::string& taskName) = 0;
    virtual int EditTask(const std::string& taskName) = 0;
    // Tells the user that installing or uninstalling finished; on standard output when no
    // message box can be shown.
    virtual void ShowCompletionMessage(std::string_view text);

private:
    // False, with the reason on standard error, when a lock of the run could be another user's.
    bool LocksUsable() const;

    const ModuleIdentity& m_identity;
    int m_exitCode = 0;
    std::string m_taskName;
    int m_argc = 0;
    char** m_argv = nullptr;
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

// Creates (isNewTask) or edits one task through the module's dialog: Record has m_taskName,
// Load() and Save(). An existing task that cannot be loaded is refused before any dialog; a new
// one is never read.
template <class Record>
int EditModuleTask(CCheckModuleApp& app, const std::string& taskName, bool isNewTask) {
    Record record;
    record.m_taskName = taskName;
    if (!isNewTask && !record.Load()) {
        return kExitTaskNotLoadable;
    }
    switch (app.ShowTaskDialog(&record, taskName, isNewTask)) {
        case kGuiAccepted:
            return record.Save() ? kExitDone : kExitWriteFailed;
        case kGuiCancelled:
            return kExitCancelled;
        default:
            return kExitNoDialog;
    }
}
