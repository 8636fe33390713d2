/*
 * Runs one check-module invocation. InitInstance parses the arguments, then opens the new or edit
 * task dialog, registers or unregisters the category, or runs the named task once the lock objects
 * pass their check. The exit code is kept in m_exitCode, and InitInstance returns false on every
 * path. Dialog and message requests go through RunModuleGui with the saved argc and argv, falling
 * back to stderr or stdout when no window can be shown.
 */
#include "ModuleApp.h"

#include "common/object_names.h"
#include "modulekit/CommandLineInfo.h"
#include "modulekit/category_registration.h"
#include "platform/named.h"

#include <cstdio>

CCheckModuleApp::CCheckModuleApp(const ModuleIdentity& identity) : m_identity(identity) {}

CCheckModuleApp::~CCheckModuleApp() = default;

bool CCheckModuleApp::InitInstance(int argc, char** argv) {
    // The saved argc and argv are what ShowTaskDialog and ShowCompletionMessage hand to
    // RunModuleGui, so they are set before anything else.
    m_argc = argc;
    m_argv = argv;
    CModuleCommandLineInfo commandLine;
    commandLine.ParseArguments(argc, argv);
    const std::string& argument = commandLine.m_argument;
    // This also covers a command line with no recognised switch.
    if (argument.empty()) {
        m_exitCode = kExitNoArgument;
        return false;
    }
    switch (commandLine.m_mode) {
        case CModuleCommandLineInfo::kNewTask:
            m_exitCode = NewTask(argument);
            break;
        case CModuleCommandLineInfo::kEditTask:
            m_exitCode = EditTask(argument);
            break;
        case CModuleCommandLineInfo::kInstall:
            RegisterCategory(m_identity);
            // Exactly "+" means install given alone; adding /s makes the argument "++", and the
            // message is skipped.
            if (argument == "+") {
                ShowCompletionMessage("インストールが完了しました。");
            }
            m_exitCode = kExitDone;
            break;
        case CModuleCommandLineInfo::kUninstall:
            UnregisterCategory(m_identity);
            if (argument == "+") {
                ShowCompletionMessage("アンインストールが完了しました。");
            }
            m_exitCode = kExitDone;
            break;
        default:
            // The task name is kept before the lock check, so it is set even when kExitUnsafeLock
            // is returned.
            m_taskName = argument;
            m_exitCode = LocksUsable() ? RunTask(argument) : kExitUnsafeLock;
            break;
    }
    return false;
}

bool CCheckModuleApp::LocksUsable() const {
    std::string error;
    if (platform::CheckNamedObjects({kStopAllMutex, kResolverSemaphore, kWriteDataSemaphore},
                                    &error)) {
        return true;
    }
    std::fprintf(stderr, "%s: the lock folder cannot be used safely: %s\n",
                 std::string(m_identity.moduleName).c_str(), error.c_str());
    return false;
}

int CCheckModuleApp::ShowTaskDialog(void* record, const std::string& taskName, bool isNewTask) {
    ModuleGuiRequest request;
    request.kind = ModuleGuiRequest::Kind::TaskDialog;
    request.isNewTask = isNewTask;
    request.taskName = taskName;
    request.record = record;
    std::string error;
    const int result = RunModuleGui(m_identity.moduleName, m_argc, m_argv, request, &error);
    if (result == kGuiUnavailable) {
        std::fprintf(stderr, "%s: the task dialog cannot be shown: %s\n",
                     std::string(m_identity.moduleName).c_str(), error.c_str());
    }
    return result;
}

void CCheckModuleApp::ShowCompletionMessage(std::string_view text) {
    ModuleGuiRequest request;
    request.kind = ModuleGuiRequest::Kind::Information;
    request.text = text;
    request.caption = m_identity.moduleVersion;
    std::string error;
    if (RunModuleGui(m_identity.moduleName, m_argc, m_argv, request, &error) == kGuiUnavailable) {
        // With no window available, the text goes to stdout followed by a line end.
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
}
