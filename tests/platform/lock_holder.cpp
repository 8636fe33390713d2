// A helper program that holds named objects on command, so tests can kill a real holder.
//   hold NAME           acquire, print "held", sleep until killed
//   hold-spawn NAME     as hold, then start "kv_lock_holder sleep" and print "held <pid>"
//   slot NAME COUNT     take a unit: print "held" and sleep; or print "full" and exit 1
//   exists NAME         print 1 or 0
//   probe NAME TIMES    test existence TIMES times, print how often it was seen
//   sleep               sleep until killed
//   exit CODE           exit(CODE)
//   write-pid FILE      write the own pid into FILE and exit 0
//   fds FILE            write the open descriptor numbers into FILE, one per line
//   write FILE SECTION KEY VALUE
//                       store the value in the profile file; on failure print the error, exit 1

#include "platform/app_path.h"
#include "platform/named.h"
#include "platform/process.h"
#include "platform/profile.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void SleepForever() {
    for (;;) {
        pause();
    }
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int ListDescriptors(const char* file) {
    std::vector<int> descriptors;
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) {
        return 3;
    }
    const int own = dirfd(directory);
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
            descriptors.push_back(std::atoi(entry->d_name));
        }
    }
    closedir(directory);
    std::ofstream out(file);
    for (int fd : descriptors) {
        out << fd << "\n";
    }
    return out ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string command = args.empty() ? std::string() : args[0];
    const std::string name = args.size() > 1 ? args[1] : std::string();
    if (command == "sleep") {
        SleepForever();
    }
    if (command == "exit" && args.size() == 2) {
        std::exit(std::atoi(args[1].c_str()));
    }
    if (command == "write-pid" && args.size() == 2) {
        std::ofstream(args[1]) << getpid() << "\n";
        return 0;
    }
    if (command == "write" && args.size() == 5) {
        std::string error;
        if (!platform::WriteProfileString(args[1], args[2], args[3], args[4], &error)) {
            Say("error " + error);
            return 1;
        }
        return 0;
    }
    if (command == "fds" && args.size() == 2) {
        return ListDescriptors(args[1].c_str());
    }
    if ((command == "hold" || command == "hold-spawn") && args.size() == 2) {
        platform::NamedLock lock;
        std::string error;
        if (!lock.Open(name, &error) || !lock.Acquire()) {
            Say("error " + error);
            return 1;
        }
        if (command == "hold") {
            Say("held");
            SleepForever();
        }
        platform::ChildProcess child;
        if (!child.Start({platform::ExecutableDirectory() + "kv_lock_holder", "sleep"}, &error)) {
            Say("error " + error);
            return 1;
        }
        Say("held " + std::to_string(child.pid()));
        SleepForever();
    }
    if (command == "slot" && args.size() == 3) {
        platform::NamedSlots slots;
        if (!slots.Open(name, std::atoi(args[2].c_str())) || !slots.TryAcquireAny()) {
            Say("full");
            return 1;
        }
        Say("held");
        SleepForever();
    }
    if (command == "exists" && args.size() == 2) {
        Say(platform::NamedObjectExists(name) ? "1" : "0");
        return 0;
    }
    if (command == "probe" && args.size() == 3) {
        const int times = std::atoi(args[2].c_str());
        int seen = 0;
        for (int i = 0; i < times; ++i) {
            seen += platform::NamedObjectExists(name) ? 1 : 0;
        }
        Say(std::to_string(seen));
        return 0;
    }
    std::fprintf(stderr, "kv_lock_holder: unknown command\n");
    return 64;
}
