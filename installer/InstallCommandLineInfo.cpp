/*
 * Turns the installer's arguments into one flag: a switch "u" or "U" asks for uninstalling, and
 * everything else is ignored.
 */
#include "installer/InstallCommandLineInfo.h"

void CInstallCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (isSwitch && (param == "u" || param == "U")) {
        m_uninstall = true;
    }
}

void CInstallCommandLineInfo::ParseArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // A null entry counts as an empty plain argument.
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, i + 1 == argc);
    }
}
