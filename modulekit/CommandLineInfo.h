#pragma once

#include <string>
#include <string_view>

// The switches of a check module: which action to take and on which task.
class CModuleCommandLineInfo {
public:
    enum Mode { kRun = 0, kNewTask = 1, kEditTask = 2, kInstall = 3, kUninstall = 4 };

    // One argument as the program received it; non-switches are ignored.
    void ParseArgument(std::string_view argument);
    // A switch without its leading "/" or "-", or a plain argument.
    void ParseParam(std::string_view param, bool isSwitch, bool isLast);
    void ParseArguments(int argc, const char* const* argv);

    int m_mode = kRun;
    std::string m_argument;
};
