/*
 * Exercises the platform process layer through gtest cases. Command lines are split by quote and
 * backslash rules, or resolved by trying blank-separated prefixes as program paths. ChildProcess
 * starts a program from a word list or a command line, and its exit status reads back as a signed
 * low byte or as the killing signal. Other cases check what a child gets at start: no extra
 * descriptors, its own process group, default signal handling and a changed environment. They also
 * check that ended children are reaped, and cases that change PATH, the signal mask or the
 * environment restore them right after the call under test.
 */
#include "platform/process.h"

#include "platform/app_path.h"
#include "platform/system_error.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Path of the helper program run as a child. The cases below drive it with the words exit, sleep,
// fds and write-pid, then read back its exit code or the file it writes.
const std::string kHolder = KV_LOCK_HOLDER;

// A hang guard for waits that must end; never a measure of speed.
constexpr auto kGuard = std::chrono::seconds(20);

// One table row: a name for the failure trace, the raw line, and the words it must split into.
struct SplitCase {
    const char* name;
    const char* line;
    std::vector<std::string> expected;
};

// The table pins the quote and backslash rules. Backslashes are literal unless a quote follows
// them. Then 2n backslashes give n and the quote toggles quoting, while 2n+1 give n and a literal
// quote. So a\\\"b (three backslashes, then a quote) gives a\"b, and a\\\\"b c" (four backslashes)
// gives the one word a\\b c. Inside quotes a doubled quote is literal: "a""b" gives a"b.
TEST(CommandLineSplit, FollowsTheCRuntimeRules) {
    const SplitCase cases[] = {
        {"empty input", "", {}},
        {"only blanks", " \t  ", {}},
        {"plain words", "kvping /install /s", {"kvping", "/install", "/s"}},
        {"blanks and tabs collapse", "  a \t b   ", {"a", "b"}},
        {"trailing blanks make no word", "a   ", {"a"}},
        {"quotes group blanks", "\"/opt/my dir/kv\" x", {"/opt/my dir/kv", "x"}},
        {"task switch keeps blanks without quotes",
         "/home/u/Korvane/kvport /TaskName(\"Web 1\")",
         {"/home/u/Korvane/kvport", "/TaskName(Web 1)"}},
        {"quotes inside a word are removed", "a\"b c\"d", {"ab cd"}},
        {"empty quotes give an empty word", "a \"\" b", {"a", "", "b"}},
        {"unclosed quote runs to the end", "a \"b c", {"a", "b c"}},
        {"doubled quote inside quotes is literal", "\"a\"\"b\" c", {"a\"b", "c"}},
        {"doubled quote outside quotes toggles twice", "a\"\"b", {"ab"}},
        {"backslashes without quote are literal", "C:\\dir\\\\x y", {"C:\\dir\\\\x", "y"}},
        {"odd backslashes before quote give literal quote", "a\\\"b", {"a\"b"}},
        {"three backslashes before quote", "a\\\\\\\"b", {"a\\\"b"}},
        {"even backslashes before quote toggle", "\"a\\\\\" b", {"a\\", "b"}},
        {"four backslashes before quote", "a\\\\\\\\\"b c\"", {"a\\\\b c"}},
        {"trailing backslash is literal", "a\\", {"a\\"}},
        {"quoted trailing backslash before closing quote", "\"C:\\dir\\\\\"", {"C:\\dir\\"}},
        {"literal quote inside quotes", "\"say \\\"hi\\\"\"", {"say \"hi\""}},
        {"mail sender switch",
         "/K/kvsmail /F(\"{8F2A} 1.kvm\")",
         {"/K/kvsmail", "/F({8F2A} 1.kvm)"}},
    };
    // SCOPED_TRACE adds the row's name to every failure in this iteration, so the failing row is
    // named in the output.
    for (const SplitCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::SplitCommandLine(row.line), row.expected);
    }
}

// An executable file at path, made with its folders.
void PutProgram(const std::string& path) {
    // Parent folders are made first so nested paths such as "two/run fast/go" can be written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    testing_support::WriteFile(path, "#!/bin/sh\nexit 0\n");
    // Mode 0755 sets the execute bits that make the file count as a program.
    chmod(path.c_str(), 0755);
}

