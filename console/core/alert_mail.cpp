#include "console/core/alert_mail.h"

// Implementation notes
// - The spool file is UTF-8 with LF line ends; the mail sender converts it when it reads it. The
//   body is built with CR LF line ends, and each CR LF pair is written as one LF.
// - The spool name comes from 16 random bytes, so mails raised at the same moment on several
//   worker threads (or by several consoles) never share a file and need no pause between them.
// - The file holds mail addresses: it is made private (0600) before anything is written to it.
// - The template is read afresh for every mail, accepting LF and CR LF line ends.
// - The spool file appears whole (a temporary file renamed), so the mail sender never reads a
//   mail cut short by a full disk. A mail that cannot be spooled is held in memory, in order,
//   and spooled and handed over before any later mail and at every tick of the console.

#include "common/app_directory.h"
#include "console/core/CategoryTable.h"
#include "console/core/DateTime.h"
#include "console/core/TaskRecord.h"
#include "console/core/mail_account.h"
#include "console/core/program_title.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/random.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSpoolFolder = "work";
constexpr std::string_view kSpoolExtension = ".kvm";

// Whole values: a recipient list must not lose addresses to a buffer size.
MailAccount ReadMailAccount() {
    return LoadMailAccount(GetAppDirectory() + std::string(kMailAccountFile));
}

// The template's lines without their line ends; none when the file cannot be read.
std::vector<std::string> ReadTemplateLines() {
    std::vector<std::string> lines;
    std::FILE* file =
        std::fopen((GetAppDirectory() + std::string(kMailTemplateFile)).c_str(), "rbe");
    if (file == nullptr) {
        return lines;
    }
    std::string text;
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return lines;
    }
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > at && text[end - 1] == '\r') {
            --end;
        }
        lines.push_back(text.substr(at, end - at));
        at = next;
    }
    return lines;
}

// Replaces every occurrence of from; the inserted text is not searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// 32 lowercase hex digits of 16 random bytes.
std::string RandomName() {
    std::uint8_t bytes[16];
    if (!platform::RandomBytes(bytes, sizeof bytes)) {
        // Only when the system has no random source: still distinct within this process.
        static std::atomic<std::uint64_t> counter{0};
        const std::uint64_t time =
            static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        const std::uint64_t local =
            (counter.fetch_add(1) << 32) ^ std::hash<std::thread::id>{}(std::this_thread::get_id());
        for (int i = 0; i < 8; ++i) {
            bytes[i] = static_cast<std::uint8_t>(time >> (8 * i));
            bytes[8 + i] = static_cast<std::uint8_t>(local >> (8 * i));
        }
    }
    std::string name;
    name.reserve(32);
    static constexpr char kHex[] = "0123456789abcdef";
    for (const std::uint8_t byte : bytes) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0x0F];
    }
    return name;
}

// The spool is read line by line: a line break inside a value would move every line after it,
// and a lone CR would end a header line early at some servers.
std::string SpoolLine(std::string value, bool keepWords) {
    if (keepWords) {
        std::replace(value.begin(), value.end(), '\r', ' ');
        std::replace(value.begin(), value.end(), '\n', ' ');
    } else {
        std::erase(value, '\r');
        std::erase(value, '\n');
    }
    return value;
}

std::string SpoolText(const std::string& anySender, const std::string& anyRecipients,
                      const std::string& anySubject, const std::string& body, int level) {
    const std::string sender = SpoolLine(anySender, false);
    const std::string recipients = SpoolLine(anyRecipients, false);
    const std::string subject = SpoolLine(anySubject, true);
    std::string toList = recipients;
    ReplaceAll(toList, ";", ">,\n\t<");
    std::string text = sender + "\n" + recipients + "\n\n" + "To: <" + toList + ">\n";
    const std::string priority = PriorityHeaders(level);
    // An unknown level has no priority lines; an empty line here would end the headers early.
    if (!priority.empty()) {
        text += priority + "\n";
    }
    text += "From: <" + sender + ">\n";
    text += "subject: " + subject + "\n";
    std::string lfBody = body;
    ReplaceAll(lfBody, "\r\n", "\n");
    text += "\n" + lfBody + "\n";
    return text;
}

// The spool file under work/, made private and whole; false when it could not be written.
bool WriteSpoolFile(const std::string& name, const std::string& text) {
    const std::string directory = GetAppDirectory();
    if (directory.empty()) {
        return false;
    }
    const std::string folder = directory + std::string(kSpoolFolder);
    std::error_code ignored;
    fs::create_directory(folder, ignored);
    return platform::WriteFileWithMode(folder + "/" + name, text, 0600);
}

