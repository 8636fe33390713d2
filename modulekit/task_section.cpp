/*
 * Reads one task's section of the task data file into memory once and answers key lookups from
 * that copy. It also writes the optional "other" texts and the scrambled login into a
 * ProfileDocument. Lookups compare keys ignoring ASCII case and treat a missing key and an empty
 * value alike. The writers keep that rule by deleting a key instead of storing an empty value.
 */
#include "modulekit/task_section.h"

#include "common/app_directory.h"
#include "common/credential.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "platform/profile.h"
#include "platform/text.h"

#include <initializer_list>
#include <utility>

namespace {

// Task sections are read as through a 65535-byte buffer.
constexpr std::size_t kValueBuffer = 65535;

// A task's own login, scrambled with its key name.
constexpr std::string_view kKeyUserId = "UserID";
constexpr std::string_view kKeyPassword = "Password";

}  // namespace

std::string TaskDataFilePath() { return GetAppDirectory() + std::string(kTaskDataFile); }

// One pass over the section instead of a read per key: a run reads a dozen keys of one section
// of a file that may hold thousands, and the file has usually just been replaced.
TaskSectionReader::TaskSectionReader(const std::string& taskName) {
    // Keys that repeat, even in another ASCII case, keep the first value seen; each value is cut
    // to at most kValueBuffer - 1 = 65534 bytes.
    platform::ReadProfileSection(
        TaskDataFilePath(), taskName, [&](std::string_view key, std::string_view value) {
            for (const auto& [known, unused] : m_entries) {
                if (platform::EqualsIgnoreAsciiCase(known, key)) {
                    return;
                }
            }
            m_entries.emplace_back(key, platform::TruncateUtf8(value, kValueBuffer - 1));
        });
}

std::string TaskSectionReader::Read(std::string_view key) const {
    for (const auto& [known, value] : m_entries) {
        if (platform::EqualsIgnoreAsciiCase(known, key)) {
            return value;
        }
    }
    return std::string();
}

// The field is changed only when the value is non-empty.
bool TaskSectionReader::ReadRequired(std::string_view key, int* field) const {
    const std::string value = Read(key);
    if (value.empty()) {
        return false;
    }
    *field = ParseLong(value);
    return true;
}

bool TaskSectionReader::ReadRequired(std::string_view key, std::string* field) const {
    std::string value = Read(key);
    if (value.empty()) {
        return false;
    }
    *field = std::move(value);
    return true;
}

// Stops at the first missing key. For example, with Interval and Port present and RetryCount
// empty, Interval and Port are written, the call returns false and TroubleAction stays as it was.
bool TaskSectionReader::ReadRequired(
    std::initializer_list<std::pair<std::string_view, int*>> keys) const {
    for (const auto& [key, field] : keys) {
        if (!ReadRequired(key, field)) {
            return false;
        }
    }
    return true;
}

// These keys are optional: a missing one sets its field to an empty string.
void TaskSectionReader::ReadOtherTexts(std::string* account, std::string* alarm,
                                       std::string* program) const {
    *account = Read(kKeyOtherAccount);
    *alarm = Read(kKeyOtherAlarm);
    *program = Read(kKeyOtherProgram);
}

void TaskSectionReader::ReadLogin(std::string* userId, std::string* password) const {
    *userId = ReadCredential(kKeyUserId);
    *password = ReadCredential(kKeyPassword);
}

std::string TaskSectionReader::ReadCredential(std::string_view key) const {
    return DecodeCredential(Read(key), key);
}

// An empty login deletes its key rather than storing an encoded empty string, so the key reads
// back as absent.
void SetCredential(platform::ProfileDocument& document, const std::string& taskName,
                   std::string_view key, const std::string& plain) {
    if (plain.empty()) {
        document.DeleteKey(taskName, key);
    } else {
        document.Set(taskName, key, EncodeCredential(plain, key));
    }
}

void SetOtherTexts(platform::ProfileDocument& document, const std::string& taskName,
                   const std::string& account, const std::string& alarm,
                   const std::string& program) {
    // The pairs hold pointers, so the three strings are not copied into the list.
    for (auto [key, value] :
         {std::pair{kKeyOtherAccount, &account}, std::pair{kKeyOtherAlarm, &alarm},
          std::pair{kKeyOtherProgram, &program}}) {
        if (value->empty()) {
            document.DeleteKey(taskName, key);
        } else {
            document.Set(taskName, key, *value);
        }
    }
}

void SetLogin(platform::ProfileDocument& document, const std::string& taskName,
              const std::string& userId, const std::string& password) {
    SetCredential(document, taskName, kKeyUserId, userId);
    SetCredential(document, taskName, kKeyPassword, password);
}
