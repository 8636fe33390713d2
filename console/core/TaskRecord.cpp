#include "console/core/TaskRecord.h"

// Implementation notes
// - Every value is read as through a 512-byte buffer: at most 511 bytes, cut at a whole
//   character. Numbers parse as 32-bit atol does, so junk reads as 0 and a long run saturates.
// - SaveTask writes all keys in one locked replacement of the file: a failed save leaves the
//   section as it was, and a reader never sees half a save.
// - ReadResult reads the result with an out-of-range default, so a missing or foreign code
//   leaves the "no result" code that was set when the run began. It reads the task's section
//   straight from the file: the file changed with the run, and a whole new scan of a file of
//   thousands of tasks for two values would cost more than the run itself.
// - LoadTask goes once over the section's lines and keeps the first of each key it knows, as
//   separate reads of each key would; a console loads thousands of tasks at a start.

#include "common/app_directory.h"
#include "common/credential.h"
#include "common/number.h"
#include "common/object_names.h"
#include "common/task_keys.h"
#include "console/core/CategoryTable.h"
#include "platform/clock.h"
#include "platform/named.h"
#include "platform/profile.h"
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// Read default that no module writes: the result stays unchanged.
constexpr std::string_view kNoResultRead = "-10000";
// Every value is read as through a 512-byte buffer.
constexpr std::size_t kValueBufferSize = 512;

std::string DataFilePath() { return GetAppDirectory() + std::string(kTaskDataFile); }

// The keys a task load reads, in the order of their fields below.
enum Field {
    kEnableTask,
    kCategory,
    kServer,
    kPort,
    kInterval,
    kRetryCount,
    kTimeOut,
    kCheckResult,
    kLastExecDT,
    kTroubleAction,
    kCurrentAction,
    kOtherAccount,
    kOtherAlarm,
    kOtherProgram,
    kDescription,
    kTaskPassword,
    kFieldCount
};

constexpr std::array<std::string_view, kFieldCount> kFieldKeys{
    kKeyEnableTask, kKeyCategory,      kKeyServer,        kKeyPort,
    kKeyInterval,   kKeyRetryCount,    kKeyTimeOut,       kKeyCheckResult,
    kKeyLastExecDT, kKeyTroubleAction, kKeyCurrentAction, kKeyOtherAccount,
    kKeyOtherAlarm, kKeyOtherProgram,  kKeyDescription,   kKeyTaskPassword};

// The first value of each known key of one section.
class SectionValues {
public:
    void Take(std::string_view key, std::string_view value) {
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            if (!m_values[field] && platform::EqualsIgnoreAsciiCase(key, kFieldKeys[field])) {
                m_values[field] = value;
                return;
            }
        }
    }
    std::string Text(Field field, std::string_view defaultValue) const {
        return platform::TruncateUtf8(m_values[field].value_or(defaultValue), kValueBufferSize - 1);
    }
    int Number(Field field, std::string_view defaultValue) const {
        return ParseLong(Text(field, defaultValue));
    }

private:
    std::array<std::optional<std::string_view>, kFieldCount> m_values;
};

bool IsKnownResult(int code) { return code >= kResultFailure && code <= kResultNone; }

// The last width characters of the number right-aligned in width blanks: a longer number keeps
// its tail, as the list columns always did.
std::string RightAlignedTail(int value, std::size_t width) {
    const std::string text = std::string(width, ' ') + FormatLong(value);
    return text.substr(text.size() - width);
}

// Sets the key, or deletes it when keep is false.
void SetOrDelete(platform::ProfileDocument& document, std::string_view section,
                 std::string_view key, bool keep, std::string_view value) {
    if (keep) {
        document.Set(section, key, value);
    } else {
        document.DeleteKey(section, key);
    }
}

}  // namespace

bool CTaskRecord::LoadTask() {
    if (m_taskName.empty()) {
        return false;
    }
    return LoadTask(*platform::LoadProfile(DataFilePath()));
}

