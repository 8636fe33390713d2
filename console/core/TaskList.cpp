#include "console/core/TaskList.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "console/core/stored_value.h"
#include "platform/clock.h"
#include "platform/profile.h"

#include <algorithm>

namespace {

constexpr std::string_view kTaskListFile = "korvanet.kvl";
constexpr std::string_view kListSection = "TaskName";
constexpr std::string_view kCountKey = "TaskCount";

std::string ListFilePath() { return GetAppDirectory() + std::string(kTaskListFile); }
std::string NameKey(std::size_t index) { return "Name" + FormatLong(static_cast<int>(index)); }

std::string Read(const platform::ProfileDocument& list, std::string_view key,
                 std::string_view defaultValue) {
    return ReadStoredValue(list, kListSection, key, defaultValue);
}

}  // namespace

CTaskList::~CTaskList() { Clear(); }

int CTaskList::Load(bool enabledOnly) {
    Clear();
    const auto list = platform::LoadProfile(ListFilePath());
    // One snapshot of the data file serves every record: the load stays linear in the tasks.
    const auto data = platform::LoadProfile(GetAppDirectory() + std::string(kTaskDataFile));
    const std::int64_t count = ParseLong(Read(*list, kCountKey, "0"));
    // Every index past the section's entry count must be a missing name; a damaged count must
    // not make us create billions of empty records.
    const auto limit = static_cast<std::int64_t>(list->Entries(kListSection).size());
    for (std::int64_t i = 0; i < std::min(count, limit); ++i) {
        auto record = std::make_unique<CTaskRecord>();
        record->m_taskName = Read(*list, NameKey(static_cast<std::size_t>(i)), "");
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
