/*
 * Turns program arguments into a mode and an argument. Each argument loses a leading slash or dash
 * and is matched against the known switches, with later switches overwriting or extending what
 * earlier ones set.
 */
#include "CommandLineInfo.h"

#include "common/switch_argument.h"
#include "platform/text.h"

void CModuleCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (!isSwitch) {
        return;
    }
    if (param.starts_with("NewTaskName")) {
        m_mode = kNewTask;
        // 12 is one past the eleven letters of NewTaskName, so the character right after the name
        // is skipped as well; 13 and 9 below follow the same rule.
        m_argument = EnclosedSwitchArgument(param, 12);
    } else if (param.starts_with("EditTaskName")) {
        m_mode = kEditTask;
        m_argument = EnclosedSwitchArgument(param, 13);
    } else if (platform::EqualsIgnoreAsciiCase(param, "install")) {
        m_mode = kInstall;
        m_argument += '+';
    } else if (platform::EqualsIgnoreAsciiCase(param, "uninstall")) {
        m_mode = kUninstall;
        m_argument += '+';
    } else if (platform::EqualsIgnoreAsciiCase(param, "s")) {
        m_argument += '+';
    } else if (param.starts_with("TaskName")) {
        m_argument = EnclosedSwitchArgument(param, 9);
    }
}

void CModuleCommandLineInfo::ParseArgument(std::string_view argument) {
    const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
    ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, false);
}

void CModuleCommandLineInfo::ParseArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        ParseArgument(argv[i] != nullptr ? argv[i] : "");
    }
}
