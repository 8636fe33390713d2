#pragma once

// How each check module names itself in the category table.

#include <string_view>

struct ModuleIdentity {
    int categoryId;
    std::string_view categoryName;
    std::string_view moduleName;  // program file, relative to the program directory
    std::string_view moduleVersion;
};

inline constexpr ModuleIdentity kPingIdentity{1, "PING", "kvping", "Ping Korvane Version 1.0"};
inline constexpr ModuleIdentity kPortIdentity{2, "PORT", "kvport", "Port Korvane Version 1.0"};
inline constexpr ModuleIdentity kHtmlIdentity{3, "HTML", "kvhtml", "Html Korvane Version 1.0"};
inline constexpr ModuleIdentity kFtpIdentity{4, "FTP", "kvftp", "Ftp Korvane Version 1.0"};
inline constexpr ModuleIdentity kSmtpIdentity{5, "SMTP", "kvsmtp", "Smtp Korvane Version 1.0"};
inline constexpr ModuleIdentity kPop3Identity{6, "POP3", "kvpop3", "Pop3 Korvane Version 1.0"};
