#pragma once

#include <string_view>

// The installer's switches: "/u" or "-u" (either case, exactly) uninstalls; anything else is
// ignored and the program installs.
class CInstallCommandLineInfo {
public:
    // A switch without its leading "/" or "-", or a plain argument.
    void ParseParam(std::string_view param, bool isSwitch, bool isLast);
    void ParseArguments(int argc, const char* const* argv);

    bool m_uninstall = false;
};
