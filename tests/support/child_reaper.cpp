#include "tests/support/child_reaper.h"

#include "platform/clock.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// A process killed with SIGKILL is gone within milliseconds; the bound only stops a loop that
// something outside keeps feeding.
constexpr int kEndRounds = 500;
constexpr std::uint32_t kRoundMs = 10;

struct ProcessEntry {
    int parent = 0;
    char state = '?';
};

// From /proc/<pid>/stat; false when the process is gone.
bool ReadEntry(int pid, ProcessEntry* entry) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) {
        return false;
    }
    // The command name in parentheses may itself hold blanks and parentheses.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(line.substr(close + 1));
    return static_cast<bool>(rest >> entry->state >> entry->parent);
}

std::map<int, ProcessEntry> AllProcesses() {
    std::map<int, ProcessEntry> processes;
    DIR* directory = opendir("/proc");
    if (directory == nullptr) {
        return processes;
    }
    while (const dirent* item = readdir(directory)) {
        const int pid = std::atoi(item->d_name);
        ProcessEntry entry;
        if (pid > 0 && ReadEntry(pid, &entry)) {
            processes[pid] = entry;
        }
    }
    closedir(directory);
    return processes;
}

}  // namespace

ChildReaper::ChildReaper() {
    prctl(PR_GET_CHILD_SUBREAPER, &m_wasSubreaper);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

ChildReaper::~ChildReaper() {
    const int self = getpid();
    for (int round = 0; round < kEndRounds; ++round) {
        const std::vector<int> found = Descendants();
        if (found.empty()) {
            break;
        }
        for (int pid : found) {
            kill(pid, SIGKILL);
            ProcessEntry entry;
            // Only this process's own children can be reaped here; the others come to it as
            // orphans once their parents are killed.
            if (ReadEntry(pid, &entry) && entry.parent == self) {
                waitpid(pid, nullptr, WNOHANG);
            }
        }
        platform::SleepMs(kRoundMs);
    }
    prctl(PR_SET_CHILD_SUBREAPER, m_wasSubreaper);
}

std::vector<int> ChildReaper::Descendants() {
    const std::map<int, ProcessEntry> processes = AllProcesses();
    std::vector<int> found;
    std::vector<int> parents{getpid()};
    while (!parents.empty()) {
        const int parent = parents.back();
        parents.pop_back();
        for (const auto& [pid, entry] : processes) {
            if (entry.parent == parent) {
                found.push_back(pid);
                parents.push_back(pid);
            }
        }
    }
    return found;
}

bool ProcessRuns(int pid) {
    ProcessEntry entry;
    return ReadEntry(pid, &entry) && entry.state != 'Z';
}

}  // namespace testing_support