// ResolveCommandLine tries the line's prefixes that end at a blank, shortest first, and takes the
// first that names a runnable file; the rest of the line is split as arguments. With none found,
// the plain split is used. In "d/two/run fast/go x", d/two/run is already a program, so "fast/go"
// becomes an argument even though "d/two/run fast/go" also exists. A quote stops the trying.
TEST(CommandLineResolve, AnUnquotedPathWithBlanksIsFoundByItsPrefixes) {
    testing_support::TempDir dir;
    const std::string d = dir.path();
    PutProgram(d + "my scripts/alert.sh");
    PutProgram(d + "two/run");
    PutProgram(d + "two/run fast/go");
    // A folder named like the first prefix, so the resolver must pass over it and go on to "folder
    // and/tool".
    std::filesystem::create_directories(d + "folder");
    PutProgram(d + "folder and/tool");
    // Written without execute bits, so "plain" is skipped and the longer prefix "plain and/prog"
    // is taken.
    testing_support::WriteFile(d + "plain", "not a program\n");
    PutProgram(d + "plain and/prog");
    using Words = std::vector<std::string>;
    struct Row {
        const char* name;
        std::string line;
        Words expected;
    };
    const Row rows[] = {
        {"the whole line names the program", d + "my scripts/alert.sh",
         Words{d + "my scripts/alert.sh"}},
        {"the rest of the line becomes its arguments", d + "my scripts/alert.sh web 1 \"a b\"",
         Words{d + "my scripts/alert.sh", "web", "1", "a b"}},
        {"the shortest prefix that is a program wins", d + "two/run fast/go x",
         Words{d + "two/run", "fast/go", "x"}},
        {"a folder is not a program", d + "folder and/tool -v", Words{d + "folder and/tool", "-v"}},
        {"a file that cannot run is not a program", d + "plain and/prog",
         Words{d + "plain and/prog"}},
        {"leading blanks are skipped", "  " + d + "my scripts/alert.sh  x",
         Words{d + "my scripts/alert.sh", "x"}},
        {"a quoted first word keeps its meaning", "\"" + d + "two/run\" fast/go",
         Words{d + "two/run", "fast/go"}},
        {"a quote ends the trying", d + "my \"scripts/alert.sh\"",
         Words{d + "my", "scripts/alert.sh"}},
        {"nothing found: the plain split", d + "my scripts/none.sh x",
         Words{d + "my", "scripts/none.sh", "x"}},
        {"a first word that is a program stays so", "/bin/sh -c \"exit 3\"",
         Words{"/bin/sh", "-c", "exit 3"}},
        {"empty line", "  ", Words{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(platform::ResolveCommandLine(row.line), row.expected);
    }
}

// A bare first word is searched in PATH prefix by prefix as well. "kv probe" exists only in the
// temporary folder, so "kv probe now" resolves to it with "now" as its argument. The first PATH
// entry does not exist, so the search must go past it.
TEST(CommandLineResolve, ABareNameWithBlanksIsSearchedInPath) {
    testing_support::TempDir dir;
    PutProgram(dir.path() + "kv probe");
    const char* oldPath = getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", ("/nonexistent-dir:" + dir.path() + ":/usr/bin:/bin").c_str(), 1);
    const std::vector<std::string> words = platform::ResolveCommandLine("kv probe now");
    // PATH is put back before the assertion, so later cases run with the caller's PATH.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(words, (std::vector<std::string>{"kv probe", "now"}));
}

// The script writes all its arguments, joined by blanks, to ran.txt. This shows the blank path was
// found as one program and the rest of the line arrived as the separate arguments "web1" and
// "down".
TEST(ChildProcessStart, CommandLineWithABlankInTheProgramPathStartsIt) {
    testing_support::TempDir dir;
    const std::string program = dir.path() + "my scripts/alert.sh";
    std::filesystem::create_directories(dir.path() + "my scripts");
    testing_support::WriteFile(program, "#!/bin/sh\necho \"$*\" > '" + dir.path() + "ran.txt'\n");
    chmod(program.c_str(), 0755);
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start(program + " web1 down", &error)) << error;
    EXPECT_EQ(child.Wait().code, 0);
    EXPECT_EQ(testing_support::ReadFile(dir.path() + "ran.txt"), "web1 down\n");
}

// Waits (bounded) until the file holds a full line.
std::string WaitForLine(const std::string& path) {
    // Returns as soon as the file ends in a newline, so a line still being written is never taken.
    // After kGuard it gives an empty string, which the caller treats as failure.
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < end) {
        const std::string text = testing_support::ReadFile(path);
        if (!text.empty() && text.back() == '\n') {
            return text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

// True once pid is no longer a child of ours: reaped by someone, not a zombie.
bool WaitUntilReaped(pid_t pid) {
    // waitid reports ECHILD once pid is no longer a child of this process. While the child still
    // runs or lies unreaped as a zombie, WNOHANG makes waitid return without error, and polling
    // goes on until kGuard runs out.
    const auto end = std::chrono::steady_clock::now() + kGuard;
    while (std::chrono::steady_clock::now() < end) {
        siginfo_t info{};
        // WNOWAIT: look without reaping it ourselves.
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0 &&
            errno == ECHILD) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Row: the argument words for Start and the signed code Wait must report.
struct ExitCase {
    const char* name;
    std::vector<std::string> argv;
    int expected;
};

// Wait reports the low byte of the exit status read as a signed value. So 248 becomes 248 − 256 =
// −8, and 127 stays 127. The helper's "exit -1" arrives as byte 255 and reads back as −1.
TEST(ChildProcessExit, CodesReadBackAsSignedValues) {
    const ExitCase cases[] = {
        {"done", {kHolder, "exit", "0"}, 0},
        {"dialog cancelled", {kHolder, "exit", "2"}, 2},
        {"write failed", {kHolder, "exit", "-8"}, -8},
        {"task not loadable", {kHolder, "exit", "-9"}, -9},
        {"no argument", {kHolder, "exit", "-10"}, -10},
        {"lowest byte only", {kHolder, "exit", "-1"}, -1},
        {"shell exit 248", {"/bin/sh", "-c", "exit 248"}, -8},
        {"shell exit 127", {"/bin/sh", "-c", "exit 127"}, 127},
    };
    for (const ExitCase& row : cases) {
        SCOPED_TRACE(row.name);
        platform::ChildProcess child;
        std::string error;
        // On failure the error text from Start is streamed into the assertion message.
        ASSERT_TRUE(child.Start(row.argv, &error)) << error;
        const platform::ExitStatus status = child.Wait();
        EXPECT_FALSE(status.signalled);
        EXPECT_EQ(status.code, row.expected);
        EXPECT_FALSE(child.IsRunning());
    }
}

// The quoted "exit 246" must reach sh as one word after -c. 246 reads back as 246 − 256 = −10.
TEST(ChildProcessExit, CommandLineFormReachesTheProgramSplit) {
    platform::ChildProcess child;
    std::string error;
    ASSERT_TRUE(child.Start("/bin/sh -c \"exit 246\"", &error)) << error;
    EXPECT_EQ(child.Wait().code, -10);
}

// A short WaitFor gives no status while the child sleeps. After Kill the status is marked
// signalled, and its code holds the signal number SIGKILL rather than an exit code.
TEST(ChildProcessExit, KilledChildReadsAsSignalled) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({kHolder, "sleep"}));
    EXPECT_TRUE(child.IsRunning());
    EXPECT_FALSE(child.WaitFor(20).has_value());
    child.Kill();
    const std::optional<platform::ExitStatus> status = child.WaitFor(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->signalled);
    EXPECT_EQ(status->code, SIGKILL);
    EXPECT_FALSE(child.IsRunning());
}

// Each failure must give exactly SystemErrorText of the matching errno and leave pid() at −1. A
// missing program or an empty line gives ENOENT; a file without execute bits or a folder gives
// EACCES.
TEST(ChildProcessStart, MissingProgramFailsWithSystemText) {
    testing_support::TempDir dir;
    const std::string notExecutable = dir.path() + "plain.txt";
    testing_support::WriteFile(notExecutable, "data\n");
    chmod(notExecutable.c_str(), 0644);
    struct Row {
        const char* name;
        std::string line;
        int errorNumber;
    };
    const Row rows[] = {
        {"missing path", dir.path() + "missing", ENOENT},
        {"missing in PATH", "kv-no-such-program-here", ENOENT},
        {"not executable", notExecutable, EACCES},
        {"a directory", dir.path(), EACCES},
        {"empty line", "   ", ENOENT},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::ChildProcess child;
        std::string error;
        EXPECT_FALSE(child.Start(row.line, &error));
        EXPECT_EQ(error, platform::SystemErrorText(row.errorNumber));
        EXPECT_EQ(child.pid(), -1);
    }
}

// The descriptor is opened without O_CLOEXEC, so only Start's own closing keeps it from the child.
// The helper lists its open descriptors in listFile, and every one must be 0, 1 or 2.
TEST(ChildProcessStart, ChildInheritsNoDescriptorAboveStandardOnes) {
    testing_support::TempDir dir;
    const int leaky = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(leaky, 3);
    const std::string listFile = dir.path() + "fds";
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({kHolder, "fds", listFile}));
    EXPECT_EQ(child.Wait().code, 0);
    close(leaky);
    std::istringstream lines(testing_support::ReadFile(listFile));
    std::vector<int> descriptors;
    for (int fd; lines >> fd;) {
        descriptors.push_back(fd);
    }
    // An empty list would pass the loop below without checking anything, so at least one
    // descriptor must be read.
    EXPECT_FALSE(descriptors.empty());
    for (int fd : descriptors) {
        EXPECT_LE(fd, 2) << "descriptor " << fd << " was inherited";
    }
}

// The child must lead a process group of its own, apart from the test's group.
TEST(ChildProcessStart, ChildRunsInItsOwnProcessGroup) {
    platform::ChildProcess child;
    ASSERT_TRUE(child.Start({kHolder, "sleep"}));
    EXPECT_EQ(getpgid(child.pid()), child.pid());
    EXPECT_NE(getpgid(child.pid()), getpgrp());
    child.Kill();
    EXPECT_TRUE(child.Wait().signalled);
}

// Hex mask of one line ("SigBlk:", "SigIgn:") of /proc/<pid>/status.
unsigned long long SignalMask(pid_t pid, const std::string& field) {
    // The value after the label is parsed as hex; stoull skips the blank after the colon. A
    // missing field gives all bits set, so a caller's check that a bit is clear fails instead of
    // passing.
    std::istringstream status(
        testing_support::ReadFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stoull(line.substr(field.size()), nullptr, 16);
        }
    }
    return ~0ull;
}

