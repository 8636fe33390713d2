#pragma once

// The list section of the SMTP server list file: the servers' names in the order alert mails try
// them. The servers' own sections belong to the mail sender.

#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kSmtpServerListFile = "korvanet.kvs";
inline constexpr std::string_view kSmtpListSection = "Smtp List";

// Name0 .. Name<SmtpCount - 1>, each as stored; a missing or empty name is an empty entry. A
// damaged count gives no more than kMostListEntries entries.
std::vector<std::string> ReadSmtpServerList(const std::string& path);
// The name stored last in the list; empty when the list is empty.
std::string ReadLastListedServer(const std::string& path);
// Rewrites the list section with SmtpCount and the names, in one atomic replacement.
bool WriteSmtpServerList(const std::string& path, const std::vector<std::string>& names,
                         std::string* error = nullptr);
// Removes the server's own section.
bool DeleteSmtpServerSection(const std::string& path, const std::string& name,
                             std::string* error = nullptr);
