#pragma once

// The mail sender program: one job per start, chosen by its switches, ended by its exit code.
// Sending needs no display and loads no GUI library; the server dialog lives in kvsmail-gui.so,
// loaded only by the add and edit modes.

#include <cstdint>
#include <functional>
#include <string>

class CSmtpServerInfo;
struct PreparedMail;

// 12 passes over the list, 10 s apart (also after the last): a mail server that is down for a
// short restart still gets the alert.
inline constexpr int kSendPasses = 12;
inline constexpr std::uint32_t kPassPauseMs = 10000;

class CMailSenderApp {
public:
    CMailSenderApp();
    virtual ~CMailSenderApp();

    // Does the whole job; always returns false, as the program ends after it.
    bool InitInstance(int argc, char** argv);
    // The exit code of the job.
    int ExitInstance();

    // Seams for tests: the pause between passes (ended early by a stop signal), and the limit of
    // one server's conversation.
    std::function<void(std::uint32_t milliseconds)> m_sleep;
    std::uint32_t m_conversationMs;

    int m_exitCode = 0;

protected:
    // Shows the server dialog on info; 1 OK, 0 Cancel, -1 when it cannot be shown.
    virtual int ShowServerDialog(CSmtpServerInfo& info, bool isNew);

private:
    int SendMailFile(const std::string& name);
    // Sends or logs one spool file; a file taken up from an earlier sender is skipped quietly
    // when it cannot be had.
    int SendSpooled(const std::string& name, bool takenUp);
    // Spool files of the console's form that no sender holds, oldest first: mails whose sender
    // was killed before it could send or log them. The sender's own file, still there only when
    // the log could not take it, waits for a later sender.
    void TakeUpLeftBehindMails(const std::string& ownName);
    int SendPrepared(const PreparedMail& mail);
    int NewServer();
    int EditServer(const std::string& name);

    int m_argc = 0;
    char** m_argv = nullptr;
};