// SIGTERM is blocked and SIGHUP ignored in the starting thread, so the child can show them cleared
// only if Start resets them. Both are restored before ASSERT_TRUE, because a failed assertion
// returns early.
TEST(ChildProcessStart, ChildStartsWithDefaultSignalHandling) {
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore {};
    struct sigaction previousAction {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &previousAction), 0);

    platform::ChildProcess child;
    const bool started = child.Start({kHolder, "sleep"});
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGHUP, &previousAction, nullptr);
    ASSERT_TRUE(started);

    // In the /proc masks, bit n − 1 stands for signal n.
    const unsigned long long bit = 1ull;
    EXPECT_EQ(SignalMask(child.pid(), "SigBlk:") & (bit << (SIGTERM - 1)), 0u);
    EXPECT_EQ(SignalMask(child.pid(), "SigIgn:") & (bit << (SIGHUP - 1)), 0u);
    child.Kill();
    child.Wait();
}

// The symlink gives the helper a bare name found only through PATH. Exit code 7 shows the rest of
// the line reached it as arguments.
TEST(ChildProcessStart, SearchesPathForBareProgramName) {
    testing_support::TempDir dir;
    const std::string linked = dir.path() + "kv-path-probe";
    ASSERT_EQ(symlink(kHolder.c_str(), linked.c_str()), 0);
    const char* oldPath = getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    setenv("PATH", ("/nonexistent-dir:" + dir.path() + ":/usr/bin:/bin").c_str(), 1);
    platform::ChildProcess child;
    std::string error;
    const bool started = child.Start("kv-path-probe exit 7", &error);
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started) << error;
    EXPECT_EQ(child.Wait().code, 7);
}

