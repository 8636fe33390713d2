// Whole-process time of one kvport run against an open loopback port, beside Debian's check_tcp
// on the same port in the same run. Prints figures; asserts nothing.
//
//   module_run_bench [runs]

#include "platform/process.h"
#include "platform/profile.h"

#include <algorithm>
#include <arpa/inet.h>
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

Figures Time(const std::vector<std::string>& argv, int runs) {
    std::vector<double> ms;
    Figures figures;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        platform::ChildProcess child;
        if (!child.Start(argv)) {
            ++figures.failures;
            continue;
        }
        const platform::ExitStatus status = child.Wait();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (status.signalled || status.code != 0) {
            ++figures.failures;
        }
    }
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

    Time(kvport, 5);  // warm the page cache
    if (haveCheckTcp) {
        Time(checkTcp, 5);
    }
    std::printf("whole-process time of one check against 127.0.0.1:%s\n", port.c_str());
    Figures ours;
    Figures theirs;
    ours = Time(kvport, runs);
    Print("kvport", ours, runs);
    if (haveCheckTcp) {
        theirs = Time(checkTcp, runs);
        Print("check_tcp", theirs, runs);
        std::printf("kvport / check_tcp median: %.2f\n", ours.median / theirs.median);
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
