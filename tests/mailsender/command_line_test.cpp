/*
 * Tests how CMailCommandLineInfo::ParseArguments turns switches into a mode, a server name and a
 * mail file. Each case builds an argv and checks the three fields after parsing.
 */
#include "mailsender/MailCommandLineInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MailCommandLineInfo, SwitchesChooseModeServerAndFile) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int mode;
        std::string server;
        std::string file;
    };
    // "/" and "-" both introduce a switch. /NewSmtpInfo sets the server to the placeholder
    // "%NEWSMTPINFO%", and a later /F replaces an earlier one. The closing parenthesis is cut by
    // position, so "/F(abc" gives "ab".
    const Case cases[] = {
        {"nothing", {}, CMailCommandLineInfo::kSend, "", ""},
        {"mail file", {"/F(abc.kvm)"}, CMailCommandLineInfo::kSend, "", "abc.kvm"},
        {"dash works like slash", {"-F(abc.kvm)"}, CMailCommandLineInfo::kSend, "", "abc.kvm"},
        {"new server", {"/NewSmtpInfo"}, CMailCommandLineInfo::kNewServer, "%NEWSMTPINFO%", ""},
        {"edit server", {"/EditSmtpInfo(mail.x)"}, CMailCommandLineInfo::kEditServer, "mail.x", ""},
        {"last match of a rule wins", {"/F(a)", "/F(b)"}, CMailCommandLineInfo::kSend, "", "b"},
        {"file kept beside a server switch",
         {"/F(a)", "/NewSmtpInfo"},
         CMailCommandLineInfo::kNewServer,
         "%NEWSMTPINFO%",
         "a"},
        {"plain words ignored", {"F(a)"}, CMailCommandLineInfo::kSend, "", ""},
        {"comparison is case-sensitive", {"/newsmtpinfo"}, CMailCommandLineInfo::kSend, "", ""},
        {"closing parenthesis cut unseen", {"/F(abc"}, CMailCommandLineInfo::kSend, "", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // argv[0] holds the program name, so only the later entries are read as switches.
        std::vector<const char*> argv{"kvsmail"};
        for (const std::string& arg : c.args) {
            argv.push_back(arg.c_str());
        }
        CMailCommandLineInfo info;
        info.ParseArguments(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(info.m_mode, c.mode);
        EXPECT_EQ(info.m_serverName, c.server);
        EXPECT_EQ(info.m_mailFile, c.file);
    }
}

}  // namespace
