#pragma once

// The spool file the console writes (work/<name>, UTF-8 with LF line ends) turned into a mail
// ready for the SMTP client, and the send-error log that keeps mails no server took.

#include "platform/clock.h"
#include "platform/locked_file.h"

#include <string>
#include <string_view>
#include <vector>

struct PreparedMail {
    std::string senderCommand;                   // "MAIL FROM: <address>"
    std::vector<std::string> recipientCommands;  // "RCPT TO: <address>" each, in file order
    std::string mailData;                        // header block, empty line, prepared body
};

enum class MailFileResult {
    Valid,
    NotPlainName,  // not a plain file name of the work folder: nothing read or deleted
    Missing,       // no such spool file
    Busy,          // another sender holds the file: the mail is that sender's to send or log
    Unreadable,    // the file exists but cannot be read; it stays in place
    Invalid,       // read, but without sender or with an empty recipient
};

inline constexpr std::string_view kSpoolFolder = "work/";
inline constexpr std::string_view kSendErrorLogPrefix = "log/senderror";

// Whether name can only name a file directly inside the work folder: not empty, no "/", not "."
// or "..".
bool IsPlainSpoolName(std::string_view name);

// Whether name has the console's spool form: 32 lowercase hexadecimal digits and ".kvm".
bool IsConsoleSpoolName(std::string_view name);

// Takes work/<name> of the program directory for this sender (its lock, held in *spool until the
// mail has been sent or logged; released at return when spool is null), reads it and prepares the
// mail: the text is converted to code page 932 ("?" for what it cannot hold), the subject
// header becomes an ISO-2022-JP encoded word, the body is dot-stuffed, broken at 130 bytes and
// converted to ISO-2022-JP. The file stays in place. For Invalid, *mail holds what was prepared.
MailFileResult ReadMailFile(const std::string& name, PreparedMail* mail,
                            platform::LockedFile* spool = nullptr);

// mailData with the headers its receivers need added at the end of its header block, each only
// where the block lacks it (names compared without regard to case): Date (sentAt, with its
// zone), Message-ID, MIME-Version 1.0, and Content-Type and Content-Transfer-Encoding of plain
// ISO-2022-JP text. Every other byte stays.
std::string WithReceiverHeaders(const std::string& mailData, const platform::LocalDateTime& sentAt,
                                const std::string& messageId);
// A new "<unique@host>" message id for a mail sent at sentAt.
std::string NewMessageId(const platform::LocalDateTime& sentAt, const std::string& host);

// Appends "<date time>,<text>" and a line end to today's log/senderror<YYYYMMDD>.log, a private
// file (0600) that is never written through a link at its name. CR LF pairs in text are stored
// as LF. False when the entry could not be written whole.
bool WriteSendErrorLog(const std::string& text);
