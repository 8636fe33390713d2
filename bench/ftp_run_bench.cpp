// Whole-process time and peak memory of kvftp runs against pyftpdlib on loopback, in the same
// run as its peers: a 100 MB download beside curl fetching the same file (ours must stream: its
// memory must not grow with the file), and a small-file check beside check_ftp, which only reads
// the banner. Prints figures; asserts nothing.
//
//   ftp_run_bench [runs of the small check]

#include "bench/whole_run.h"

#include "platform/profile.h"
#include "tests/support/ftp_server.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kCheckFtp = "/usr/lib/nagios/plugins/check_ftp";
constexpr std::size_t kBigBytes = 100u << 20;
// Each 100 MB run takes a fraction of a second; five after the five warm-up runs.
constexpr int kBigRuns = 5;

void WriteTask(const std::string& data, const std::string& name, const std::string& url,
               std::uint16_t port) {
    platform::EditProfile(data, [&](platform::ProfileDocument& document) {
        for (auto [key, value] : {std::pair<const char*, std::string>{"EnableTask", "1"},
                                  {"Category", "4"},
                                  {"Server", "127.0.0.1"},
                                  {"Port", std::to_string(port)},
                                  {"Interval", "3"},
                                  {"RetryCount", "0"},
                                  {"TroubleAction", "14"},
                                  {"URL", url},
                                  {"UsePASSIVE", "1"},
                                  {"PutTest", "0"},
                                  {"DelTest", "0"}}) {
            document.Set(name, key, value);
        }
        return true;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
    char pattern[] = "/tmp/kvftpbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    fs::copy_file(std::string(KV_PROGRAM_DIR) + "/kvftp", dir + "kvftp");
    for (const char* sub : {"config", "run", "work"}) {
        fs::create_directories(dir + sub);
    }
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    unsetenv("ftp_proxy");
    unsetenv("all_proxy");

    testing_support::FtpTestServer server;
    if (!server.Start()) {
        std::printf("pyftpdlib did not start (apt-get install python3-pyftpdlib)\n");
        return 1;
    }
    server.PutFile("big.bin", std::string(kBigBytes, 'b'));
    server.PutFile("small.txt", "korvane\r\n");
    const std::string data = dir + "korvanet.kvd";
    WriteTask(data, "big", server.Url("/big.bin"), server.port());
    WriteTask(data, "small", server.Url("/small.txt"), server.port());

    std::vector<bench::Contender> big{
        {"kvftp", {dir + "kvftp", "/TaskName(big)"}, {}},
        {"curl",
         {"/usr/bin/curl", "-s", "--disable-epsv", "-o", dir + "curl.bin", server.Url("/big.bin")},
         {}}};
    bench::Compare("whole-process time of one 100 MB passive download", big, kBigRuns);
    std::printf("result: %s\n",
                platform::ReadProfileString(data, "big", "ReusltDescription", "").c_str());
    std::printf("work/big.flg: %ju bytes\n",
                static_cast<std::uintmax_t>(fs::file_size(dir + "work/big.flg")));

    std::vector<bench::Contender> small{{"kvftp", {dir + "kvftp", "/TaskName(small)"}, {}}};
    if (fs::exists(kCheckFtp)) {
        small.push_back(
            {"check_ftp", {kCheckFtp, "-H", "127.0.0.1", "-p", std::to_string(server.port())}, {}});
    } else {
        std::printf("check_ftp not installed (apt-get install monitoring-plugins-basic)\n");
    }
    bench::Compare("whole-process time of one small-file check (check_ftp reads the banner only)",
                   small, runs);
    std::printf("result: %s\n",
                platform::ReadProfileString(data, "small", "ReusltDescription", "").c_str());

    server.Stop();
    fs::remove_all(dir);
    return 0;
}
