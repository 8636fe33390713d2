#include "CommandLineInfo.h"

#include "platform/text.h"

namespace {

// The text after the switch word and its opening parenthesis, less the closing one. The
// parentheses are not examined, so a missing one costs the name its last character.
std::string EnclosedArgument(std::string_view param, std::size_t skip) {
    if (param.size() <= skip) {
        return {};
    }
    std::string_view rest = param.substr(skip);
    // Drop one whole character, never a piece of one.
    std::size_t cut = rest.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return std::string(rest.substr(0, cut));
}

}  // namespace

void CModuleCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (!isSwitch) {
        return;
    }
    if (param.starts_with("NewTaskName")) {
        m_mode = kNewTask;
        m_argument = EnclosedArgument(param, 12);
    } else if (param.starts_with("EditTaskName")) {
        m_mode = kEditTask;
        m_argument = EnclosedArgument(param, 13);
    } else if (platform::EqualsIgnoreAsciiCase(param, "install")) {
        m_mode = kInstall;
        m_argument += '+';
    } else if (platform::EqualsIgnoreAsciiCase(param, "uninstall")) {
        m_mode = kUninstall;
        m_argument += '+';
    } else if (platform::EqualsIgnoreAsciiCase(param, "s")) {
        m_argument += '+';
    } else if (param.starts_with("TaskName")) {
        m_argument = EnclosedArgument(param, 9);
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
