// Whole-process time of one kvport run against an open loopback port, beside Debian's check_tcp
// on the same port in the same run. Prints figures; asserts nothing.
//
//   module_run_bench [runs]

#include "platform/process.h"
#include "platform/profile.h"

#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Figures {
    double median = 0;
    double p90 = 0;
    double mean = 0;
    int failures = 0;
};

// Milliseconds of one whole run; negative when it failed.
double TimeOne(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    platform::ChildProcess child;
    if (!child.Start(argv)) {
        return -1;
    }
    const platform::ExitStatus status = child.Wait();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return status.signalled || status.code != 0 ? -1 : ms;
}

Figures Summarise(std::vector<double> ms) {
    Figures figures;
    figures.failures = static_cast<int>(std::erase_if(ms, [](double value) { return value < 0; }));
    if (ms.empty()) {
        return figures;
    }
    std::sort(ms.begin(), ms.end());
    figures.median = ms[ms.size() / 2];
    figures.p90 = ms[ms.size() * 9 / 10];
    double sum = 0;
    for (double value : ms) {
        sum += value;
    }
    figures.mean = sum / static_cast<double>(ms.size());
    return figures;
}

void Print(const char* name, const Figures& figures, int runs) {
    std::printf("%-12s runs %4d  median %7.3f ms  p90 %7.3f ms  mean %7.3f ms  failures %d\n", name,
                runs, figures.median, figures.p90, figures.mean, figures.failures);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    char pattern[] = "/tmp/kvbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    fs::copy_file(std::string(KV_PROGRAM_DIR) + "/kvport", dir + "kvport");
    fs::create_directories(dir + "config");
    fs::create_directories(dir + "run");
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener, 128) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listener");
        return 1;
    }
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::atomic<bool> stop{false};
    std::thread acceptor([&] {
        while (!stop) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) > 0) {
                const int connection = accept(listener, nullptr, nullptr);
                if (connection >= 0) {
                    close(connection);
                }
            }
        }
    });

    const std::string data = dir + "korvanet.kvd";
    platform::EditProfile(data, [&](platform::ProfileDocument& document) {
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Server", "127.0.0.1"},
                                  {"Port", port},
                                  {"Interval", "3"},
                                  {"RetryCount", "0"},
                                  {"TroubleAction", "14"}}) {
            document.Set("bench", key, value);
        }
        return true;
    });

    const std::vector<std::string> kvport{dir + "kvport", "/TaskName(bench)"};
    const std::string checkTcpPath = "/usr/lib/nagios/plugins/check_tcp";
    const std::vector<std::string> checkTcp{checkTcpPath, "-H", "127.0.0.1", "-p", port};
    const bool haveCheckTcp = fs::exists(checkTcpPath);

    // check_tcp prints a status line per run; keep the figures readable.
    const int console = dup(1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Alternate the two, so changes in machine load hit both alike.
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = -5; i < runs; ++i) {  // the first five warm the caches
        const double kvportMs = TimeOne(kvport);
        double checkTcpMs = 0;
        if (haveCheckTcp) {
            dup2(null, 1);
            checkTcpMs = TimeOne(checkTcp);
            dup2(console, 1);
        }
        if (i >= 0) {
            ours.push_back(kvportMs);
            theirs.push_back(checkTcpMs);
        }
    }
    std::printf("whole-process time of one check against 127.0.0.1:%s\n", port.c_str());
    const Figures kvportFigures = Summarise(ours);
    Print("kvport", kvportFigures, runs);
    if (haveCheckTcp) {
        const Figures checkTcpFigures = Summarise(theirs);
        Print("check_tcp", checkTcpFigures, runs);
        std::printf("kvport / check_tcp median: %.2f\n",
                    kvportFigures.median / checkTcpFigures.median);
    } else {
        std::printf("check_tcp not installed (apt-get install monitoring-plugins-basic)\n");
    }
    std::printf("result: %s\n",
                platform::ReadProfileString(data, "bench", "ReusltDescription", "").c_str());

    stop = true;
    acceptor.join();
    close(listener);
    fs::remove_all(dir);
    return 0;
}
