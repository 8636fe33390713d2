#pragma once

// The alert mail road: the mail is composed from the mail account file, the mail template and the
// task's report, written as one spool file into the work folder and handed to the mail sender
// program, which is not waited for. A mail that cannot be spooled (a full disk) is held and
// spooled later; one whose sender cannot be started stays in the work folder.

#include <cstddef>
#include <string>
#include <string_view>

class CCategoryTable;
class CTaskRecord;
class DateTime;

// Alert levels of a mail: they choose the subject's wording and the priority headers.
inline constexpr int kAlertRecovery = 0;
inline constexpr int kAlertWarning = 1;
inline constexpr int kAlertFailure = 2;

inline constexpr std::string_view kMailAccountFile = "korvanet.kvm";
inline constexpr std::string_view kMailAccountSection = "Mail Account";
inline constexpr std::string_view kMailTemplateFile = "korvanet.kvb";
inline constexpr std::string_view kMailSenderProgram = "kvsmail";

// MailFrom of the mail account file; empty when the file or key is missing.
std::string ReadMailFrom();
// The task's own recipients when it has any, else RcptTo of the mail account file (";"-separated;
// empty when missing).
std::string ResolveRecipients(const CTaskRecord& record);
// The program title, the level's wording and " : " + the template's first line when that is not
// empty. A missing template gives no suffix.
std::string BuildMailSubject(int level);
// The template's lines after the first, each ended by CR LF, with every "%DATE%" replaced by now
// and then every "%REPORT%" by the task's report block. A missing template gives an empty body.
std::string BuildMailBody(const CTaskRecord& record, const CCategoryTable& categories,
                          const DateTime& now);
// The eight labelled report lines, each ended by CR LF.
std::string MailReportBlock(const CTaskRecord& record, const CCategoryTable& categories);
// The three priority header lines of a level joined by "\n"; empty for an unknown level.
std::string PriorityHeaders(int level);

// Writes the mail into work/<32 hex digits>.kvm (a fresh random name, mode 0600) and returns that
// bare name, also when the file could not be written.
std::string WriteMailSpool(const std::string& sender, const std::string& recipients,
                           const std::string& subject, const std::string& body, int level);
// Mails held at the most while the disk takes none: a day of alerts of many tasks; past it the
// oldest gives way, so a disk that never recovers cannot eat the console's memory.
inline constexpr std::size_t kMostHeldMails = 10000;

// Spools the mail as WriteMailSpool does, then starts the mail sender on the file without
// waiting; true when the sender was started. A failed start leaves the spool file in the work
// folder. A mail that cannot be spooled is held (false), as is every later one until the held
// ones are spooled: mails go out in the order they were raised.
bool StartMailSender(const std::string& sender, const std::string& recipients,
                     const std::string& subject, const std::string& body, int level);
// Spools and hands over the held mails that can be now; how many are still held.
std::size_t SendHeldMails();
