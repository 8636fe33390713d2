#include "ModuleApp.h"

#include "modulekit/CommandLineInfo.h"
#include "modulekit/category_registration.h"
#include "modulekit/exit_codes.h"

#include <cstdio>

CCheckModuleApp::CCheckModuleApp(const ModuleIdentity& identity) : m_identity(identity) {}

CCheckModuleApp::~CCheckModuleApp() = default;

bool CCheckModuleApp::InitInstance(int argc, const char* const* argv) {
    CModuleCommandLineInfo commandLine;
    commandLine.ParseArguments(argc, argv);
    const std::string& argument = commandLine.m_argument;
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
            m_taskName = argument;
            m_exitCode = RunTask(argument);
            break;
    }
    return false;
}

int CCheckModuleApp::NewTask(const std::string& /*taskName*/) {
    std::fputs("The task dialog is not available in this build.\n", stderr);
    return kExitCancelled;
}

int CCheckModuleApp::EditTask(const std::string& taskName) { return NewTask(taskName); }

void CCheckModuleApp::ShowCompletionMessage(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}
