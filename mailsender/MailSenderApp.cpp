/*
 * Runs one job of the mail sender per start: adding or editing a server entry through the dialog,
 * or sending one spool file. A send reads the spool file, adds receiver headers, then walks the
 * server list up to kSendPasses times until one server takes the mail. A mail that is not sent
 * goes to the send-error log, and the spool file is removed only once it is sent or logged. After
 * its own file, the sender takes up older spool files that killed senders left behind.
 */
#include "mailsender/MailSenderApp.h"

#include "common/app_directory.h"
#include "mail/Pop3Client.h"
#include "mail/SmtpClient.h"
#include "mail/SmtpServerInfo.h"
#include "mailsender/MailCommandLineInfo.h"
#include "mailsender/exit_codes.h"
#include "mailsender/mail_file.h"
#include "modulekit/module_gui.h"
#include "platform/clock.h"
#include "platform/locked_file.h"
#include "platform/stop_signal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Names the program to the module GUI loader and prefixes its standard-error messages.
constexpr char kProgramName[] = "kvsmail";
constexpr char kSendErrorText[] = "障害検知メールを送信できませんでした！ 終了コード : ";
// How old a spool file must be before another sender takes it up: the console starts a file's
// own sender as it writes the file, and that sender locks it long before this.
constexpr std::chrono::minutes kLeftBehindAge{1};

}  // namespace

// m_conversationMs starts at kDefaultConversationMs and is handed to each POP3 and SMTP client in
// SendPrepared.
CMailSenderApp::CMailSenderApp()
    : m_sleep([](std::uint32_t milliseconds) { platform::SleepUnlessStopped(milliseconds); }),
      m_conversationMs(kDefaultConversationMs) {}

CMailSenderApp::~CMailSenderApp() = default;

bool CMailSenderApp::InitInstance(int argc, char** argv) {
    // Kept for ShowServerDialog, which passes them on to RunModuleGui.
    m_argc = argc;
    m_argv = argv;
    CMailCommandLineInfo commandLine;
    commandLine.ParseArguments(argc, argv);
    // With neither a mail file nor a server name there is no job; the code still leaves through
    // ExitInstance like every other result.
    if (commandLine.m_mailFile.empty() && commandLine.m_serverName.empty()) {
        m_exitCode = kMailExitNoArgument;
        return false;
    }
    switch (commandLine.m_mode) {
        case CMailCommandLineInfo::kNewServer:
            m_exitCode = NewServer();
            break;
        case CMailCommandLineInfo::kEditServer:
            m_exitCode = EditServer(commandLine.m_serverName);
            break;
        default:
            m_exitCode = SendMailFile(commandLine.m_mailFile);
            break;
    }
    return false;
}

int CMailSenderApp::ExitInstance() { return m_exitCode; }

// The dialog edits info in place, so callers read the entered values from info once the result is
// kGuiAccepted.
int CMailSenderApp::ShowServerDialog(CSmtpServerInfo& info, bool isNew) {
    ModuleGuiRequest request;
    request.kind = ModuleGuiRequest::Kind::TaskDialog;
    request.isNewTask = isNew;
    request.taskName = info.m_serverName;
    request.record = &info;
    std::string error;
    const int result = RunModuleGui(kProgramName, m_argc, m_argv, request, &error);
    if (result == kGuiUnavailable) {
        std::fprintf(stderr, "%s: the server dialog cannot be shown: %s\n", kProgramName,
                     error.c_str());
    }
    return result;
}

int CMailSenderApp::NewServer() {
    CSmtpServerInfo info;
    info.m_serverName = kNewServerMarker;
    const int shown = ShowServerDialog(info, true);
    if (shown == kGuiUnavailable) {
        return kMailExitNoDialog;
    }
    if (shown != kGuiAccepted) {
        return kMailExitCancelled;
    }
    // Save runs first and AppendToList only after it succeeded, so a failed write never lists a
    // server whose entry was not saved.
    if (!info.Save() || !info.AppendToList()) {
        return kMailExitWriteFailed;
    }
    return kMailExitDone;
}

int CMailSenderApp::EditServer(const std::string& name) {
    CSmtpServerInfo info;
    info.m_serverName = name;
    // An entry that cannot be loaded ends the job before any dialog is shown.
    if (!info.Load()) {
        return kMailExitNotLoadable;
    }
    const int shown = ShowServerDialog(info, false);
    if (shown == kGuiUnavailable) {
        return kMailExitNoDialog;
    }
    if (shown != kGuiAccepted) {
        return kMailExitCancelled;
    }
    return info.Save() ? kMailExitDone : kMailExitWriteFailed;
}

int CMailSenderApp::SendMailFile(const std::string& name) {
    // A sender ended by logout, shutdown or an operator logs its mail before it goes; one killed
    // outright leaves the spool file for the next sender.
    platform::CatchStopSignals();
    // The sender's own file goes first; left-behind files follow only after its result is settled.
    const int exitCode = SendSpooled(name, false);
    TakeUpLeftBehindMails(name);
    return exitCode;
}

