#pragma once

#include "mailsender/MailSenderApp.h"
#include "tests/support/program_dir.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A program directory of its own with a spool file and a server list written by the test, and an
// in-process mail sender whose pauses are only recorded.
class MailSenderTest : public ::testing::Test {
protected:
    // A spool file as the console writes it: UTF-8 with LF line ends; body is the mail body as
    // the console composes it, with CR LF line ends.
    std::string WriteSpool(const std::string& name, const std::string& sender,
                           const std::string& recipients, const std::string& subject,
                           const std::string& body) {
        testing_support::WriteFile(m_dir.path() + "work/" + name,
                                   sender + "\n" + recipients + "\n\nTo: <" + recipients +
                                       ">\nX-Priority: 1\nX-MSMail-Priority: High\n"
                                       "Importance: High\nFrom: <" +
                                       sender + ">\nsubject: " + subject + "\n\n" + Lf(body) +
                                       "\n");
        return name;
    }
    static std::string Lf(std::string text) {
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at)) {
            text.replace(at, 2, "\n");
        }
        return text;
    }
    // korvanet.kvs listing "host:port" entries, each a section with its port.
    void WriteServers(const std::vector<std::pair<std::string, int>>& servers) {
        std::string text = "[Smtp List]\nSmtpCount=" + std::to_string(servers.size()) + "\n";
        for (std::size_t i = 0; i < servers.size(); ++i) {
            text += "Name" + std::to_string(i) + "=" + servers[i].first + "\n";
        }
        for (const auto& [name, port] : servers) {
            text += "[" + name + "]\nPort=" + std::to_string(port) + "\n";
        }
        testing_support::WriteFile(m_dir.path() + "korvanet.kvs", text);
    }
    int Run(const std::vector<std::string>& args) { return Run(m_app, args); }
    // Runs app with the arguments; its pauses are only recorded.
    int Run(CMailSenderApp& app, const std::vector<std::string>& args) {
        std::vector<std::string> words{"kvsmail"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        app.m_sleep = [this](std::uint32_t ms) { m_sleeps.push_back(ms); };
        app.m_conversationMs = 2000;
        app.InitInstance(static_cast<int>(words.size()), argv.data());
        RestoreStopSignals();
        return app.ExitInstance();
    }
    // A send catches TERM, INT and HUP for the rest of the process: the test program must still
    // end on them.
    static void RestoreStopSignals() {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(signal, SIG_DFL);
        }
    }
    // Every send-error log file's text, joined.
    std::string SendErrorLog() const {
        std::string text;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(m_dir.path() + "log", ignored)) {
            if (entry.path().filename().string().rfind("senderror", 0) == 0) {
                text += testing_support::ReadFile(entry.path().string());
            }
        }
        return text;
    }
    bool SpoolExists(const std::string& name) const {
        return std::filesystem::exists(m_dir.path() + "work/" + name);
    }

    testing_support::TempProgramDir m_dir{};
    CMailSenderApp m_app;
    std::vector<std::uint32_t> m_sleeps;
};
