#pragma once

// One task run by a real check module in a program directory of its own.

#include "platform/profile.h"
#include "tests/support/program_dir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using TaskKeys = std::vector<std::pair<std::string, std::string>>;

struct TaskOutcome {
    std::string checkResult;
    std::string resultText;
};

// Runs the task of the common keys (no retry) and the category's own keys once with program,
// expecting the module to end by itself with 0, and reads back what it wrote.
inline TaskOutcome RunModuleTask(const std::string& program, const std::string& category,
                                 const std::string& server, std::uint16_t port,
                                 const TaskKeys& ownKeys) {
    TempProgramDir dir{program};
    TaskKeys keys = {{"EnableTask", "1"},    {"Category", category},
                     {"Server", server},     {"Port", std::to_string(port)},
                     {"Interval", "3"},      {"RetryCount", "0"},
                     {"TroubleAction", "14"}};
    keys.insert(keys.end(), ownKeys.begin(), ownKeys.end());
    PutSection(dir.DataFile(), "task", keys);
    const platform::ExitStatus status = dir.Run(program, {"/TaskName(task)"});
    EXPECT_FALSE(status.signalled);
    EXPECT_EQ(status.code, 0);
    return {platform::ReadProfileString(dir.DataFile(), "task", "CheckResult", ""),
            platform::ReadProfileString(dir.DataFile(), "task", "ReusltDescription", "")};
}

}  // namespace testing_support
