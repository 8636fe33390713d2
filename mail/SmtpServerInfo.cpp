/*
 * Loads and saves one SMTP server's settings in the list file, and walks that file's ordered list
 * of server names. Load and Save work on the section named by m_serverName, which must be set
 * first. LoadListEntry, used by LoadFirst, LoadNextAfter and LoadNext, takes that name from the
 * list and then calls Load. Each call reads the file anew, and m_walkIndex is the only state kept
 * between walk steps.
 */
#include "mail/SmtpServerInfo.h"

#include "common/app_directory.h"
#include "common/credential.h"
#include "common/list_limit.h"
#include "common/number.h"
#include "platform/profile.h"
#include "platform/text.h"

#include <algorithm>
#include <memory>

namespace {

// Values were read through 512-byte buffers.
constexpr std::size_t kValueBuffer = 512;

constexpr char kPort[] = "Port";
constexpr char kUseSmtpAuth[] = "UseSmtpAuth";
constexpr char kSmtpAccount[] = "SmtpAccount";
constexpr char kSmtpPassword[] = "SmtpPassword";
constexpr char kUseSmtpAfterPop3[] = "UseSmtpAfterPOP3";
constexpr char kPop3Server[] = "Pop3Server";
constexpr char kPop3Port[] = "Pop3Port";
constexpr char kPop3Account[] = "Pop3Account";
constexpr char kPop3Password[] = "Pop3Password";

// A missing key yields defaultValue. Any result is cut to 511 bytes (kValueBuffer - 1), so a
// longer stored value loads shortened.
std::string Read(const platform::ProfileDocument& file, std::string_view section,
                 std::string_view key, std::string_view defaultValue) {
    const std::string* value = file.Find(section, key);
    return platform::TruncateUtf8(value != nullptr ? *value : std::string(defaultValue),
                                  kValueBuffer - 1);
}

// Index 3 gives "Name3".
std::string NameKey(long index) { return "Name" + FormatLong(static_cast<std::int32_t>(index)); }

// The listed names: SmtpCount of them, a missing name read as empty, so a gap hides no later
// name; only a damaged count is held back.
long ListCount(const platform::ProfileDocument& file) {
    // A negative count reads as an empty list, and a count above kMostListEntries reads as that
    // limit.
    const long count = ParseLong(Read(file, kSmtpListSection, kSmtpCountKey, "0"));
    return std::clamp(count, 0L, static_cast<long>(kMostListEntries));
}

// Deleting an empty or zero value instead of writing it leaves no stale key behind, and Load then
// gives the key's default.
void SetOrDelete(platform::ProfileDocument& file, const std::string& section, const char* key,
                 bool write, const std::string& value) {
    if (write) {
        file.Set(section, key, value);
    } else {
        file.DeleteKey(section, key);
    }
}

}  // namespace

CSmtpServerInfo::~CSmtpServerInfo() = default;

std::string CSmtpServerInfo::ListFilePath() {
    return GetAppDirectory() + std::string(kSmtpServerListFile);
}

bool CSmtpServerInfo::Load() {
    if (m_serverName.empty()) {
        return false;
    }
    const auto file = platform::LoadProfile(ListFilePath());
    const std::string& s = m_serverName;
    // Missing keys load as the members' initial values: port 25, POP3 port 110, flags 0 and empty
    // strings.
    m_port = ParseLong(Read(*file, s, kPort, "25"));
    m_useSmtpAuth = ParseLong(Read(*file, s, kUseSmtpAuth, "0"));
    m_smtpAccount = DecodeCredential(Read(*file, s, kSmtpAccount, ""), kSmtpAccount);
    m_smtpPassword = DecodeCredential(Read(*file, s, kSmtpPassword, ""), kSmtpPassword);
    m_useSmtpAfterPop3 = ParseLong(Read(*file, s, kUseSmtpAfterPop3, "0"));
    m_pop3Server = Read(*file, s, kPop3Server, "");
    m_pop3Port = ParseLong(Read(*file, s, kPop3Port, "110"));
    m_pop3Account = DecodeCredential(Read(*file, s, kPop3Account, ""), kPop3Account);
    m_pop3Password = DecodeCredential(Read(*file, s, kPop3Password, ""), kPop3Password);
    return true;
}

