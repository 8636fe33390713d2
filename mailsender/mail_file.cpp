#include "mailsender/mail_file.h"

// Implementation notes
// - Every line is converted to code page 932 as it is read, before any byte rule runs: the
//   line break, dot-stuffing and ISO-2022-JP steps count and convert CP932 bytes, as the mail
//   programs that receive these mails were tested with.
// - The file stays in place, locked by its sender, until a server has taken the mail or the
//   send-error log holds it: a sender killed on the way leaves the mail behind, unlocked, for a
//   later sender to take up. The lock keeps two senders from sending the same mail.

#include "common/app_directory.h"
#include "common/base64.h"
#include "common/split_string.h"
#include "mail/mail_encoding.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/random.h"
#include "platform/text.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSubjectPrefix = "subject: ";

// The lines of the text without their LF or CR LF.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool ended = end != std::string::npos;
        if (!ended) {
            end = text.size();
        }
        std::size_t length = end - start;
        if (ended && length > 0 && text[end - 1] == '\r') {
            --length;
        }
        lines.push_back(text.substr(start, length));
        start = end + 1;
    }
    return lines;
}

// A header line as it may go into the mail: a CR (or any other control byte but TAB) would end
// the line early at some servers and begin a forged header, so each becomes a blank. CP932 trail
// bytes are never control bytes.
std::string HeaderSafe(std::string line) {
    for (char& c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

}  // namespace

bool IsPlainSpoolName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool IsConsoleSpoolName(std::string_view name) {
    constexpr std::string_view kExtension = ".kvm";
    constexpr std::size_t kDigits = 32;
    return name.size() == kDigits + kExtension.size() && name.substr(kDigits) == kExtension &&
           name.substr(0, kDigits).find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

MailFileResult ReadMailFile(const std::string& name, PreparedMail* mail,
                            platform::LockedFile* spool) {
    *mail = PreparedMail{};
    if (!IsPlainSpoolName(name)) {
        return MailFileResult::NotPlainName;
    }
    const std::string directory = GetAppDirectory();
    // Without the program directory the name would be taken from the working directory.
    if (directory.empty()) {
        return MailFileResult::Missing;
    }
    platform::LockedFile local;
    platform::LockedFile& file = spool != nullptr ? *spool : local;
    switch (file.TryLock(directory + std::string(kSpoolFolder) + name)) {
        case platform::LockResult::Locked:
            break;
        case platform::LockResult::Missing:
            return MailFileResult::Missing;
        case platform::LockResult::Busy:
            return MailFileResult::Busy;
        default:
            return MailFileResult::Unreadable;
    }
    std::string text;
    if (!file.ReadAll(&text)) {
        file.Release();
        return MailFileResult::Unreadable;
    }
    std::vector<std::string> lines = SplitLines(text);
    for (std::string& line : lines) {
        line = platform::Utf8ToCp932(line);
    }
    std::string sender = lines.size() > 0 ? lines[0] : "";
    std::string recipients = lines.size() > 1 ? lines[1] : "";
    // A lone CR would end an SMTP command line early at some servers.
    std::erase(sender, '\r');
    std::erase(recipients, '\r');
    mail->senderCommand = "MAIL FROM: <" + sender + ">";
    SplitString(ReplaceAll("RCPT TO: <" + recipients + ">", ";", ">;RCPT TO: <"), ';',
                mail->recipientCommands);

    std::string header;
    std::string body;
    bool inBody = false;
    for (std::size_t i = 3; i < lines.size(); ++i) {
        if (inBody) {
            body += lines[i] + "\r\n";
            continue;
        }
        if (lines[i].empty()) {
            header += "\r\n";
            inBody = true;
            continue;
        }
        const std::string line = HeaderSafe(lines[i]);
        if (line.find_first_not_of(" \t") == std::string::npos) {
            // Nothing but blanks is no header line, and some servers take it for the end of the
            // header block.
            continue;
        }
        if (line.compare(0, kSubjectPrefix.size(), kSubjectPrefix) == 0) {
            header += std::string(kSubjectPrefix) + "=?ISO-2022-JP?B?" +
                      Base64EncodeString(ToIso2022Jp(line.substr(kSubjectPrefix.size()))) +
                      "?=\r\n";
        } else {
            header += line + "\r\n";
        }
    }
    mail->mailData = header + ToIso2022Jp(PrepareMailBody(body));

    bool valid = mail->senderCommand != "MAIL FROM: <>" && !mail->recipientCommands.empty();
    for (const std::string& recipient : mail->recipientCommands) {
        if (recipient == "RCPT TO: <>") {
            valid = false;
        }
    }
    return valid ? MailFileResult::Valid : MailFileResult::Invalid;
}

namespace {

// Whether the header block (its lines, each ended by CR LF) has a line of the given name.
bool HasHeader(std::string_view header, std::string_view name) {
    for (std::size_t start = 0; start < header.size();) {
        const std::size_t end = header.find("\r\n", start);
        const std::string_view line =
            header.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.size() > name.size() && line[name.size()] == ':' &&
            platform::EqualsIgnoreAsciiCase(line.substr(0, name.size()), name)) {
            return true;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 2;
    }
    return false;
}

// "Sun, 13 Dec 2026 10:42:17 +0900"
std::string MailDate(const platform::LocalDateTime& at) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const int offset = at.utcOffsetMinutes < 0 ? -at.utcOffsetMinutes : at.utcOffsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02d%02d",
                  kDays[(at.weekday % 7 + 7) % 7], at.day, kMonths[(at.month + 11) % 12], at.year,
                  at.hour, at.minute, at.second, at.utcOffsetMinutes < 0 ? '-' : '+', offset / 60,
                  offset % 60);
    return text;
}

}  // namespace

