/*
 * Loads and saves a port task with the shared server-task helpers alone: their extra handlers add
 * no keys of their own. WriteResult stores the run's text and code.
 */
#include "PortTaskRecord.h"

#include "modulekit/server_task_record.h"
#include "modulekit/task_result.h"

namespace {

// The category number Save writes for every port task.
constexpr int kPortCategoryId = 2;

}  // namespace

bool CPortTaskRecord::Load() {
    return LoadServerTask(*this, [](const TaskSectionReader&) {});
}

bool CPortTaskRecord::Save() {
    return SaveServerTask(*this, kPortCategoryId, [](platform::ProfileDocument&) {});
}

bool CPortTaskRecord::WriteResult() {
    return WriteTaskResult(m_taskName, m_resultText, m_checkResult);
}