bool CSmtpServerInfo::Save() const {
    if (m_serverName.empty() || !platform::ProfileDocument::IsStorableSection(m_serverName)) {
        return false;
    }
    const std::string& s = m_serverName;
    return platform::EditProfile(ListFilePath(), [&](platform::ProfileDocument& file) {
        // Port is always written; every other key is written only when set and deleted otherwise.
        // The POP3 server and port also need UseSmtpAfterPOP3 to be set, while the POP3
        // credentials do not.
        file.Set(s, kPort, FormatLong(m_port));
        SetOrDelete(file, s, kUseSmtpAuth, m_useSmtpAuth != 0, FormatLong(m_useSmtpAuth));
        SetOrDelete(file, s, kSmtpAccount, !m_smtpAccount.empty(),
                    EncodeCredential(m_smtpAccount, kSmtpAccount));
        SetOrDelete(file, s, kSmtpPassword, !m_smtpPassword.empty(),
                    EncodeCredential(m_smtpPassword, kSmtpPassword));
        SetOrDelete(file, s, kUseSmtpAfterPop3, m_useSmtpAfterPop3 != 0,
                    FormatLong(m_useSmtpAfterPop3));
        SetOrDelete(file, s, kPop3Server, m_useSmtpAfterPop3 != 0 && !m_pop3Server.empty(),
                    m_pop3Server);
        SetOrDelete(file, s, kPop3Port, m_useSmtpAfterPop3 != 0, FormatLong(m_pop3Port));
        SetOrDelete(file, s, kPop3Account, !m_pop3Account.empty(),
                    EncodeCredential(m_pop3Account, kPop3Account));
        SetOrDelete(file, s, kPop3Password, !m_pop3Password.empty(),
                    EncodeCredential(m_pop3Password, kPop3Password));
        return true;
    });
}

bool CSmtpServerInfo::AppendToList() const {
    if (m_serverName.empty()) {
        return false;
    }
    return platform::EditProfile(ListFilePath(), [&](platform::ProfileDocument& file) {
        // The raw stored count is used here, not ListCount's clamped one: with SmtpCount 2, the
        // name goes to Name2 and the count becomes 3. Nothing checks whether the name is already
        // listed.
        const std::string* stored = file.Find(kSmtpListSection, kSmtpCountKey);
        const std::int32_t count = ParseLong(stored != nullptr ? *stored : "0");
        file.Set(kSmtpListSection, kSmtpCountKey, FormatLong(count + 1));
        file.Set(kSmtpListSection, NameKey(count), m_serverName);
        return true;
    });
}

bool CSmtpServerInfo::LoadListEntry(long index) {
    const auto file = platform::LoadProfile(ListFilePath());
    // With three names, index 3 returns false, which ends a walk.
    if (index < 0 || index >= ListCount(*file)) {
        return false;
    }
    m_serverName = Read(*file, kSmtpListSection, NameKey(index), "");
    // The index is recorded before Load, so it moves on even when the entry's name is empty and
    // Load returns false.
    m_walkIndex = index;
    return Load();
}

bool CSmtpServerInfo::LoadFirst() { return LoadListEntry(0); }

bool CSmtpServerInfo::LoadNextAfter(const std::string& name) {
    if (name.empty()) {
        return false;
    }
    const auto file = platform::LoadProfile(ListFilePath());
    const long count = ListCount(*file);
    for (long i = 0; i < count; ++i) {
        // Only the first exact match counts.
        if (Read(*file, kSmtpListSection, NameKey(i), "") == name) {
            return LoadListEntry(i + 1);
        }
    }
    return false;
}

bool CSmtpServerInfo::LoadNext(const std::string& previousName) {
    if (previousName.empty()) {
        return false;
    }
    if (previousName == kWalkStartMarker) {
        return LoadFirst();
    }
    // Stepping by index is what ends a walk over the list A, B, A: a search by name after the
    // second A would find the first A and load B again forever. The index is used only when this
    // object loaded previousName last.
    if (m_walkIndex >= 0 && previousName == m_serverName) {
        return LoadListEntry(m_walkIndex + 1);
    }
    return LoadNextAfter(previousName);
}

bool CSmtpServerInfo::IsListed(std::string_view name) {
    const auto file = platform::LoadProfile(ListFilePath());
    const long count = ListCount(*file);
    for (long i = 0; i < count; ++i) {
        // Both names here have already been cut to 511 bytes by Read.
        if (platform::EqualsIgnoreAsciiCase(Read(*file, kSmtpListSection, NameKey(i), ""), name)) {
            return true;
        }
    }
    return false;
}