std::string WithReceiverHeaders(const std::string& mailData, const platform::LocalDateTime& sentAt,
                                const std::string& messageId) {
    // The block ends with the first empty line; a mail without header lines starts with it.
    std::size_t end = 0;
    if (mailData.compare(0, 2, "\r\n") != 0) {
        const std::size_t blank = mailData.find("\r\n\r\n");
        if (blank == std::string::npos) {
            return mailData;
        }
        end = blank + 2;
    }
    const std::string_view header(mailData.data(), end);
    const std::pair<std::string_view, std::string> wanted[] = {
        {"Date", MailDate(sentAt)},
        {"Message-ID", messageId},
        {"MIME-Version", "1.0"},
        {"Content-Type", "text/plain; charset=ISO-2022-JP"},
        {"Content-Transfer-Encoding", "7bit"},
    };
    std::string added;
    for (const auto& [name, value] : wanted) {
        if (!HasHeader(header, name)) {
            added += std::string(name) + ": " + value + "\r\n";
        }
    }
    return mailData.substr(0, end) + added + mailData.substr(end);
}

std::string NewMessageId(const platform::LocalDateTime& sentAt, const std::string& host) {
    unsigned char random[8] = {};
    if (!platform::RandomBytes(random, sizeof random)) {
        const std::uint32_t tick = platform::TickCount();
        std::memcpy(random, &tick, sizeof tick);
    }
    char unique[64];
    std::snprintf(unique, sizeof unique, "%04d%02d%02d%02d%02d%02d.", sentAt.year, sentAt.month,
                  sentAt.day, sentAt.hour, sentAt.minute, sentAt.second);
    std::string id = std::string("<") + unique;
    for (const unsigned char byte : random) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", byte);
        id += hex;
    }
    // Only what a message id's domain may hold: a host name is the machine's to choose.
    std::string domain;
    for (const char c : host) {
        domain +=
            std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-' ? c : '-';
    }
    return id + "@" + (domain.empty() ? "localhost" : domain) + ">";
}

bool WriteSendErrorLog(const std::string& text) {
    const platform::LocalDateTime now = platform::LocalNow();
    char date[16];
    std::snprintf(date, sizeof date, "%04d%02d%02d", now.year, now.month, now.day);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", now.year, now.month,
                  now.day, now.hour, now.minute, now.second);
    const std::string entry = std::string(stamp) + "," + ReplaceAll(text, "\r\n", "\n") + "\n";
    if (GetAppDirectory().empty()) {
        return false;
    }
    const std::string folder = GetAppDirectory() + "log";
    std::error_code ignored;
    fs::create_directory(folder, ignored);
    const std::string path = GetAppDirectory() + std::string(kSendErrorLogPrefix) + date + ".log";
    // One write, so entries of mail senders running at once do not interleave; one cut short by
    // a full disk is taken back rather than left for the next entry to be glued to. The entries
    // hold whole mails: the file is private, and a link planted at its name is not followed.
    return platform::AppendWholePrivate(path, entry) == 0;
}
