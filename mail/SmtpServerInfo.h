#pragma once

// The SMTP server list korvanet.kvs (an INI file in the program directory): the section
// "Smtp List" names the servers in the order they are tried, and one section per server, named by
// its host name, holds its settings. Credentials are stored scrambled, keyed by their key names.

#include <string>
#include <string_view>

inline constexpr std::string_view kSmtpServerListFile = "korvanet.kvs";
inline constexpr std::string_view kSmtpListSection = "Smtp List";
inline constexpr std::string_view kSmtpCountKey = "SmtpCount";
// The name field's marker of a server not yet listed.
inline constexpr std::string_view kNewServerMarker = "%NEWSMTPINFO%";
// The previous name that starts a walk of the list.
inline constexpr std::string_view kWalkStartMarker = "\n";

class CSmtpServerInfo {
public:
    CSmtpServerInfo() = default;
    virtual ~CSmtpServerInfo();

    // Reads the server's section (defaults where it or a key is missing). False only for an
    // empty name.
    bool Load();
    // Writes the section in one step: all keys or, when the write fails, none. False for an
    // empty name, a name that cannot name a section, or a failed write.
    bool Save() const;
    // Adds the name at the end of the list. False for an empty name or a failed write.
    bool AppendToList() const;
    // Loads the first listed server; false when the list is empty.
    bool LoadFirst();
    // Loads the server listed right after the first entry equal to name (exact comparison);
    // false when name is empty, last or not listed.
    bool LoadNextAfter(const std::string& name);
    // The walk: LoadFirst for kWalkStartMarker, else the entry after the one this object loaded
    // last, so a list that names a server twice still ends. False at the end of the list.
    bool LoadNext(const std::string& previousName);

    // Whether the list names the server, ignoring ASCII case: the file's section names do, so
    // "Mail.x" and "mail.x" would share one section.
    static bool IsListed(std::string_view name);
    // The program directory's korvanet.kvs.
    static std::string ListFilePath();

    std::string m_serverName;
    int m_port = 25;
    int m_useSmtpAuth = 0;
    std::string m_smtpAccount;
    std::string m_smtpPassword;
    int m_useSmtpAfterPop3 = 0;
    std::string m_pop3Server;
    int m_pop3Port = 110;
    std::string m_pop3Account;
    std::string m_pop3Password;

private:
    bool LoadListEntry(long index);

    // Where in the list the last walk step loaded from; -1 when not walking.
    long m_walkIndex = -1;
};
