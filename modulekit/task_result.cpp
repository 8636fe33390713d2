#include "task_result.h"

#include "common/app_directory.h"
#include "common/number.h"
#include "common/object_names.h"
#include "common/task_keys.h"
#include "platform/named.h"
#include "platform/profile.h"

#include <algorithm>

bool WriteTaskResult(const std::string& taskName, std::string& resultText, int checkResult) {
    platform::NamedLock writeLock;
    if (!writeLock.Open(kWriteDataSemaphore) || !writeLock.Acquire()) {
        return false;
    }
    // The lock is released by writeLock's destructor on every path from here.
    if (!platform::ProfileDocument::IsStorableSection(taskName)) {
        return false;
    }
    std::erase(resultText, '\r');
    std::erase(resultText, '\n');
    const std::string path = GetAppDirectory() + std::string(kTaskDataFile);
    // Both keys in one replacement of the file, the text first as readers expect.
    return platform::EditProfileSection(path, taskName, [&](platform::ProfileDocument& document) {
        document.Set(taskName, kKeyResultDescription, resultText);
        document.Set(taskName, kKeyCheckResult, FormatLong(checkResult));
        return true;
    });
}