// A value given to the child replaces the caller's own of that name; the rest is inherited.
TEST(ChildProcessStart, AnEnvironmentValueGivenToTheChildReplacesTheCallersOwn) {
    // The shell exits 0 only if three things hold: KV_PROBE_VALUE is the last value set,
    // KV_PROBE_KEPT came through unchanged, and env lists KV_PROBE_VALUE exactly once.
    setenv("KV_PROBE_VALUE", "the caller's", 1);
    setenv("KV_PROBE_KEPT", "kept", 1);
    platform::ChildProcess child;
    child.SetEnvironmentValue("KV_PROBE_VALUE", "first");
    child.SetEnvironmentValue("KV_PROBE_VALUE", "the child's");
    std::string error;
    ASSERT_TRUE(
        child.Start(std::vector<std::string>{"/bin/sh", "-c",
                                             "[ \"$KV_PROBE_VALUE\" = \"the child's\" ] && "
                                             "[ \"$KV_PROBE_KEPT\" = kept ] && "
                                             "[ \"$(env | grep -c '^KV_PROBE_VALUE=')\" = 1 ]"},
                    &error))
        << error;
    EXPECT_EQ(child.Wait().code, 0);
    // SetEnvironmentValue affects only the child; the test process keeps its own value.
    EXPECT_STREQ(getenv("KV_PROBE_VALUE"), "the caller's");
    unsetenv("KV_PROBE_VALUE");
    unsetenv("KV_PROBE_KEPT");
}

