/*
 * Tests named locks, counted slots and the existence check, together with the private directory
 * that holds their files. Each test runs with an XDG_RUNTIME_DIR of its own, which the fixture
 * sets and restores. Behaviour across processes is checked by spawning the kv_lock_holder helper
 * through Holder, reading the lines it prints from a pipe and killing it with SIGKILL, which shows
 * that a lock ends with its process. Tests that run as root fork a child under another effective
 * user to show that folders and homes owned by someone else are refused.
 */
#include "platform/named.h"

#include "tests/support/child_reaper.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment handed to posix_spawn, so the helper inherits the fixture's
// XDG_RUNTIME_DIR and uses the same object directory.
extern char** environ;

namespace {

// Path of the helper program, taken from the KV_LOCK_HOLDER macro.
const std::string kHolder = KV_LOCK_HOLDER;
// Spelled as the programs use it.
const std::string kObject = "BMMQSQACNSJHYKRLZULEYXFJCIWZIHKMQAZFMJPVFX";

// A hang guard for reads that must come; never a measure of speed.
constexpr int kGuardMs = 20000;

// kv_lock_holder run as a direct child with its stdout on a pipe, killed at the end.
class Holder {
public:
    // Spawns the helper with the given arguments and its stdout on a pipe. If the pipe cannot be
    // made, nothing is spawned; if spawning fails, m_pid is set to -1, so Kill does nothing.
    explicit Holder(const std::vector<std::string>& args) {
        int pipeFds[2];
        // O_CLOEXEC keeps both pipe ends out of the child, except the copy that dup2 places on
        // descriptor 1.
        if (pipe2(pipeFds, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> words{kHolder};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The descriptor made by dup2 does not carry close-on-exec, so the helper's stdout is the
        // pipe while the original write end closes at exec.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        if (posix_spawn(&m_pid, kHolder.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end so the pipe reports end of file once the helper ends.
        // Otherwise ReadLine would wait the full guard after the helper died.
        close(pipeFds[1]);
        m_out = pipeFds[0];
    }
    // Kills and reaps the helper, so no test leaves a holder running.
    ~Holder() {
        Kill();
        if (m_out >= 0) {
            close(m_out);
        }
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line the holder printed, without its end; empty at its end or the guard.
    std::string ReadLine() {
        // Reads one byte at a time, so nothing past the newline is taken from the pipe, and each
        // byte waits at most kGuardMs. For example, "held 1234\n" yields "held 1234", while a
        // timeout, poll error or end of file returns whatever was read so far.
        std::string line;
        char c;
        for (;;) {
            pollfd entry{m_out, POLLIN, 0};
            if (poll(&entry, 1, kGuardMs) <= 0 || read(m_out, &c, 1) != 1 || c == '\n') {
                return line;
            }
            line += c;
        }
    }

    // Ends the holder for good: SIGKILL, then reaped.
    void Kill() {
        // waitpid returns only after the helper has ended, so the test's next check runs against a
        // holder that is really gone. Setting m_pid to -1 makes a second Kill or the destructor do
        // nothing.
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    // Waits for a holder that ends by itself; its exit code.
    int Wait() {
        // Returns the exit code, or -1 when the helper was ended by a signal instead of exiting.
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

// Every test gets a runtime directory of its own, which children inherit.
class NamedFixture : public ::testing::Test {
protected:
    // Saves XDG_RUNTIME_DIR and HOME, including whether they were set at all, so TearDown can
    // restore the exact prior state. Some tests change or unset both.
    void SetUp() override {
        const char* previous = std::getenv("XDG_RUNTIME_DIR");
        m_hadPrevious = previous != nullptr;
        m_previous = previous ? previous : "";
        setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
        const char* home = std::getenv("HOME");
        m_hadHome = home != nullptr;
        m_home = home ? home : "";
    }
    // A variable that was absent before is unset again rather than being set to an empty string.
    void TearDown() override {
        if (m_hadPrevious) {
            setenv("XDG_RUNTIME_DIR", m_previous.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        if (m_hadHome) {
            setenv("HOME", m_home.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
    }
    // The object directory expected inside the runtime directory, with a trailing "/".
    std::string objects() const { return m_runtime.path() + "korvane/"; }
    // The test's own runtime directory, used to place files and links next to the object
    // directory.
    const std::string& runtime() const { return m_runtime.path(); }

private:
    // Ends the holders' own children (a "hold-spawn" sleeper) however the test ends.
    testing_support::ChildReaper m_reaper;
    testing_support::TempDir m_runtime;
    bool m_hadPrevious = false;
    std::string m_previous;
    bool m_hadHome = false;
    std::string m_home;
};

using NamedObjectDirectory = NamedFixture;
using NamedLock = NamedFixture;
using NamedObjectExists = NamedFixture;
using NamedSlots = NamedFixture;

// The object directory must be the expected folder inside the runtime directory, created as a
// directory with mode 0700.
TEST_F(NamedObjectDirectory, LivesInRuntimeDirectoryWithPrivateMode) {
    const std::string directory = platform::NamedObjectDirectory();
    EXPECT_EQ(directory, objects());
    struct stat info {};
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// With no runtime directory, the fallback is a folder in /tmp named with the effective uid. lstat
// is used so a link there is not followed, and the folder must be owned by that uid with mode
// 0700.
TEST_F(NamedObjectDirectory, FallsBackToPrivateFolderInTmp) {
    unsetenv("XDG_RUNTIME_DIR");
    const std::string expected = "/tmp/korvane-" + std::to_string(geteuid()) + "/";
    EXPECT_EQ(platform::NamedObjectDirectory(), expected);
    struct stat info {};
    ASSERT_EQ(lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Runs check in a child whose effective user is other; true when it exited 0.
bool AsOtherUser(uid_t other, const std::function<bool()>& check) {
    // The child calls _exit so it never runs the parent's gtest teardown or exit handlers. It
    // exits 0 only if both seteuid and the check succeed.
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the effective user matters; planted folders stay root's.
        _exit(seteuid(other) == 0 && check() ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// As root, a world-writable /tmp folder is planted in the other user's name, which that user must
// not accept. A run as that user must instead fall back to .cache in a home it owns, and create
// the folder there owned by it with mode 0700. Once the home belongs to root, nothing is usable
// and Open fails with an "another user" error. mkdir failing means the folder already exists, so
// the test skips rather than removing something it did not make.
TEST_F(NamedObjectDirectory, TakenTmpFolderFallsBackToAPrivateOneInTheHome) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a folder for another user";
    }
    const uid_t other = 65533;
    const std::string planted = "/tmp/korvane-" + std::to_string(other);
    if (mkdir(planted.c_str(), 0777) != 0) {
        GTEST_SKIP() << planted << " exists already";
    }
    // The deleter removes the planted folder however the test ends, including early ASSERT
    // returns.
    const std::unique_ptr<const std::string, void (*)(const std::string*)> removePlanted(
        &planted, [](const std::string* path) { std::filesystem::remove_all(*path); });
    testing_support::TempDir home;
    // Handing the home to the other user makes it that user's own, which the fallback requires.
    ASSERT_EQ(chown(home.path().c_str(), other, other), 0);
    unsetenv("XDG_RUNTIME_DIR");
    setenv("HOME", home.path().c_str(), 1);
    const std::string expected = home.path() + ".cache/korvane/";
    EXPECT_TRUE(AsOtherUser(other,
                            [&] {
                                platform::NamedLock lock;
                                return platform::NamedObjectDirectory() == expected &&
                                       lock.Open(kObject) && lock.TryAcquire();
                            }))
        << "expected the run to use " << expected;
    struct stat info {};
    ASSERT_EQ(lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, other);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A home that is not the user's own is not taken either: then nothing is usable.
    ASSERT_EQ(chown(home.path().c_str(), 0, 0), 0);
    std::filesystem::remove_all(home.path() + ".cache");
    EXPECT_TRUE(AsOtherUser(other, [] {
        platform::NamedLock lock;
        std::string error;
        return !lock.Open(kObject, &error) && error.find("another user") != std::string::npos;
    }));
}

// An object folder owned by another user makes the directory lookup return "" with an "another
// user" error. Open must fail without creating the lock file inside that folder.
TEST_F(NamedObjectDirectory, RuntimeFolderOfAnotherUserIsRefused) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a folder for another user";
    }
    const uid_t other = 65533;
    ASSERT_EQ(mkdir(objects().c_str(), 0700), 0);
    ASSERT_EQ(chown(objects().c_str(), other, other), 0);
    std::string error;
    EXPECT_EQ(platform::NamedObjectDirectory(&error), "");
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
    platform::NamedLock lock;
    EXPECT_FALSE(lock.Open(kObject));
    EXPECT_FALSE(std::filesystem::exists(objects() + kObject));
}

// An existing folder with mode 0777 is tightened to 0700. Masking with 07777 also checks that no
// setuid, setgid or sticky bit is left.
TEST_F(NamedObjectDirectory, OpenRuntimeFolderIsMadePrivate) {
    ASSERT_EQ(mkdir(objects().c_str(), 0700), 0);
    ASSERT_EQ(chmod(objects().c_str(), 0777), 0);
    EXPECT_EQ(platform::NamedObjectDirectory(), objects());
    struct stat info {};
    ASSERT_EQ(lstat(objects().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The object folder is replaced by a symbolic link to another directory, and the lookup must
// refuse it. The trailing "/" is cut because a link's own name cannot end in one.
TEST_F(NamedObjectDirectory, RuntimeFolderThatIsALinkIsRefused) {
    testing_support::TempDir elsewhere;
    ASSERT_EQ(symlink(elsewhere.path().c_str(), objects().substr(0, objects().size() - 1).c_str()),
              0);
    std::string error;
    EXPECT_EQ(platform::NamedObjectDirectory(&error), "");
    EXPECT_FALSE(error.empty());
}

// Files another user could have planted as a lock file.
struct PlantedCase {
    // Label shown through SCOPED_TRACE for each planted kind.
    const char* name;
    // Creates the planted file at path. Only the two link kinds use target, as the file they point
    // at.
    std::function<bool(const std::string& path, const std::string& target)> plant;
};

// Four kinds of file: a link to a missing file, a link to an existing file holding "keep", a FIFO
// and a folder.
const PlantedCase kPlanted[] = {
    {"link to a missing file",
     [](const std::string& path, const std::string& target) {
         return symlink(target.c_str(), path.c_str()) == 0;
     }},
    {"link to an existing file",
     [](const std::string& path, const std::string& target) {
         testing_support::WriteFile(target, "keep");
         return symlink(target.c_str(), path.c_str()) == 0;
     }},
    {"FIFO",
     [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"folder",
     [](const std::string& path, const std::string&) { return mkdir(path.c_str(), 0700) == 0; }},
};

// Each planted kind sits where the lock file belongs. Open must fail with an error naming that
// path, never create or change the link's target, and CheckNamedObjects must report the same path
// even when another name is listed first. The same kind planted as unit file ".0" lets slots Open
// succeed but makes TryAcquireAny fail. Everything is removed at the end of each row so the next
// kind starts clean.
TEST_F(NamedLock, PlantedLockFileIsRefusedWithItsNameAndNeverFollowed) {
    for (const PlantedCase& row : kPlanted) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(platform::NamedObjectDirectory().empty());
        const std::string path = objects() + kObject;
        const std::string target = runtime() + "target";
        ASSERT_TRUE(row.plant(path, target));
        // Recorded so the link to a missing file also shows its target was not created through the
        // link.
        const bool targetExisted = std::filesystem::exists(target);
        platform::NamedLock lock;
        std::string error;
        EXPECT_FALSE(lock.Open(kObject, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_EQ(std::filesystem::exists(target), targetExisted) << "the link was followed";
        if (targetExisted) {
            EXPECT_EQ(testing_support::ReadFile(target), "keep");
        }
        // The run's own check names the same file before anything waits on it.
        error.clear();
        EXPECT_FALSE(platform::CheckNamedObjects({"Missing", kObject}, &error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
        // The unit files of a semaphore are refused alike.
        std::filesystem::remove_all(path);
        ASSERT_TRUE(row.plant(path + ".0", target + "0"));
        platform::NamedSlots slots;
        ASSERT_TRUE(slots.Open(kObject, 1));
        EXPECT_FALSE(slots.TryAcquireAny());
        std::filesystem::remove_all(path + ".0");
        std::filesystem::remove_all(target);
        std::filesystem::remove_all(target + "0");
    }
}

// Opening a FIFO for reading can wait for a writer indefinitely, so the check runs in a child. A
// hang then costs only the guard time and shows up as an empty line instead of a stuck test.
TEST_F(NamedObjectExists, PlantedFifoReadsAsAbsentWithoutWaiting) {
    ASSERT_FALSE(platform::NamedObjectDirectory().empty());
    ASSERT_EQ(mkfifo((objects() + kObject).c_str(), 0600), 0);
    // In a child: an open that waits for a FIFO writer would block for ever.
    Holder tester({"exists", kObject});
    EXPECT_EQ(tester.ReadLine(), "0") << "the existence test hung on a FIFO";
}

// The lock file is named exactly after the object, directly inside the object directory.
TEST_F(NamedLock, FileCarriesTheExactObjectName) {
    platform::NamedLock lock;
    std::string error;
    ASSERT_TRUE(lock.Open(kObject, &error)) << error;
    EXPECT_TRUE(std::filesystem::exists(objects() + kObject));
}

// The runtime path points two levels into folders that do not exist. Open must fail with text, and
// the object stays unopened, so Acquire also fails.
TEST_F(NamedLock, OpenFailsWithTextWhenNoDirectoryCanBeMade) {
    setenv("XDG_RUNTIME_DIR", (runtime() + "missing/deeper").c_str(), 1);
    platform::NamedLock lock;
    std::string error;
    EXPECT_FALSE(lock.Open(kObject, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(lock.IsOpen());
    EXPECT_FALSE(lock.Acquire());
}

// Two objects in one process exclude each other, so the lock belongs to each opened object rather
// than to the process. Moving the held lock keeps it held, which leaves first refused; Close on
// the moved-to object releases it.
TEST_F(NamedLock, SecondHolderInSameProcessIsRefusedUntilRelease) {
    platform::NamedLock first;
    platform::NamedLock second;
    ASSERT_TRUE(first.Open(kObject));
    ASSERT_TRUE(second.Open(kObject));
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_FALSE(second.TryAcquire());
    first.Release();
    EXPECT_TRUE(second.TryAcquire());
    platform::NamedLock moved = std::move(second);
    EXPECT_FALSE(first.TryAcquire());
    moved.Close();
    EXPECT_TRUE(first.TryAcquire());
}

// A holder killed with SIGKILL never releases the lock itself, yet the lock must be free right
// after it is reaped. A blocking Acquire in a fresh process must get it as well.
TEST_F(NamedLock, KilledHolderDoesNotBlockNextAcquire) {
    Holder holder({"hold", kObject});
    ASSERT_EQ(holder.ReadLine(), "held");
    platform::NamedLock lock;
    ASSERT_TRUE(lock.Open(kObject));
    EXPECT_FALSE(lock.TryAcquire());
    holder.Kill();
    EXPECT_TRUE(lock.TryAcquire());
    lock.Release();
    // A blocking Acquire in another process gets it too.
    Holder next({"hold", kObject});
    EXPECT_EQ(next.ReadLine(), "held");
}

// A waiting thread must stay blocked while the helper holds the lock. The 50 ms pause only gives
// an early return a chance to show; once the holder is killed, Acquire must succeed.
TEST_F(NamedLock, AcquireWaitsUntilTheHolderEnds) {
    Holder holder({"hold", kObject});
    ASSERT_EQ(holder.ReadLine(), "held");
    platform::NamedLock lock;
    ASSERT_TRUE(lock.Open(kObject));
    std::atomic<bool> acquired{false};
    std::thread waiter([&] { acquired = lock.Acquire(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired) << "Acquire returned while another process held the lock";
    holder.Kill();
    waiter.join();
    EXPECT_TRUE(acquired);
}

// A lock and a slot unit are held, so exactly two descriptors point into the object directory.
// Each must carry FD_CLOEXEC so a spawned program cannot inherit the lock.
TEST_F(NamedLock, DescriptorsAreCloseOnExec) {
    platform::NamedLock lock;
    ASSERT_TRUE(lock.Open(kObject));
    ASSERT_TRUE(lock.Acquire());
    platform::NamedSlots slots;
    ASSERT_TRUE(slots.Open(kObject + "S", 8));
    ASSERT_TRUE(slots.TryAcquireAny());
    const std::string directory = objects();
    int found = 0;
    // Each /proc/self/fd entry is a link to the opened file, and its target is matched against the
    // object directory prefix.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (target.rfind(directory, 0) == 0) {
            const int fd = std::stoi(entry.path().filename().string());
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << target;
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// The helper spawns a sleeper, prints "held <pid>" and is then killed. The sleeper must still run
// but must not keep the lock, which follows from the close-on-exec descriptors. substr(5) skips
// "held " to parse the pid.
TEST_F(NamedLock, ChildOfDeadHolderDoesNotKeepTheLock) {
    Holder holder({"hold-spawn", kObject});
    const std::string line = holder.ReadLine();
    ASSERT_EQ(line.rfind("held ", 0), 0u) << line;
    const pid_t grandchild = static_cast<pid_t>(std::stol(line.substr(5)));
    holder.Kill();
    platform::NamedLock lock;
    ASSERT_TRUE(lock.Open(kObject));
    EXPECT_EQ(kill(grandchild, 0), 0) << "the holder's child should still run";
    EXPECT_TRUE(lock.TryAcquire());
    kill(grandchild, SIGKILL);
}

// The existence check is true in this process and in a child while the helper holds the lock, and
// false once the helper is dead.
TEST_F(NamedObjectExists, TrueWhileHolderHoldsFalseAfterItDies) {
    EXPECT_FALSE(platform::NamedObjectExists(kObject));
    Holder holder({"hold", kObject});
    ASSERT_EQ(holder.ReadLine(), "held");
    EXPECT_TRUE(platform::NamedObjectExists(kObject));
    Holder tester({"exists", kObject});
    EXPECT_EQ(tester.ReadLine(), "1");
    holder.Kill();
    EXPECT_FALSE(platform::NamedObjectExists(kObject));
}

// Opening alone does not count as existing, only holding does. The checks while held and after
// release run in children, so this process's own lock is observed from outside.
TEST_F(NamedObjectExists, FollowsAcquireAndRelease) {
    platform::NamedLock owner;
    ASSERT_TRUE(owner.Open(kObject));
    EXPECT_FALSE(platform::NamedObjectExists(kObject));
    ASSERT_TRUE(owner.Acquire());
    Holder whileHeld({"exists", kObject});
    EXPECT_EQ(whileHeld.ReadLine(), "1");
    owner.Release();
    Holder afterRelease({"exists", kObject});
    EXPECT_EQ(afterRelease.ReadLine(), "0");
}

// Checking a name never seen must not create its file as a side effect.
TEST_F(NamedObjectExists, MissingObjectIsNotCreatedByTheTest) {
    EXPECT_FALSE(platform::NamedObjectExists("NeverCreated"));
    EXPECT_FALSE(std::filesystem::exists(objects() + "NeverCreated"));
}

// The lock file exists but is never held. Eight children each check 3000 times at once, and every
// one must count 0 sightings, so one checker's own brief test is never seen as a holder by
// another. The owner can still take the lock afterwards.
TEST_F(NamedObjectExists, ConcurrentTestersNeverSeeEachOther) {
    platform::NamedLock created;  // the file exists, so each test really takes a lock
    ASSERT_TRUE(created.Open(kObject));
    std::vector<std::unique_ptr<Holder>> testers;
    for (int i = 0; i < 8; ++i) {
        testers.push_back(
            std::make_unique<Holder>(std::vector<std::string>{"probe", kObject, "3000"}));
    }
    for (auto& tester : testers) {
        EXPECT_EQ(tester->ReadLine(), "0");
    }
    // The owner can still take it while testers come and go.
    EXPECT_TRUE(created.Acquire());
}

// Eight helpers each take one of eight units. A ninth prints "full" and exits with 1, and this
// process is refused as well. Killing any one helper frees a unit for the next TryAcquireAny.
TEST_F(NamedSlots, EightUnitsAcrossProcessesThenRefusedUntilOneDies) {
    std::vector<std::unique_ptr<Holder>> holders;
    for (int i = 0; i < 8; ++i) {
        holders.push_back(std::make_unique<Holder>(std::vector<std::string>{"slot", kObject, "8"}));
        ASSERT_EQ(holders.back()->ReadLine(), "held") << "unit " << i;
    }
    Holder ninth({"slot", kObject, "8"});
    EXPECT_EQ(ninth.ReadLine(), "full");
    EXPECT_EQ(ninth.Wait(), 1);
    platform::NamedSlots mine;
    ASSERT_TRUE(mine.Open(kObject, 8));
    EXPECT_FALSE(mine.TryAcquireAny());
    holders[3]->Kill();
    EXPECT_TRUE(mine.TryAcquireAny());
}

// Eight units in one process create the files ".0" to ".7" and no ".8". Release frees exactly one
// unit, which the ninth object then takes, so the releaser cannot take it back.
TEST_F(NamedSlots, UnitFilesAreNumberedAndReleaseFreesOne) {
    std::vector<std::unique_ptr<platform::NamedSlots>> units;
    for (int i = 0; i < 8; ++i) {
        units.push_back(std::make_unique<platform::NamedSlots>());
        ASSERT_TRUE(units.back()->Open(kObject, 8));
        ASSERT_TRUE(units.back()->TryAcquireAny()) << "unit " << i;
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(std::filesystem::exists(objects() + kObject + "." + std::to_string(i)));
    }
    EXPECT_FALSE(std::filesystem::exists(objects() + kObject + ".8"));
    platform::NamedSlots ninth;
    ASSERT_TRUE(ninth.Open(kObject, 8));
    EXPECT_FALSE(ninth.TryAcquireAny());
    units[5]->Release();
    EXPECT_TRUE(ninth.TryAcquireAny());
    EXPECT_FALSE(units[5]->TryAcquireAny());
}

// A count of 0 is refused with an error, and so is a name containing "/". After the failed Open,
// TryAcquireAny also fails.
TEST_F(NamedSlots, OpenRefusesBadCountOrName) {
    platform::NamedSlots slots;
    std::string error;
    EXPECT_FALSE(slots.Open(kObject, 0, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(slots.Open("a/b", 8));
    EXPECT_FALSE(slots.TryAcquireAny());
}

}  // namespace
