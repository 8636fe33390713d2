// Time of a whole installation from the build's program folder and of its removal, beside the
// same work done by a shell script (mkdir, cp, the modules' registration, two desktop entries;
// then the modules' removal, rm, rmdir) in the same run. Prints figures; asserts nothing.
//
//   install_bench [runs]

#include "installer/install_package.h"
#include "installer/install_steps.h"
#include "installer/uninstall_steps.h"
#include "platform/process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A failed run returns -1 in place of its time, which Print and Median filter out.
double TimeMs(const std::function<bool()>& work) {
    const auto start = Clock::now();
    const bool done = work();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return done ? ms : -1;
}

bool RunShell(const std::string& script) {
    platform::ChildProcess shell;
    // Succeeds only if the shell starts and exits 0; with set -e in both scripts, any failing
    // command fails the run.
    return shell.Start(std::vector<std::string>{"sh", "-c", script}) && shell.Wait().code == 0;
}

// Median and worst of the runs that did not fail; the failures counted.
void Print(const char* name, std::vector<double> ms) {
    // erase_if returns how many values it removed, which is the failure count.
    const auto failures = std::erase_if(ms, [](double value) { return value < 0; });
    std::sort(ms.begin(), ms.end());
    // For an even count this takes the upper middle: 20 runs give index 10, the eleventh smallest.
    const double median = ms.empty() ? 0 : ms[ms.size() / 2];
    const double worst = ms.empty() ? 0 : ms.back();
    std::printf("%-18s median %8.2f ms  worst %8.2f ms  failures %zu\n", name, median, worst,
                static_cast<std::size_t>(failures));
}

// Filters failures the same way as Print; 0 when every run failed.
double Median(std::vector<double> ms) {
    std::erase_if(ms, [](double value) { return value < 0; });
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

// Single quotes keep spaces in paths from splitting shell words.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

int main(int argc, char** argv) {
    // At least one run; 20 when no count is given.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    char pattern[] = "/tmp/kvbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dir = std::string(pattern) + "/";
    for (const char* sub : {"home", "config", "run"}) {
        fs::create_directories(dir + sub);
    }
    // HOME and the XDG variables point into the temporary directory so settings and desktop
    // entries land there; with XDG_DATA_HOME unset, the applications folder defaults to one under
    // HOME, where the script also writes.
    setenv("HOME", (dir + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "run").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DESKTOP_DIR");

    const std::string package = std::string(KV_PROGRAM_DIR) + "/";
    // The names are relative to the package folder and are joined to it below.
    const std::vector<std::string> files = PackageFiles(package);
    std::uintmax_t bytes = 0;
    for (const std::string& file : files) {
        bytes += fs::file_size(package + file);
    }
    std::printf("package %s: %zu files, %.1f MB\n", package.c_str(), files.size(),
                static_cast<double>(bytes) / 1e6);

    // Separate folders let each install be removed without touching the other's files.
    const std::string folder = dir + "Korvane";
    const std::string shellFolder = dir + "KorvaneSh";
    std::string modules;
    std::string copies;
    for (const std::string& file : files) {
        copies += " " + Quoted(package + file);
    }
    // The script registers only the module programs that exist in this build.
    for (std::string_view module : kModulePrograms) {
        if (fs::exists(package + std::string(module))) {
            modules += " " + std::string(module);
        }
    }
    // The escaped \\n reaches the shell as a literal backslash-n, which its printf turns into
    // newlines.
    const std::string entry =
        "[Desktop Entry]\\nType=Application\\nName=Korvane\\nExec=" + shellFolder + "/kv\\n";
    // Files under an alarm folder are copied into alarm/, the rest into the top folder; cp -p
    // keeps modes and times; each module is then run with /install /s.
    const std::string shellInstall =
        "set -e; f=" + Quoted(shellFolder) + "; mkdir -p \"$f/alarm\" \"$f/log\" \"$f/work\" " +
        "\"$HOME/Desktop\" \"$HOME/.local/share/applications\"; for s in" + copies +
        "; do case $s in */alarm/*) cp -p \"$s\" \"$f/alarm/\";; *) cp -p \"$s\" \"$f/\";; esac; "
        "done; for m in" +
        modules + "; do \"$f/$m\" /install /s; done; printf '" + entry +
        "' > \"$HOME/Desktop/KorvaneSh.desktop\"; printf '" + entry +
        "' > \"$HOME/.local/share/applications/KorvaneSh.desktop\"";
    // Undoes the install in reverse: module removal first, then the desktop entries, then the
    // folder.
    const std::string shellUninstall =
        "set -e; f=" + Quoted(shellFolder) + "; for m in" + modules +
        "; do \"$f/$m\" /uninstall /s; done; rm -f \"$HOME/Desktop/KorvaneSh.desktop\" "
        "\"$HOME/.local/share/applications/KorvaneSh.desktop\"; rm -rf \"$f\"";

    // Errors reported during install or removal are printed to stderr and do not stop the runs.
    const ReportError report = [](const std::string& text) {
        std::fprintf(stderr, "reported: %s\n", text.c_str());
    };
    std::vector<double> install;
    std::vector<double> uninstall;
    std::vector<double> scriptInstall;
    std::vector<double> scriptUninstall;
    // Alternate ours and the script's, so changes in machine load hit both alike.
    for (int i = -2; i < runs; ++i) {  // the first two warm the caches
        const double in = TimeMs([&] { return Install(package, folder, report); });
        // Removal counts as successful only if the folder is gone afterwards.
        const double out = TimeMs([&] { return Uninstall(folder, report) && !fs::exists(folder); });
        const double shIn = TimeMs([&] { return RunShell(shellInstall); });
        const double shOut = TimeMs([&] { return RunShell(shellUninstall); });
        if (i >= 0) {
            install.push_back(in);
            uninstall.push_back(out);
            scriptInstall.push_back(shIn);
            scriptUninstall.push_back(shOut);
        }
    }
    std::printf("runs %d\n", runs);
    Print("kvinstall install", install);
    Print("script install", scriptInstall);
    Print("kvinstall /u", uninstall);
    Print("script uninstall", scriptUninstall);
    // A ratio below 1 means the installer was faster than the script.
    std::printf("install / script: %.2f   uninstall / script: %.2f\n",
                Median(install) / Median(scriptInstall),
                Median(uninstall) / Median(scriptUninstall));
    fs::remove_all(dir);
    return 0;
}