bool CTaskRecord::LoadTask(const platform::ProfileDocument& data) {
    if (m_taskName.empty()) {
        return false;
    }
    SectionValues values;
    data.ForEachEntry(
        m_taskName, [&](std::string_view key, std::string_view value) { values.Take(key, value); });
    m_enableTask = values.Number(kEnableTask, "0");
    m_category = values.Number(kCategory, "1");
    m_server = values.Text(kServer, "Localhost");
    m_port = values.Number(kPort, "-1");
    m_interval = values.Number(kInterval, "3");
    m_retryCount = values.Number(kRetryCount, "0");
    m_timeOut = values.Number(kTimeOut, "30");
    const int checkResult = values.Number(kCheckResult, "-1");
    m_checkResult = IsKnownResult(checkResult) ? checkResult : -1;
    if (const auto lastExec = DateTime::FromStoredText(values.Text(kLastExecDT, ""))) {
        m_lastExecDT = *lastExec;
    }
    if (!m_lastExecDT.IsValid()) {
        m_lastExecDT.SetNull();
    }
    m_troubleAction = values.Number(kTroubleAction, "14");
    m_currentAction = values.Number(kCurrentAction, "0");
    m_otherAccount = values.Text(kOtherAccount, "");
    m_otherAlarm = values.Text(kOtherAlarm, "");
    m_otherProgram = values.Text(kOtherProgram, "");
    m_description = values.Text(kDescription, "");
    m_taskPassword = DecodeCredential(values.Text(kTaskPassword, ""), kKeyTaskPassword);
    return true;
}

bool CTaskRecord::SaveTask() { return SaveTasks({this}); }

bool CTaskRecord::SaveTasks(const std::vector<CTaskRecord*>& records) {
    platform::NamedLock writeLock;
    if (!writeLock.Open(kWriteDataSemaphore) || !writeLock.Acquire()) {
        return false;
    }
    // writeLock's destructor releases and closes the lock on every path from here.
    for (const CTaskRecord* record : records) {
        if (record->m_taskName.empty() ||
            !platform::ProfileDocument::IsStorableSection(record->m_taskName)) {
            return false;
        }
    }
    return platform::EditProfile(DataFilePath(), [&](platform::ProfileDocument& document) {
        for (const CTaskRecord* record : records) {
            record->WriteSection(document);
        }
        return true;
    });
}

void CTaskRecord::WriteSection(platform::ProfileDocument& document) const {
    const std::string password = EncodeCredential(m_taskPassword, kKeyTaskPassword);
    const std::string& s = m_taskName;
    document.DeleteKey(s, kKeyResultDescription);
    document.Set(s, kKeyEnableTask, FormatLong(m_enableTask));
    document.Set(s, kKeyCategory, FormatLong(m_category));
    document.Set(s, kKeyServer, m_server);
    document.Set(s, kKeyPort, FormatLong(m_port));
    document.Set(s, kKeyInterval, FormatLong(m_interval));
    document.Set(s, kKeyRetryCount, FormatLong(m_retryCount));
    document.Set(s, kKeyTimeOut, FormatLong(m_timeOut));
    document.Set(s, kKeyCheckResult, FormatLong(m_checkResult));
    SetOrDelete(document, s, kKeyLastExecDT, m_lastExecDT.IsValid(), m_lastExecDT.StoredText());
    document.Set(s, kKeyTroubleAction, FormatLong(m_troubleAction));
    SetOrDelete(document, s, kKeyCurrentAction, m_currentAction != 0, "1");
    SetOrDelete(document, s, kKeyOtherAccount, !m_otherAccount.empty(), m_otherAccount);
    SetOrDelete(document, s, kKeyOtherAlarm, !m_otherAlarm.empty(), m_otherAlarm);
    SetOrDelete(document, s, kKeyOtherProgram, !m_otherProgram.empty(), m_otherProgram);
    SetOrDelete(document, s, kKeyDescription, !m_description.empty(), m_description);
    SetOrDelete(document, s, kKeyTaskPassword, !password.empty(), password);
}

