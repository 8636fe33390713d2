// The console's main window at N tasks: time from building the frame to its first paint, and the
// process's memory once the window shows and once checking has loaded every enabled task; and
// the memory of a task list loaded alone (records and cached task files, no window). Each
// size runs in a process of its own, so one size's heap never counts for another.
//   console_start_bench [task counts=0 10000]
#include "common/registry_access.h"
#include "console/KVApp.h"
#include "console/MainFrame.h"
#include "console/core/TaskList.h"
#include "console/core/first_boot.h"
#include "tests/support/program_dir.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Resident memory in MB, now.
double ResidentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void WriteTasks(const std::string& dir, int tasks) {
    std::string list = "[TaskName]\nTaskCount=" + std::to_string(tasks) + "\n";
    std::string data;
    for (int task = 0; task < tasks; ++task) {
        const std::string name = "監視タスク " + std::to_string(task);
        list += "Name" + std::to_string(task) + "=" + name + "\n";
        data += "[" + name + "]\nEnableTask=1\nCategory=2\nServer=server" + std::to_string(task) +
                ".example.jp\nPort=80\nInterval=5\nRetryCount=2\nTimeOut=30\nCheckResult=1\n"
                "LastExecDT=2024-06-07 12:00:00\nTroubleAction=14\nOtherAccount=ops@example.jp\n"
                "ReusltDescription=Connect OK [192.0.2.10]\nDescription=本番 Web サーバー " +
                std::to_string(task) + " の監視\n";
    }
    WriteText(dir + "korvanet.kvl", list);
    WriteText(dir + "korvanet.kvd", data);
}

int MeasureOne(int argc, char** argv, int tasks) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing_support::TempProgramDir dir{std::initializer_list<std::string>()};
    WriteRegDword("FirstBoot", kFirstBootSheetShown);
    WriteTasks(dir.path(), tasks);
    CConsoleState state;
    CCategoryRecord port;
    port.m_categoryId = 2;
    port.m_categoryName = "port";
    port.m_moduleName = "kvport";
    state.categories().Add(port);
    // The task list alone first: the records and the cached task files, without any window.
    const double bare = ResidentMb();
    double listMb = 0;
    {
        CTaskList list;
        list.Load(false);
        listMb = ResidentMb() - bare;
    }
    const double before = ResidentMb();
    QElapsedTimer timer;
    timer.start();
    CMainFrame frame;
    frame.show();
    QCoreApplication::processEvents();
    const double shownMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double shownMb = ResidentMb();
    timer.restart();
    state.taskList().Load(true);
    const double loadMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double loadedMb = ResidentMb();
    std::printf(
        "%6d tasks: window shown %8.1f ms; resident %.1f MB before, %.1f MB shown, "
        "%.1f MB with the tasks loaded (load %.1f ms)",
        tasks, shownMs, before, shownMb, loadedMb, loadMs);
    if (tasks > 0) {
        std::printf("; %.2f kB per task; the task list alone %.2f kB per task",
                    (loadedMb - before) * 1024.0 / tasks, listMb * 1024.0 / tasks);
    }
    std::printf("\n");
    std::fflush(stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--one") {
        return MeasureOne(argc, argv, std::atoi(argv[2]));
    }
    std::vector<std::string> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.emplace_back(argv[i]);
    }
    if (sizes.empty()) {
        sizes = {"0", "10000"};
    }
    for (const std::string& size : sizes) {
        const pid_t child = fork();
        if (child == 0) {
            execl("/proc/self/exe", argv[0], "--one", size.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
    return 0;
}
