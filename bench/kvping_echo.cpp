// kvping's run of one task without the 500 ms pause after each reply: what the ping benchmark
// times. Same libraries and link as kvping; only the sleeper differs.
//
//   kvping_echo TASK [nowrite]   (in the program directory of the task data file)
//
// "nowrite" leaves out the durable result write, to show what the echo itself costs.

#include "checks/ping/PingCheck.h"
#include "checks/ping/PingTaskRecord.h"
#include "modulekit/exit_codes.h"

#include <string_view>

int main(int argc, char** argv) {
    if (argc < 2) {
        return kExitNoArgument;
    }
    CPingTaskRecord record;
    record.m_taskName = argv[1];
    if (!record.Load()) {
        return kExitTaskNotLoadable;
    }
    CPingCheck check;
    check.SetSleeper([](std::uint32_t) {});
    check.RunCheck(record);
    if (argc > 2 && std::string_view(argv[2]) == "nowrite") {
        return record.m_checkResult == 1 ? kExitDone : kExitWriteFailed;
    }
    return record.WriteResult() ? kExitDone : kExitWriteFailed;
}
