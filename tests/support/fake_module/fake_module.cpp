// A check module for the scheduler tests. A run loads its task section like a real module, then
// follows the section's own keys:
//   FakeExitCode  n: ends at once with exit code n, writing nothing
//   FakeHoldMs    n: connects to Server:Port and holds the connection n ms, so a listener can
//                    count how many runs go on at once
//   FakeHang      1: never ends (after the connection when Port is set), ignoring the stop object
//   FakeCheckResult, FakeText: the result written at the end (default 1, "Fake done")
// While holding, the stop object ends the run as a real module would: CheckResult 3.
#include "common/app_directory.h"
#include "common/number.h"
#include "common/task_keys.h"
#include "modulekit/CheckEngine.h"
#include "modulekit/CommandLineInfo.h"
#include "modulekit/task_result.h"
#include "platform/clock.h"
#include "platform/profile.h"
#include "platform/tcp.h"

#include <string>

namespace {

std::string Read(const platform::ProfileDocument& data, const std::string& task, const char* key,
                 const char* fallback) {
    const std::string* value = data.Find(task, key);
    return value != nullptr ? *value : std::string(fallback);
}

}  // namespace

int main(int argc, char** argv) {
    CModuleCommandLineInfo info;
    info.ParseArguments(argc, argv);
    if (info.m_mode != CModuleCommandLineInfo::kRun || info.m_argument.empty()) {
        return -10;
    }
    const std::string& task = info.m_argument;
    const auto data = platform::LoadProfile(GetAppDirectory() + std::string(kTaskDataFile));
    if (!data->HasSection(task)) {
        return -9;
    }
    const std::string exitCode = Read(*data, task, "FakeExitCode", "");
    if (!exitCode.empty()) {
        return static_cast<int>(ParseLong(exitCode));
    }
    const int port = static_cast<int>(ParseLong(Read(*data, task, "Port", "-1")));
    int holdMs = static_cast<int>(ParseLong(Read(*data, task, "FakeHoldMs", "0")));
    const bool hang = ParseLong(Read(*data, task, "FakeHang", "0")) != 0;
    int checkResult = static_cast<int>(ParseLong(Read(*data, task, "FakeCheckResult", "1")));
    std::string text = Read(*data, task, "FakeText", "Fake done");

    platform::TcpSocket socket;
    std::uint32_t address = 0;
    if (port > 0 && platform::ResolveIPv4(Read(*data, task, "Server", "127.0.0.1"), &address) &&
        socket.Create()) {
        socket.Connect(address, static_cast<std::uint16_t>(port));
    }
    for (;;) {
        platform::SleepMs(5);
        if (hang) {
            continue;
        }
        if (CCheckEngine::IsCheckingAllowed() == 0) {
            checkResult = kResultNone;
            text = "Fake cancelled";
            break;
        }
        holdMs -= 5;
        if (holdMs <= 0) {
            break;
        }
    }
    return WriteTaskResult(task, text, checkResult) ? 0 : -8;
}
