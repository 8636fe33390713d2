/*
 * Converts the template file into a subject and a CR LF body, and back. Loading splits the text at
 * line ends and takes the first line as the subject. Saving writes the subject, a newline and the
 * body without CR.
 */
#include "console/core/mail_template.h"

#include "platform/file.h"

bool LoadMailTemplate(const std::string& path, MailTemplate* mailTemplate, std::string* error) {
    *mailTemplate = MailTemplate();
    std::string text;
    switch (platform::ReadWholeFile(path, &text, error)) {
        case platform::FileState::Missing:
            // A missing file keeps the defaults that were just set, including the default body.
            return true;
        case platform::FileState::Unreadable:
            return false;
        case platform::FileState::Present:
            break;
    }
    bool first = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t lineEnd = end;
        if (lineEnd > at && text[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        const std::string_view line(text.data() + at, lineEnd - at);
        if (first) {
            mailTemplate->subject = line;
            // The default body is cleared once a subject line is read, so a file holding only
            // "Hi\n" gives subject "Hi" and an empty body.
            mailTemplate->body.clear();
            first = false;
        } else {
            mailTemplate->body.append(line);
            mailTemplate->body += "\r\n";
        }
        at = next;
    }
    return true;
}

bool SaveMailTemplate(const std::string& path, const MailTemplate& mailTemplate,
                      std::string* error) {
    std::string text = mailTemplate.subject + "\n";
    text.reserve(text.size() + mailTemplate.body.size());
    for (const char c : mailTemplate.body) {
        // Dropping CR turns the CR LF body into LF lines, and loading reads these back with a CR
        // LF after each line.
        if (c != '\r') {
            text += c;
        }
    }
    return platform::ReplaceFileWith(path, text, 0600, error);
}
