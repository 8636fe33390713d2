// What replacing the task data file costs the file system alone, step by step, for the file of a
// 10-task and of a 10,000-task installation: one read through a small buffer, the copy into a
// pre-sized temporary file beside it, its fsync, the rename, and the freeing of the old file when
// its last descriptor closes. No parsing: the floor under any atomic rewrite of the whole file.
// Prints medians; asserts nothing.
//   file_replace_bench [runs=300] [task counts=10 10000]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The port tasks of module_run_bench, with a result each.
std::string TaskFile(int tasks) {
    std::string text;
    for (int task = 0; task < tasks; ++task) {
        const std::string name = "task" + std::to_string(task);
        text += "[" + name +
                "]\nEnableTask=1\nCategory=2\nServer=127.0.0.1\nPort=8080\nInterval=3\n"
                "RetryCount=0\nTimeOut=30\nCheckResult=1\nLastExecDT=2024-06-07 12:00:00\n"
                "TroubleAction=14\nReusltDescription=Connect OK [127.0.0.1]\nDescription=port "
                "check " +
                name + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (sizes.empty()) {
        sizes = {10, 10000};
    }
    char pattern[] = "/tmp/kvreplace-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = std::string(pattern) + "/korvanet.kvd";
    std::printf("medians of %d replacements, ms\n", runs);
    std::printf("%8s %9s %8s %8s %8s %8s %8s %8s\n", "tasks", "kB", "read", "copy", "fsync",
                "rename", "free old", "total");
    for (int tasks : sizes) {
        const std::string text = TaskFile(tasks);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
            std::perror("write");
            return 1;
        }
        std::fclose(file);
        std::vector<double> read;
        std::vector<double> copy;
        std::vector<double> sync;
        std::vector<double> rename;
        std::vector<double> free;
        std::vector<double> total;
        std::vector<char> buffer(64 * 1024);
        for (int run = 0; run < runs; ++run) {
            const auto start = Clock::now();
            const int old = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            off_t size = 0;
            for (ssize_t got; (got = ::read(old, buffer.data(), buffer.size())) > 0;) {
                size += got;
            }
            const auto readDone = Clock::now();
            std::string tempPath = path + ".kvtmp-XXXXXX";
            const int temp = mkostemp(tempPath.data(), O_CLOEXEC);
            fallocate(temp, 0, 0, size);
            loff_t offset = 0;
            while (offset < size) {
                if (copy_file_range(old, &offset, temp, nullptr,
                                    static_cast<std::size_t>(size - offset), 0) <= 0) {
                    std::perror("copy_file_range");
                    return 1;
                }
            }
            const auto copyDone = Clock::now();
            fsync(temp);
            const auto syncDone = Clock::now();
            close(temp);
            ::rename(tempPath.c_str(), path.c_str());
            const auto renameDone = Clock::now();
            close(old);
            const auto end = Clock::now();
            read.push_back(Ms(start, readDone));
            copy.push_back(Ms(readDone, copyDone));
            sync.push_back(Ms(copyDone, syncDone));
            rename.push_back(Ms(syncDone, renameDone));
            free.push_back(Ms(renameDone, end));
            total.push_back(Ms(start, end));
        }
        std::printf("%8d %9.0f %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f\n", tasks,
                    static_cast<double>(text.size()) / 1024.0, Median(read), Median(copy),
                    Median(sync), Median(rename), Median(free), Median(total));
    }
    unlink(path.c_str());
    rmdir(pattern);
    return 0;
}