// Destroying a ChildProcess leaves its child running; kill with signal 0 only checks that it
// exists. Once killed, the child must still be reaped by something other than this test.
TEST(ChildProcessReap, DestroyedRunningChildIsReapedWhenItEnds) {
    pid_t pid = -1;
    {
        platform::ChildProcess child;
        ASSERT_TRUE(child.Start({kHolder, "sleep"}));
        pid = child.pid();
    }
    ASSERT_EQ(kill(pid, 0), 0);  // still running after the object is gone
    kill(pid, SIGKILL);
    EXPECT_TRUE(WaitUntilReaped(pid));
}

// The helper writes its own pid to pidFile. Nothing here waits for it, so WaitUntilReaped shows
// the detached start reaps it.
TEST(ChildProcessReap, DetachedChildLeavesNoZombie) {
    testing_support::TempDir dir;
    const std::string pidFile = dir.path() + "pid";
    std::string error;
    ASSERT_TRUE(
        platform::StartDetached("\"" + kHolder + "\" write-pid \"" + pidFile + "\"", &error))
        << error;
    const std::string line = WaitForLine(pidFile);
    ASSERT_FALSE(line.empty());
    EXPECT_TRUE(WaitUntilReaped(static_cast<pid_t>(std::stol(line))));
}

// Detached starts are reaped in the background. This checks that the reaping never takes a child
// another ChildProcess waits for, whose Wait must still read −9.
TEST(ChildProcessReap, BackgroundReaperLeavesOtherChildrenToTheirWaiters) {
    platform::ChildProcess waited;
    ASSERT_TRUE(waited.Start({kHolder, "exit", "-9"}));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(platform::StartDetached("/bin/sh -c \"exit 0\""));
    }
    EXPECT_EQ(waited.Wait().code, -9);
}

// The result is absolute and ends in a slash, so a file name can be appended directly. equivalent
// compares file identity, so another spelling of the same path passes too.
TEST(ExecutableDirectory, IsTheFolderOfTheRunningProgram) {
    const std::string directory = platform::ExecutableDirectory();
    ASSERT_FALSE(directory.empty());
    EXPECT_EQ(directory.back(), '/');
    EXPECT_EQ(directory.front(), '/');
    // The helper program is built beside this test program.
    EXPECT_TRUE(std::filesystem::equivalent(directory + "kv_lock_holder", kHolder));
}

}  // namespace
