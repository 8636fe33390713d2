/*
 * Turns the mail sender's arguments into a mode, a server name and a mail file. ParseArguments
 * skips the program name, strips one leading slash or dash to mark a switch and hands each
 * argument to ParseParam, which ignores plain arguments and checks each switch against all three
 * prefixes.
 */
#include "mailsender/MailCommandLineInfo.h"

#include "common/switch_argument.h"
#include "mail/SmtpServerInfo.h"

CMailCommandLineInfo::~CMailCommandLineInfo() = default;

void CMailCommandLineInfo::ParseParam(std::string_view param, bool isSwitch, bool /*isLast*/) {
    if (!isSwitch) {
        return;
    }
    if (param.starts_with("NewSmtpInfo")) {
        m_mode = kNewServer;
        m_serverName = kNewServerMarker;
    }
    if (param.starts_with("EditSmtpInfo")) {
        m_mode = kEditServer;
        m_serverName = EnclosedSwitchArgument(param, 13);
    }
    if (param.starts_with("F")) {
        m_mailFile = EnclosedSwitchArgument(param, 2);
    }
}

void CMailCommandLineInfo::ParseArguments(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
        const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        ParseParam(isSwitch ? argument.substr(1) : argument, isSwitch, i == argc - 1);
    }
}
