#pragma once

#include <string>
#include <string_view>

// The switches of the mail sender: send one spooled mail, or add or edit one SMTP server.
class CMailCommandLineInfo {
public:
    enum Mode { kSend = 0, kNewServer = 1, kEditServer = 2 };

    virtual ~CMailCommandLineInfo();

    // A switch without its leading "/" or "-", or a plain argument (ignored). The last match of
    // each rule wins; a mail file given with a server switch is ignored by the mode.
    virtual void ParseParam(std::string_view param, bool isSwitch, bool isLast);
    void ParseArguments(int argc, const char* const* argv);

    int m_mode = kSend;
    std::string m_serverName;
    std::string m_mailFile;
};
