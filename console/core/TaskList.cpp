/*
 * Keeps the task list file's names section and the records loaded for it. Load reads the names
 * section once through ListSection, orders the names by their index, then loads each record from
 * one snapshot of the task data file. Save rewrites the whole names section from m_names, and
 * Remove drops one task from the data file, both vectors and the list file. m_names may hold names
 * with no record, which Remove allows for.
 */
#include "console/core/TaskList.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "console/core/stored_value.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/text.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace {

constexpr std::string_view kTaskListFile = "korvanet.kvl";
constexpr std::string_view kListSection = "TaskName";
constexpr std::string_view kCountKey = "TaskCount";
// Values are read as through a 512-byte buffer.
constexpr std::size_t kValueBufferSize = 512;

std::string ListFilePath() { return GetAppDirectory() + std::string(kTaskListFile); }
std::string NameKey(std::size_t index) { return "Name" + FormatLong(static_cast<int>(index)); }

constexpr std::string_view kNamePrefix = "Name";

// N of a key spelled as NameKey(N) spells it (any letter case); nothing for any other key.
std::optional<std::uint64_t> NameIndex(std::string_view key) {
    // Accepts from one up to ten digits after the prefix, so the value always fits in 64 bits.
    // "Name" alone and "Name12345678901" give nothing.
    if (key.size() <= kNamePrefix.size() || key.size() > kNamePrefix.size() + 10 ||
        !platform::EqualsIgnoreAsciiCase(key.substr(0, kNamePrefix.size()), kNamePrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = key.substr(kNamePrefix.size());
    // "Name01" gives nothing, so only NameKey's own spelling maps to index 1.
    if (digits.size() > 1 && digits.front() == '0') {
        return std::nullopt;
    }
    std::uint64_t index = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return index;
}

// The list section in one pass: the count and the first name of each index.
struct ListSection {
    // With no count key the list is empty, whatever names the section holds.
    std::string count = "0";
    // The views point into the loaded list document, which must outlive this object; Load keeps it
    // alive until the names are copied into the records.
    std::vector<std::pair<std::uint64_t, std::string_view>> names;  // file order

    explicit ListSection(const platform::ProfileDocument& list) {
        bool countSeen = false;
        list.ForEachEntry(kListSection, [&](std::string_view key, std::string_view value) {
            if (const auto index = NameIndex(key)) {
                names.emplace_back(*index, value);
                return;
            }
            // Only the first count key counts, and any later ones are skipped.
            if (!countSeen && platform::EqualsIgnoreAsciiCase(key, kCountKey)) {
                countSeen = true;
                count = platform::TruncateUtf8(value, kValueBufferSize - 1);
            }
        });
    }
};

}  // namespace

CTaskList::~CTaskList() { Clear(); }

int CTaskList::Load(bool enabledOnly) {
    Clear();
    const auto list = platform::LoadProfile(ListFilePath());
    // One snapshot of the data file serves every record: the load stays linear in the tasks.
    const auto data = platform::LoadProfile(GetAppDirectory() + std::string(kTaskDataFile));
    const ListSection section(*list);
    const std::int64_t count = ParseLong(section.count);
    // A missing name is an empty record; only a damaged count is held back.
    const auto listed = static_cast<std::size_t>(
        std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(kMostListEntries)));
    std::vector<std::optional<std::string_view>> names(listed);
    for (const auto& [index, name] : section.names) {
        // Names at or past the count are dropped, and for a repeated index the first in file order
        // wins. For a count of 3 with only Name0 and Name2, the slot for index 1 stays empty.
        if (index < listed && !names[index]) {
            names[index] = name;
        }
    }
    for (const std::optional<std::string_view>& name : names) {
        auto record = std::make_unique<CTaskRecord>();
        // An empty slot becomes an empty name, for which LoadTask returns false and leaves the
        // defaults, among them m_enableTask 0. With enabledOnly such a record is dropped.
        record->m_taskName = platform::TruncateUtf8(name.value_or(""), kValueBufferSize - 1);
        record->LoadTask(*data);
        if (!enabledOnly || record->m_enableTask != 0) {
            m_names.push_back(record->m_taskName);
            m_records.push_back(std::move(record));
        }
    }
    return static_cast<int>(m_names.size());
}

void CTaskList::Clear() {
    for (auto& record : m_records) {
        // A worker may still be writing a Running record. The record is destroyed only after it
        // reaches another state, and one that never leaves Running blocks here.
        while (record->RunState() == TaskRunState::Running) {
            platform::SleepMs(1);
        }
        record.reset();
    }
    m_records.clear();
    m_names.clear();
}

bool CTaskList::Save() {
    return platform::EditProfile(ListFilePath(), [&](platform::ProfileDocument& list) {
        // Deleting the section first drops name keys beyond the new count, so the file always
        // holds exactly Name0..Name(n-1).
        list.DeleteSection(kListSection);
        list.Set(kListSection, kCountKey, FormatLong(static_cast<int>(m_names.size())));
        for (std::size_t i = 0; i < m_names.size(); ++i) {
            list.Set(kListSection, NameKey(i), m_names[i]);
        }
        return true;
    });
}

void CTaskList::Remove(const std::string& taskName) {
    const auto name = std::find(m_names.begin(), m_names.end(), taskName);
    if (name == m_names.end()) {
        return;
    }
    // The record is searched on its own because a name appended without a record, or one filtered
    // out by an enabledOnly load, has none. Only the first matching name and record are removed.
    const auto record =
        std::find_if(m_records.begin(), m_records.end(),
                     [&](const auto& candidate) { return candidate->m_taskName == taskName; });
    if (record != m_records.end()) {
        (*record)->DeleteSection();
        m_records.erase(record);
    }
    m_names.erase(name);
    Save();
}
