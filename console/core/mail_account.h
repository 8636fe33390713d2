#pragma once

// The mail account file: the sender of every alert mail and the default recipients.

#include <string>

struct MailAccount {
    std::string sender;      // MailFrom
    std::string recipients;  // RcptTo: addresses joined by ";"
};

// Both values whole (a long recipient list is not cut); empty when the file or a key is missing.
MailAccount LoadMailAccount(const std::string& path);

// Rewrites the section with exactly the two keys, both also when empty, in one atomic
// replacement of the file. False with the reason when the file cannot be written.
bool SaveMailAccount(const std::string& path, const MailAccount& account,
                     std::string* error = nullptr);