bool CTaskRecord::DeleteSection() {
    if (m_taskName.empty()) {
        return false;
    }
    return platform::DeleteProfileSection(DataFilePath(), m_taskName);
}

bool CTaskRecord::ReadResult() {
    if (m_taskName.empty()) {
        return false;
    }
    // The views live only during each call: the first of each key is copied.
    std::optional<std::string> text;
    std::optional<std::string> code;
    platform::ReadProfileSection(
        DataFilePath(), m_taskName, [&](std::string_view key, std::string_view value) {
            if (!text && platform::EqualsIgnoreAsciiCase(key, kKeyResultDescription)) {
                text = platform::TruncateUtf8(value, kValueBufferSize - 1);
            } else if (!code && platform::EqualsIgnoreAsciiCase(key, kKeyCheckResult)) {
                code = platform::TruncateUtf8(value, kValueBufferSize - 1);
            }
        });
    if (text && !text->empty()) {
        m_resultText = std::move(*text);
    }
    const int result = ParseLong(code.value_or(std::string(kNoResultRead)));
    if (result == -1 || IsKnownResult(result)) {
        m_checkResult = result;
    }
    return true;
}

void CTaskRecord::StartTick() {
    m_startTick = platform::TickCount();
    m_endTick = 0;
}

void CTaskRecord::EndTick() { m_endTick = platform::TickCount(); }

int CTaskRecord::ExecTime() const {
    if (m_startTick == 0 || m_endTick == 0) {
        return -1;
    }
    // Unsigned difference: right across a wrap of the tick count.
    return static_cast<int>(m_endTick - m_startTick);
}

DateTime CTaskRecord::NextDueTime() const { return NextDueTime(DateTime::Now()); }

DateTime CTaskRecord::NextDueTime(const DateTime& now) const {
    // A task in trouble is looked at again after one minute.
    const std::int64_t span = m_currentAction != 0 ? 1 : m_interval;
    if (m_lastExecDT.IsValid()) {
        return m_lastExecDT.AddMinutes(span);
    }
    return now.AddMinutes(-span);
}

int CTaskRecord::CategoryIndex(const CCategoryTable& categories) const {
    return categories.IndexOf(static_cast<std::uint32_t>(m_category));
}

std::string CTaskRecord::ResultText(bool letter) const {
    switch (m_checkResult) {
        case kResultFailure:
            return letter ? "H" : "失敗";
        case kResultSuccess:
            return letter ? "A" : "成功";
        case kResultWarning:
            return letter ? "E" : "警告";
        case -1:
            return letter ? "" : "N/A";
        default:
            return letter ? "Q" : "不明";
    }
}

std::string CTaskRecord::LastExecText(std::string_view format) const {
    return m_lastExecDT.IsValid() ? m_lastExecDT.Format(format) : "N/A";
}

std::string CTaskRecord::ExecTimeText() const {
    const int time = ExecTime();
    return time == -1 ? "N/A" : RightAlignedTail(time, 8) + "msec";
}

std::string CTaskRecord::PortText() const {
    return m_port == -1 ? "N/A" : RightAlignedTail(m_port, 5);
}

std::string CTaskRecord::IntervalText() const { return RightAlignedTail(m_interval, 3) + "分"; }

std::string CTaskRecord::EnableText() const { return m_enableTask != 0 ? "有効" : "無効"; }

std::string CTaskRecord::CategoryNameText(const CCategoryTable& categories) const {
    const int index = CategoryIndex(categories);
    return index == -1 ? "ERROR" : categories.At(index).m_categoryName;
}

std::string CTaskRecord::DetailText() const {
    std::string text = m_resultText;
    std::erase(text, '\r');
    std::erase(text, '\n');
    return text;
}

int CTaskRecord::ImageIndex(const CCategoryTable& categories) const {
    const int index = CategoryIndex(categories);
    if (m_checkResult == kResultFailure || index == -1) {
        return categories.Count() + 2;
    }
    return index + 1;
}