bool StartSenderOn(const std::string& name) {
    const std::string directory = GetAppDirectory();
    // Without the program directory the bare name would be looked up in PATH.
    if (directory.empty()) {
        return false;
    }
    const std::vector<std::string> argv{directory + std::string(kMailSenderProgram),
                                        "/F(" + name + ")"};
    return platform::StartDetached(argv);
}

struct HeldMail {
    std::string name;
    std::string text;
};

// Mails raised on several worker threads go through one queue.
std::mutex g_heldLock;
std::deque<HeldMail> g_heldMails;

// Spools and hands over the held mails in order, up to the first that still cannot be spooled.
void SendHeldMailsLocked() {
    while (!g_heldMails.empty()) {
        if (!WriteSpoolFile(g_heldMails.front().name, g_heldMails.front().text)) {
            return;
        }
        StartSenderOn(g_heldMails.front().name);
        g_heldMails.pop_front();
    }
}

}  // namespace

std::string ReadMailFrom() { return ReadMailAccount().sender; }

std::string ResolveRecipients(const CTaskRecord& record) {
    return record.m_otherAccount.empty() ? ReadMailAccount().recipients : record.m_otherAccount;
}

std::string BuildMailSubject(int level) {
    const std::vector<std::string> lines = ReadTemplateLines();
    std::string suffix;
    if (!lines.empty() && !lines.front().empty()) {
        suffix = " : " + lines.front();
    }
    std::string subject(kProgramTitle);
    switch (level) {
        case kAlertFailure:
            subject += " 障害通知メール";
            break;
        case kAlertWarning:
            subject += " 警告通知メール";
            break;
        case kAlertRecovery:
            subject += " 復旧通知メール";
            break;
        default:
            break;
    }
    return subject + suffix;
}

std::string MailReportBlock(const CTaskRecord& record, const CCategoryTable& categories) {
    std::string block;
    block += "最終実行完了日時：" + record.LastExecText() + "\r\n";
    block += "タスク名：" + record.m_taskName + "\r\n";
    block += "カテゴリ：" + record.CategoryNameText(categories) + "\r\n";
    block += "サーバー：" + record.m_server + "\r\n";
    block += "ポート：" + record.PortText() + "\r\n";
    block += "最終実行結果：" + record.ResultText() + "\r\n";
    block += "実行時間：" + record.ExecTimeText() + "\r\n";
    block += "詳細：" + record.DetailText() + "\r\n";
    return block;
}

std::string BuildMailBody(const CTaskRecord& record, const CCategoryTable& categories,
                          const DateTime& now) {
    const std::vector<std::string> lines = ReadTemplateLines();
    std::string body;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        body += lines[i] + "\r\n";
    }
    ReplaceAll(body, "%DATE%", now.Format("%Y/%m/%d %H:%M:%S"));
    if (body.find("%REPORT%") != std::string::npos) {
        ReplaceAll(body, "%REPORT%", MailReportBlock(record, categories));
    }
    return body;
}

std::string PriorityHeaders(int level) {
    switch (level) {
        case kAlertRecovery:
            return "X-Priority: 5\nX-MSMail-Priority: Low\nImportance: Low";
        case kAlertWarning:
            return "X-Priority: 3\nX-MSMail-Priority: Normal\nImportance: Normal";
        case kAlertFailure:
            return "X-Priority: 1\nX-MSMail-Priority: High\nImportance: High";
        default:
            return "";
    }
}

std::string WriteMailSpool(const std::string& sender, const std::string& recipients,
                           const std::string& subject, const std::string& body, int level) {
    const std::string name = RandomName() + std::string(kSpoolExtension);
    WriteSpoolFile(name, SpoolText(sender, recipients, subject, body, level));
    return name;
}

bool StartMailSender(const std::string& sender, const std::string& recipients,
                     const std::string& subject, const std::string& body, int level) {
    HeldMail mail{RandomName() + std::string(kSpoolExtension),
                  SpoolText(sender, recipients, subject, body, level)};
    const std::lock_guard<std::mutex> lock(g_heldLock);
    SendHeldMailsLocked();
    if (!g_heldMails.empty() || !WriteSpoolFile(mail.name, mail.text)) {
        if (GetAppDirectory().empty()) {
            return false;  // nowhere to spool it, now or later
        }
        if (g_heldMails.size() >= kMostHeldMails) {
            g_heldMails.pop_front();
        }
        g_heldMails.push_back(std::move(mail));
        return false;
    }
    return StartSenderOn(mail.name);
}

std::size_t SendHeldMails() {
    const std::lock_guard<std::mutex> lock(g_heldLock);
    SendHeldMailsLocked();
    return g_heldMails.size();
}
