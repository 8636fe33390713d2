#pragma once

// The mail template file: its first line is appended to every alert mail's subject, the rest is
// the body, in which "%DATE%" and "%REPORT%" stand for the send time and the task report.

#include <string>
#include <string_view>

// The body a page shows when there is no template yet.
inline constexpr std::string_view kDefaultTemplateBody = "%DATE%\r\n%REPORT%";

struct MailTemplate {
    std::string subject;
    std::string body = std::string(kDefaultTemplateBody);  // lines separated by CR LF
};

// Reads the file into *mailTemplate: the first line becomes the subject and every further line,
// followed by CR LF, the body. A missing or empty file keeps the defaults and is no error; any
// other read failure returns false with the reason and keeps the defaults.
bool LoadMailTemplate(const std::string& path, MailTemplate* mailTemplate,
                      std::string* error = nullptr);

// Writes the subject, a line end and the body with every CR removed, replacing the file
// atomically. False with the reason when it cannot be written; the old file then stays.
bool SaveMailTemplate(const std::string& path, const MailTemplate& mailTemplate,
                      std::string* error = nullptr);