int CMailSenderApp::SendSpooled(const std::string& name, bool takenUp) {
    platform::LockedFile spool;
    PreparedMail mail;
    // ReadMailFile fills mail and gives spool the handle through which the file is later removed.
    switch (ReadMailFile(name, &mail, &spool)) {
        case MailFileResult::Valid:
            break;
        case MailFileResult::Invalid:
            // The log keeps what the file held; without the entry the file stays.
            if (WriteSendErrorLog(kSendErrorText + std::to_string(kMailExitBadMailFile) + "\n" +
                                  mail.mailData)) {
                spool.Remove();
            }
            return kMailExitBadMailFile;
        case MailFileResult::Unreadable:
            // Only the sender's own file gets a log entry here, naming the spool path because no
            // content was read; a taken-up file that cannot be read is skipped without one.
            if (!takenUp) {
                WriteSendErrorLog(kSendErrorText + std::to_string(kMailExitBadMailFile) + "\n" +
                                  std::string(kSpoolFolder) + name);
            }
            return kMailExitBadMailFile;
        default:
            return kMailExitBadMailFile;
    }
    // One time stamp serves both the added headers and the message ID, so the two agree.
    const platform::LocalDateTime now = platform::LocalNow();
    mail.mailData = WithReceiverHeaders(mail.mailData, now, NewMessageId(now, GetLocalHostName()));
    const int exitCode = SendPrepared(mail);
    // Removed once sent, or once a failed send is logged; when the log cannot be written, the file
    // stays in the spool folder.
    if (exitCode == kMailExitDone ||
        WriteSendErrorLog(kSendErrorText + std::to_string(exitCode) + "\n" + mail.mailData)) {
        spool.Remove();
    }
    return exitCode;
}

void CMailSenderApp::TakeUpLeftBehindMails(const std::string& ownName) {
    // Without the application directory there is no spool folder to look in.
    const std::string directory = GetAppDirectory();
    if (directory.empty()) {
        return;
    }
    std::vector<std::pair<fs::file_time_type, std::string>> found;
    std::error_code error;
    // An error opening or stepping through the folder ends the scan quietly, keeping whatever was
    // found so far.
    for (fs::directory_iterator entry(directory + std::string(kSpoolFolder), error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        std::error_code ignored;
        const fs::file_time_type written = fs::last_write_time(entry->path(), ignored);
        // A fresh file is the mail of a sender that is starting and has not locked it yet.
        if (IsConsoleSpoolName(name) && name != ownName && !ignored &&
            written <= fs::file_time_type::clock::now() - kLeftBehindAge) {
            found.emplace_back(written, name);
        }
    }
    // Pairs sort by write time, then by name, so the oldest mail goes first and equal times follow
    // name order.
    std::sort(found.begin(), found.end());
    for (const auto& [written, name] : found) {
        // A stop between files leaves the rest in the folder for a later sender.
        if (platform::StopRequested()) {
            return;
        }
        // Its exit code is dropped; the process reports only the result for its own file.
        SendSpooled(name, true);
    }
}

int CMailSenderApp::SendPrepared(const PreparedMail& mail) {
    // Stays kMailExitNoServer only when no entry loaded in any pass; otherwise it holds the
    // failure of the last server tried.
    int exitCode = kMailExitNoServer;
    for (int pass = 0; pass < kSendPasses; ++pass) {
        CSmtpServerInfo info;
        std::string previous(kWalkStartMarker);
        // Each pass walks the list from the start marker, asking each time for the entry after the
        // previous name.
        while (info.LoadNext(previous)) {
            previous = info.m_serverName;
            if (platform::StopRequested()) {
                return kMailExitInterrupted;
            }
            // A failed POP3 login skips this server's SMTP step and moves on to the next server.
            if (info.m_useSmtpAfterPop3 != 0) {
                CPop3Client pop;
                pop.SetTimeout(m_conversationMs);
                if (!pop.Login(info.m_pop3Server, info.m_pop3Port, info.m_pop3Account,
                               info.m_pop3Password)) {
                    exitCode = kMailExitPopFailed;
                    continue;
                }
            }
            CSmtpClient smtp;
            smtp.SetTimeout(m_conversationMs);
            const bool useAuth = info.m_useSmtpAuth != 0;
            if (smtp.SendMail(
                    info.m_serverName, info.m_port, mail.senderCommand, mail.recipientCommands,
                    mail.mailData,
                    useAuth ? std::optional<std::string>(info.m_smtpAccount) : std::nullopt,
                    useAuth ? std::optional<std::string>(info.m_smtpPassword) : std::nullopt)) {
                // The first server that takes the mail ends all passes at once.
                return kMailExitDone;
            }
            exitCode = kMailExitSmtpFailed;
        }
        if (platform::StopRequested()) {
            return kMailExitInterrupted;
        }
        // Example: with 12 passes and a 10 s pause after each, a mail that no server takes spends
        // about 120 s in pauses, plus the conversations, before the last failure code returns.
        m_sleep(kPassPauseMs);
    }
    // A stop during the final pause still reports kMailExitInterrupted rather than the last
    // failure.
    return platform::StopRequested() ? kMailExitInterrupted : exitCode;
}
