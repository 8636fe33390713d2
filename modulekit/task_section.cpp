#include "modulekit/task_section.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "platform/profile.h"

namespace {

// Task sections are read as through a 65535-byte buffer.
constexpr std::size_t kValueBuffer = 65535;

}  // namespace

CTaskSectionReader::CTaskSectionReader(std::string taskName)
    : m_path(GetAppDirectory() + std::string(kTaskDataFile)), m_taskName(std::move(taskName)) {}

std::string CTaskSectionReader::Read(std::string_view key) const {
    return platform::ReadProfileString(m_path, m_taskName, key, "", kValueBuffer);
}

bool CTaskSectionReader::Required(std::string_view key, std::string& value) const {
    std::string read = Read(key);
    if (read.empty()) {
        return false;
    }
    value = std::move(read);
    return true;
}

bool CTaskSectionReader::Required(std::string_view key, int& value) const {
    const std::string read = Read(key);
    if (read.empty()) {
        return false;
    }
    value = ParseLong(read);
    return true;
}

bool CTaskSectionReader::Required(
    std::initializer_list<std::pair<std::string_view, int*>> keys) const {
    for (const auto& [key, field] : keys) {
        if (!Required(key, *field)) {
            return false;
        }
    }
    return true;
}
