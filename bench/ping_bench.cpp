// Whole-process time and peak memory of one ICMP echo to 127.0.0.1: kvping's run without its
// pause after the reply, beside fping -c 1 and check_icmp -n 1 in the same run, interleaved so
// changes in machine load hit all alike. Prints figures and the ratio of medians; asserts
// nothing. Needs root (raw ICMP sockets) or an allowing ping_group_range.
//
//   ping_bench [runs]

#include "bench/whole_run.h"

#include "platform/profile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Figures;
using bench::RunOne;
using bench::Sample;
using bench::Summarise;
using Tool = bench::Contender;

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    char pattern[] = "/tmp/kvpingbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    fs::copy_file(KV_PING_ECHO, dir + "kvping_echo");
    fs::create_directories(dir + "config");
    fs::create_directories(dir + "run");
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    const std::string data = dir + "korvanet.kvd";
    platform::EditProfile(data, [&](platform::ProfileDocument& document) {
        for (auto [key, value] : {std::pair<const char*, const char*>{"EnableTask", "1"},
                                  {"Server", "127.0.0.1"},
                                  {"Interval", "3"},
                                  {"RetryCount", "0"},
                                  {"TimeOut", "1"},
                                  {"TroubleAction", "14"}}) {
            document.Set("bench", key, value);
        }
        return true;
    });

    std::vector<Tool> tools{
        {"kvping", {dir + "kvping_echo", "bench"}, {}},
        {"kvping (no result write)", {dir + "kvping_echo", "bench", "nowrite"}, {}}};
    if (fs::exists("/usr/bin/fping")) {
        tools.push_back({"fping", {"/usr/bin/fping", "-c", "1", "-q", "127.0.0.1"}, {}});
    }
    const std::string checkIcmp = "/usr/lib/nagios/plugins/check_icmp";
    if (fs::exists(checkIcmp)) {
        tools.push_back({"check_icmp", {checkIcmp, "-H", "127.0.0.1", "-n", "1"}, {}});
    }
    for (int i = -5; i < runs; ++i) {  // the first five warm the caches
        for (Tool& tool : tools) {
            const Sample sample = RunOne(tool.argv);
            if (i >= 0) {
                tool.samples.push_back(sample);
            }
        }
    }

    std::printf("one echo to 127.0.0.1, whole process, %d interleaved runs each\n", runs);
    std::vector<Figures> figures;
    for (const Tool& tool : tools) {
        figures.push_back(Summarise(tool.samples));
        const Figures& f = figures.back();
        std::printf("%-25s median %7.3f ms  p90 %7.3f ms  peak RSS %6.0f KiB  failures %d\n",
                    tool.name, f.medianMs, f.p90Ms, f.medianRssKb, f.failures);
    }
    // The result write flushes the data file to disk before it replaces it; the peers store
    // nothing, so both kvping lines are compared.
    for (std::size_t ours = 0; ours < 2; ++ours) {
        for (std::size_t i = 2; i < tools.size(); ++i) {
            std::printf("%s / %s: time %.2f  peak memory %.2f\n", tools[ours].name, tools[i].name,
                        figures[ours].medianMs / figures[i].medianMs,
                        figures[ours].medianRssKb / figures[i].medianRssKb);
        }
    }
    if (tools.size() < 4) {
        std::printf(
            "fping or check_icmp missing (apt-get install fping monitoring-plugins-basic)\n");
    }
    std::printf("result: %s\n",
                platform::ReadProfileString(data, "bench", "ReusltDescription", "").c_str());
    fs::remove_all(dir);
    return 0;
}
